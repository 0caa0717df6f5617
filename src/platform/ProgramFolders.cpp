/*
 * Decides where supplied files are read and user data is written. The folders come from the
 * caller, or, through CurrentProgramFolders, from the running process and QStandardPaths. A folder
 * counts as holding the supplied files when the marker picture exists under it. Two process-wide
 * override slots, filled by the setters, replace the executable folder and the shared data
 * folders. BrowserStartFolder separately picks where the file browser opens.
 */
#include "platform/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace {
const QString MarkerFile = QStringLiteral("pics/fon.bmp");

// A function-local static, so the slot exists on first use whatever the order of static
// initialisation.
QString &ExecutableOverride() {
    static QString folder;
    return folder;
}

std::optional<QStringList> &SharedDataOverride() {
    static std::optional<QStringList> folders;
    return folders;
}

bool HoldsSuppliedFiles(const QString &folder) {
    return !folder.isEmpty() && QFileInfo::exists(folder + QLatin1Char('/') + MarkerFile);
}

QString Native(const QString &folder) {
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}
} // namespace

ProgramFolders DecideProgramFolders(const QString &executableFolder,
                                    const QStringList &sharedDataFolders,
                                    const QString &userConfigFolder,
                                    const QString &userDocumentsFolder) {
    ProgramFolders folders;
    folders.Executables = Native(executableFolder);
    // Portable only when the marker exists and the folder can be written; then all four folders
    // are the executable's.
    if (HoldsSuppliedFiles(executableFolder) && QFileInfo(executableFolder).isWritable()) {
        folders.Portable = true;
        folders.Supplied = folders.Settings = folders.UserFiles = folders.Executables;
        return folders;
    }
    // The prefix the executable was installed into comes first, so that two installed
    // copies never read each other's files; then the system's data folders.
    QStringList candidates{executableFolder + QStringLiteral("/../share/pictora")};
    for (const QString &data : sharedDataFolders)
        candidates << data + QStringLiteral("/pictora");
    // A read-only copy with its files beside it (a mounted image) still reads them there.
    candidates.prepend(executableFolder);
    // If no candidate holds the marker, supplied files are still expected beside the executable.
    folders.Supplied = folders.Executables;
    for (const QString &candidate : candidates) {
        if (HoldsSuppliedFiles(candidate)) {
            folders.Supplied = Native(candidate);
            break;
        }
    }
    folders.Settings = Native(userConfigFolder);
    folders.UserFiles = Native(userDocumentsFolder);
    return folders;
}

ProgramFolders CurrentProgramFolders() {
    const QString executable = ExecutableOverride().isEmpty()
                                   ? QCoreApplication::applicationDirPath()
                                   : ExecutableOverride();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to home when the documents location is unknown or is not an existing folder.
    if (documents.isEmpty() || !QFileInfo(documents).isDir())
        documents = QDir::homePath();
    const QStringList shared =
        SharedDataOverride()
            ? *SharedDataOverride()
            : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // AppConfigLocation follows the organisation and application names set on QCoreApplication.
    return DecideProgramFolders(executable, shared,
                                QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                                documents);
}

void SetExecutableFolderOverride(const QString &folder) {
    ExecutableOverride() = folder;
}

void SetSharedDataFoldersOverride(std::optional<QStringList> folders) {
    SharedDataOverride() = std::move(folders);
}

QString BrowserStartFolder(const QString &current, const QString &home, const QString &pictures) {
    const QString clean = QDir::cleanPath(current);
    // A current folder that is missing, a root, or home itself counts as no choice; QDir compares
    // the folders rather than the spellings. For example, a current folder of "/" gives pictures
    // if it exists, else home.
    const bool meaningless = clean.isEmpty() || !QFileInfo(clean).isDir() || QDir(clean).isRoot() ||
                             QDir(clean) == QDir(home);
    if (!meaningless)
        return Native(current);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return Native(pictures);
    return Native(home);
}
