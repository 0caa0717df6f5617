#pragma once

#include <QString>

#include <functional>
#include <memory>

class QTranslator;
class QWidget;

// What a file dialog is asked.
struct FileDialogRequest {
    enum Kind { Open, Save, OpenPicture } DialogKind = Open;
    QString InitialDir;
    QString Filter;     // "Description|pattern" pairs, as the program writes them
    QString DefaultExt; // added to a name typed without one
    QString CurrentName;
};

// Runs the dialog; the chosen path, or empty when cancelled. An open dialog hands back a
// name that does not exist without a word; a save dialog asks before the file it will
// write (the default extension added) is replaced. Tests install a fixed answer.
QString RunFileDialog(QWidget *parent, const FileDialogRequest &request);
using FileDialogFunction = std::function<QString(const FileDialogRequest &)>;
FileDialogFunction SetFileDialog(FileDialogFunction answer);

// "Text (*.iml)|*.IML" to the toolkit's "Text (*.iml *.IML)": one pattern list per
// filter, every pattern in both letter cases.
QString QtFilterFromPairs(const QString &pairs);
// `path` with "." and `extension` added when its file name has no dot.
QString WithDefaultExtension(const QString &path, const QString &extension);

// The toolkit's own Russian texts (file dialogs, message boxes), or null when they are
// not installed.
std::unique_ptr<QTranslator> LoadToolkitTranslations();
