#include "desktop/GSettingsModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPluginLoader>

#include <optional>

namespace {
// Stands in for the back end when its plug-in cannot be had: nothing is shown, and the
// outcome says why (the caller tells it).
class MissingModuleDesktop : public Desktop {
public:
    MissingModuleDesktop(QString name, QString problem)
        : DesktopName(std::move(name)), Problem(std::move(problem)) {}
    QString Name() const override { return DesktopName; }
    QColor BackgroundColor() const override { return Qt::black; }
    bool SpansMonitors() const override { return true; }
    DesktopOutcome Apply(const WallpaperSpec &) override {
        return {false, QStringLiteral("the %1 back end could not be loaded (%2), so nothing "
                                      "was shown")
                           .arg(DesktopName, Problem)};
    }

private:
    QString DesktopName;
    QString Problem;
};

QStringList ModuleCandidates() {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral(PICTORA_GSETTINGS_MODULE_NAME);
    return {
        programDir + QLatin1Char('/') + name,
        QDir::cleanPath(programDir + QStringLiteral("/" PICTORA_MODULE_DIR_FROM_BIN "/") + name)};
}

// The plug-in's back ends, or why there are none. Its identifier is read from the file
// before anything of it is loaded: one of another version is never run.
std::optional<GSettingsBackEnds *> LoadPlugin(const QString &path, QString &problem) {
    // Kept loaded for the rest of the run: the back end's code lives in it.
    auto *loader = new QPluginLoader(path);
    const QString iid = loader->metaData().value(QLatin1String("IID")).toString();
    if (iid != QLatin1String(PICTORA_GSETTINGS_IID)) {
        problem = iid.isEmpty() ? QStringLiteral("%1 is no plug-in of Pictora: %2")
                                      .arg(QDir::toNativeSeparators(path), loader->errorString())
                                : QStringLiteral("%1 was built for another version of Pictora "
                                                 "(interface %2, this program needs %3)")
                                      .arg(QDir::toNativeSeparators(path), iid,
                                           QLatin1String(PICTORA_GSETTINGS_IID));
        delete loader;
        return std::nullopt;
    }
    if (auto *backEnds = qobject_cast<GSettingsBackEnds *>(loader->instance()))
        return backEnds;
    problem = loader->errorString();
    loader->unload();
    delete loader;
    return std::nullopt;
}

QString FamilyName(GSettingsFamily family) {
    static const char *const names[] = {"GNOME", "Cinnamon", "MATE"};
    return QLatin1String(names[int(family)]);
}
} // namespace

std::unique_ptr<Desktop> LoadGSettingsDesktopFrom(const QStringList &candidates,
                                                  GSettingsFamily family) {
    QStringList problems;
    for (const QString &path : candidates) {
        if (!QFile::exists(path))
            continue;
        QString problem;
        if (const std::optional<GSettingsBackEnds *> backEnds = LoadPlugin(path, problem))
            if (std::unique_ptr<Desktop> desktop = (*backEnds)->Make(family, QString()))
                return desktop;
        problems << problem;
    }
    if (problems.isEmpty())
        problems << QStringLiteral("%1 not found: none of %2")
                        .arg(QStringLiteral(PICTORA_GSETTINGS_MODULE_NAME),
                             candidates.join(QStringLiteral(", ")));
    return std::make_unique<MissingModuleDesktop>(FamilyName(family),
                                                  problems.join(QStringLiteral("; ")));
}

std::unique_ptr<Desktop> LoadGSettingsDesktop(GSettingsFamily family) {
    return LoadGSettingsDesktopFrom(ModuleCandidates(), family);
}
