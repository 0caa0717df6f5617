#include "desktop/XfceDesktop.h"

#include "desktop/Refusal.h"
#include "desktop/XfceParts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>

#include <optional>

namespace {
// How long xfdesktop is given to draw style and colour changes before the picture is named.
constexpr int SettleMs = 300;
const QString Service = QStringLiteral("org.xfce.Xfconf");
const QString ObjectPath = QStringLiteral("/org/xfce/Xfconf");
const QString Interface = QStringLiteral("org.xfce.Xfconf");
const QString Channel = QStringLiteral("xfce4-desktop");
constexpr int CallTimeoutMs = 10000;

using xfce::BackdropPlan;
using xfce::Writes;

// The calls to xfconf of one change.
class Xfconf {
public:
    explicit Xfconf(QDBusConnection &bus) : Bus(bus) {}

    // Every property under /backdrop; nothing, with why in *problem, when xfconf cannot be asked.
    std::optional<QVariantMap> BackdropProperties(QString *problem) {
        const QDBusMessage listed =
            Call(QStringLiteral("GetAllProperties"), {Channel, QStringLiteral("/backdrop")});
        if (listed.type() != QDBusMessage::ErrorMessage)
            return qdbus_cast<QVariantMap>(listed.arguments().value(0));
        // An empty channel is an error to xfconf, not an empty answer.
        if (listed.errorName().startsWith(QLatin1String("org.xfce.Xfconf.Error")))
            return QVariantMap();
        *problem =
            QStringLiteral("the settings service is not reachable: %1").arg(listed.errorMessage());
        return std::nullopt;
    }

    // The window manager's number of workspaces, where it keeps one; 0 otherwise.
    int WorkspaceCount() {
        const QDBusMessage reply =
            Call(QStringLiteral("GetProperty"),
                 {QStringLiteral("xfwm4"), QStringLiteral("/general/workspace_count")});
        QVariant count = reply.arguments().value(0);
        if (count.canConvert<QDBusVariant>())
            count = count.value<QDBusVariant>().variant();
        return reply.type() == QDBusMessage::ReplyMessage ? count.toInt() : 0;
    }

    // Why the property was not set, or nothing when it was.
    std::optional<QString> Set(const QString &property, const QVariant &value) {
        const QDBusMessage reply =
            Call(QStringLiteral("SetProperty"),
                 {Channel, property, QVariant::fromValue(QDBusVariant(value))});
        if (reply.type() != QDBusMessage::ErrorMessage)
            return std::nullopt;
        return QStringLiteral("setting %1 failed: %2").arg(property, reply.errorMessage());
    }

    // The text the property holds; *read is false when xfconf answered with an error.
    QString Held(const QString &property, bool *read) {
        const QDBusMessage held = Call(QStringLiteral("GetProperty"), {Channel, property});
        QVariant value = held.arguments().value(0);
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = qvariant_cast<QDBusVariant>(value).variant();
        *read = held.type() != QDBusMessage::ErrorMessage;
        return value.toString();
    }

private:
    QDBusMessage Call(const QString &method, const QVariantList &arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(Service, ObjectPath, Interface, method);
        message.setArguments(arguments);
        return Bus.call(message, QDBus::Block, CallTimeoutMs);
    }

    QDBusConnection &Bus;
};

std::optional<QString> WriteAll(Xfconf &xfconf, const QString &prefix, const Writes &writes) {
    for (const auto &[key, value] : writes)
        if (auto failure = xfconf.Set(prefix + QLatin1Char('/') + key, value))
            return failure;
    return std::nullopt;
}

// Names each backdrop's picture and reads it back: what xfconfd holds is what xfdesktop shows.
std::optional<QString> WritePictures(Xfconf &xfconf, const std::vector<BackdropPlan> &plans,
                                     std::optional<int> style) {
    for (const BackdropPlan &plan : plans) {
        if (auto failure = WriteAll(xfconf, plan.Prefix, plan.Picture))
            return failure;
        const QString imageProperty = plan.Prefix + QLatin1Char('/') + plan.Picture.back().first;
        bool read = false;
        const QString heldFile = xfconf.Held(imageProperty, &read);
        if (!read || heldFile != plan.File)
            return QStringLiteral("%1 did not keep the new picture (it holds \"%2\")")
                .arg(imageProperty, heldFile);
        qCInfo(lcDesktop).noquote()
            << "Xfce set" << plan.Prefix << "to" << plan.File << "style" << style.value_or(-1);
    }
    return std::nullopt;
}
} // namespace

XfceDesktop::XfceDesktop(QDBusConnection bus) : Bus(std::move(bus)) {}

int XfceDesktop::ImageStyle(WallpaperFit fit, bool spanned) {
    if (spanned)
        return 6;
    switch (fit) {
    case WallpaperFit::Centre:
        return 1;
    case WallpaperFit::Tile:
        return 2;
    case WallpaperFit::Stretch:
        return 3;
    case WallpaperFit::Composed:
        return 5; // zoomed: the identity at the monitor's size
    }
    return 1;
}

DesktopOutcome XfceDesktop::Apply(const WallpaperSpec &spec) {
    if (!Bus.isConnected())
        return Refused(Name(), QStringLiteral("no session bus"));
    Xfconf xfconf(Bus);
    QString problem;
    const std::optional<QVariantMap> properties = xfconf.BackdropProperties(&problem);
    if (!properties)
        return Refused(Name(), problem);

    std::vector<xfce::Backdrop> backdrops = xfce::ConfiguredBackdrops(*properties);
    if (backdrops.empty()) {
        const QStringList outputs = xfce::OutputNames(spec);
        if (outputs.isEmpty())
            return Refused(Name(),
                           QStringLiteral("no backdrop is configured and no monitor is known"));
        backdrops = xfce::NewBackdrops(*properties, outputs);
    }
    xfce::AddMissingWorkspaces(*properties, xfconf.WorkspaceCount(), backdrops);

    const std::optional<int> style =
        spec.KeepPlacement ? std::nullopt : std::optional<int>(ImageStyle(spec.Fit, spec.Spanned));
    const std::vector<BackdropPlan> plans =
        xfce::PlanBackdrops(spec, *properties, backdrops, style);
    // Style and colours first, on every backdrop; the pictures' names only once xfdesktop has
    // had a moment for those changes: a picture it starts loading while earlier changes are
    // still being drawn can be dropped, leaving the colour alone on the screen.
    for (const BackdropPlan &plan : plans)
        if (const auto failure = WriteAll(xfconf, plan.Prefix, plan.Settings))
            return Refused(Name(), *failure);
    QThread::msleep(SettleMs);
    if (const auto failure = WritePictures(xfconf, plans, style))
        return Refused(Name(), *failure);
    return {true, QString()};
}