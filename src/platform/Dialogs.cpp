#include "Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
FileDialogFunction &Answer() {
    static FileDialogFunction answer;
    return answer;
}
} // namespace

QString QtFilterFromPairs(const QString &pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Patterns match letter case on some systems: "*.IML" must list "list.iml" too.
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            for (const QString &variant : {pattern, pattern.toLower(), pattern.toUpper()})
                if (!patterns.contains(variant))
                    patterns.append(variant);
        filters.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' '))));
    }
    return filters.join(QStringLiteral(";;"));
}

FileDialogFunction SetFileDialog(FileDialogFunction answer) {
    FileDialogFunction previous = std::move(Answer());
    Answer() = std::move(answer);
    return previous;
}

QString RunFileDialog(QWidget *parent, const FileDialogRequest &request) {
    if (Answer())
        return Answer()(request);
    QFileDialog dialog(parent, QString(), request.InitialDir, QtFilterFromPairs(request.Filter));
    if (!request.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(request.DefaultExt);
    if (request.DialogKind == FileDialogRequest::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.CurrentName.isEmpty())
        dialog.selectFile(request.CurrentName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}
