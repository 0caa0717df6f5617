/*
 * Loads and saves list files through a file dialog opened in a given folder. The window's caption
 * is renamed only after the read or write has succeeded.
 */
#include "list/ListCommands.h"

#include "list/ListCaption.h"
#include "list/ListFile.h"
#include "list/PictureList.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "widgets/Dialogs.h"

#include <QWidget>

namespace {
// A path ending in "holiday.iml" gives the program title, " :: " and "holiday.iml".
QString ListCaption(const QString &path) {
    return ProgramTitle + QStringLiteral(" :: ") + ExtractFileName(path);
}
} // namespace

void LoadListFile(PictureList &pictures, QWidget &window, FileDialogRequest &dialog,
                  const QString &folder) {
    dialog.InitialDir = folder;
    const QString path = RunFileDialog(&window, dialog);
    // A cancelled dialog, or a path that does not exist, changes nothing.
    if (path.isEmpty() || !FileExists(path))
        return;
    // Read and parse the whole file first: an unreadable or malformed file leaves the
    // list and the caption as they were.
    std::vector<PictureEntry> entries = ReadListFile(path);
    pictures.ReplaceAll(std::move(entries));
    window.setWindowTitle(ListCaption(path));
}

void SaveListFile(const PictureList &pictures, QWidget &window, FileDialogRequest &dialog,
                  const QString &folder) {
    dialog.InitialDir = folder;
    const QString path = RunFileDialog(&window, dialog);
    if (path.isEmpty())
        return;
    // A throw here skips the caption change.
    WriteListFile(path, pictures.AllEntries());
    window.setWindowTitle(ListCaption(path));
}
