#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the program finds its supplied files and where it keeps what it writes.
//
// A copy whose supplied files lie beside the executable in a folder the user may write
// (a build or an unpacked copy) keeps everything there. An installed copy reads its
// supplied files from the data folder of its prefix (<prefix>/share/pictora) and writes
// into the user's own folders. The current folder plays no part.
struct ProgramFolders {
    QString Executables; // the folder of the running program and its companion
    QString Supplied;    // pictures, cursors and the standard options
    QString Settings;    // options.ini
    QString UserFiles;   // first folder offered for the user's own list files
    bool Portable = false;
};

// The rule itself, over folders given by the caller. `sharedDataFolders` are the system's
// data folders (each holding a "pictora" folder when installed there); the last three are
// the user's folders used by an installed copy.
ProgramFolders DecideProgramFolders(const QString &executableFolder,
                                    const QStringList &sharedDataFolders,
                                    const QString &userConfigFolder,
                                    const QString &userDocumentsFolder);

// The folders of this process: the executable's folder (or the override), the standard
// data folders and the user's folders from QStandardPaths.
ProgramFolders CurrentProgramFolders();
// Tests point the program at a folder of their own; an empty path removes the override.
void SetExecutableFolderOverride(const QString &folder);
// Tests replace the system's data folders, so that an installed copy of the program on
// the machine running them is never found; std::nullopt goes back to the system's folders.
void SetSharedDataFoldersOverride(std::optional<QStringList> folders);

// Where the file browser opens. Programs started from a menu or a file manager get the
// home folder or "/" as their current folder, which says nothing about what the user
// wants to browse: then the Pictures folder (or home when there is none) is shown;
// any other existing current folder was chosen by the user and is kept.
QString BrowserStartFolder(const QString &current, const QString &home, const QString &pictures);
