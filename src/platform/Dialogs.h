#pragma once

#include <QString>

#include <functional>

class QWidget;

// What a file dialog is asked.
struct FileDialogRequest {
    enum Kind { Open, Save, OpenPicture } DialogKind = Open;
    QString InitialDir;
    QString Filter;     // "Description|pattern" pairs, as the program writes them
    QString DefaultExt; // added to a name typed without one
    QString CurrentName;
};

// Runs the dialog; the chosen path, or empty when cancelled. Tests install a fixed answer.
QString RunFileDialog(QWidget *parent, const FileDialogRequest &request);
using FileDialogFunction = std::function<QString(const FileDialogRequest &)>;
FileDialogFunction SetFileDialog(FileDialogFunction answer);

// "Text (*.iml)|*.IML" to Qt's "Text (*.iml) (*.IML *.iml)" form, every pattern in
// both letter cases.
QString QtFilterFromPairs(const QString &pairs);
