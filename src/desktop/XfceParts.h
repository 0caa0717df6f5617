#pragma once

#include "desktop/DesktopTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

// What the Xfce back end writes, worked out from xfconf's backdrop properties: which
// backdrops, which file on each, which keys in which order. Not for use outside the back end.
namespace xfce {

struct Backdrop {
    QString Prefix;   // "/backdrop/screen0/monitoreDP-1/workspace0"
    bool Old = false; // "image-path" before 4.12, not "last-image"
};

// Every backdrop the running xfdesktop may read: "…/workspaceN/last-image" since 4.12,
// "…/monitorN/image-path" before.
std::vector<Backdrop> ConfiguredBackdrops(const QVariantMap &properties);
// The connected outputs, for a configuration that has no backdrop yet.
QStringList OutputNames(const WallpaperSpec &spec);
// A backdrop for each output on the first workspace and on the single workspace, if one is set.
std::vector<Backdrop> NewBackdrops(const QVariantMap &properties, const QStringList &outputs);
// With a backdrop per workspace, every workspace gets one, so the picture stays when the
// user switches: the workspaces missing below the window manager's count (or the highest one
// configured) are added for each monitor.
void AddMissingWorkspaces(const QVariantMap &properties, int workspaceCount,
                          std::vector<Backdrop> &backdrops);

using Writes = std::vector<std::pair<QString, QVariant>>;

// What one backdrop is given: its style and colours first, then its picture.
struct BackdropPlan {
    QString Prefix;
    QString File;
    Writes Settings;
    Writes Picture; // the picture's key last
};

// Each backdrop's writes, split before the first write of its picture. Without a style the
// backdrops keep their own style and colours.
std::vector<BackdropPlan> PlanBackdrops(const WallpaperSpec &spec, const QVariantMap &properties,
                                        const std::vector<Backdrop> &backdrops,
                                        std::optional<int> style);

} // namespace xfce
