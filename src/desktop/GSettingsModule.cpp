#include "desktop/GSettingsModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

namespace {
// Stands in for the back end when its module cannot be loaded: nothing is shown, and the
// outcome says why.
class MissingModuleDesktop : public Desktop {
public:
    MissingModuleDesktop(QString name, QString problem)
        : DesktopName(std::move(name)), Problem(std::move(problem)) {}
    QString Name() const override { return DesktopName; }
    QColor BackgroundColor() const override { return Qt::black; }
    bool SpansMonitors() const override { return true; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override {
        const QString message =
            QStringLiteral("the %1 back end could not be loaded (%2), so nothing was shown")
                .arg(DesktopName, Problem);
        qCWarning(lcDesktop).noquote() << message << "-" << spec.File;
        return {false, message};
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
} // namespace

std::unique_ptr<Desktop> LoadGSettingsDesktop(GSettingsFamily family) {
    QStringList problems;
    for (const QString &path : ModuleCandidates()) {
        if (!QFile::exists(path))
            continue;
        // Kept loaded for the rest of the run: the back end's code lives in it.
        auto *module = new QLibrary(path);
        if (auto *make = reinterpret_cast<MakeGSettingsDesktopFunction *>(
                module->resolve(MakeGSettingsDesktopName)))
            if (Desktop *desktop = make(int(family)))
                return std::unique_ptr<Desktop>(desktop);
        problems << module->errorString();
        delete module;
    }
    if (problems.isEmpty())
        problems << QStringLiteral("%1 not found beside the program nor in %2")
                        .arg(QStringLiteral(PICTORA_GSETTINGS_MODULE_NAME),
                             QStringLiteral(PICTORA_MODULE_DIR_FROM_BIN));
    static const char *const names[] = {"GNOME", "Cinnamon", "MATE"};
    return std::make_unique<MissingModuleDesktop>(QLatin1String(names[int(family)]),
                                                  problems.join(QStringLiteral("; ")));
}
