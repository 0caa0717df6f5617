#include "app/Unit2.h"

#include "list/ListFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace {
QString ListCaption(const QString &path) {
    return ProgramTitle + QStringLiteral(" :: ") + ExtractFileName(path);
}
} // namespace

void TForm1::LoadButtonClick() {
    load.InitialDir = Folders.UserFiles;
    const QString path = RunFileDialog(this, load);
    if (path.isEmpty() || !FileExists(path))
        return;
    // Read and parse the whole file first: an unreadable or malformed file leaves the
    // list and the caption as they were.
    std::vector<PictureEntry> entries = ReadListFile(path);
    Pictures->ReplaceAll(std::move(entries));
    setWindowTitle(ListCaption(path));
}

void TForm1::SaveButtonClick() {
    save.InitialDir = Folders.UserFiles;
    const QString path = RunFileDialog(this, save);
    if (path.isEmpty())
        return;
    WriteListFile(path, Pictures->AllEntries());
    setWindowTitle(ListCaption(path));
}
