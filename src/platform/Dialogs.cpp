#include "Dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTranslator>

namespace {
FileDialogFunction &Answer() {
    static FileDialogFunction answer;
    return answer;
}

void AddPattern(QStringList &patterns, const QString &pattern) {
    if (!pattern.isEmpty() && !patterns.contains(pattern))
        patterns.append(pattern);
}
} // namespace

QString QtFilterFromPairs(const QString &pairs) {
    // A description may already show its patterns, as in "Files (*.iml)": the toolkit
    // takes the last parenthesised list as the patterns, so there must be just one.
    static const QRegularExpression shownPatterns(QStringLiteral("^(.*?)\\(([^()]*)\\)\\s*$"));
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QStringList patterns;
        if (const QRegularExpressionMatch match = shownPatterns.match(description); match.hasMatch()) {
            description = match.captured(1);
            for (const QString &pattern :
                 match.captured(2).split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts))
                AddPattern(patterns, pattern);
        } else {
            description += QLatin1Char(' ');
        }
        // Patterns match letter case in some dialogs: "*.IML" must list "list.iml" too.
        for (const QString &pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            for (const QString &variant : {pattern, pattern.toLower(), pattern.toUpper()})
                AddPattern(patterns, variant);
        filters.append(QStringLiteral("%1(%2)").arg(description, patterns.join(QLatin1Char(' '))));
    }
    return filters.join(QStringLiteral(";;"));
}

QString WithDefaultExtension(const QString &path, const QString &extension) {
    if (extension.isEmpty() || path.isEmpty() || QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + extension;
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
    // Any name is handed back: for a name that does not exist the caller decides, and
    // a save asks about the name it will really write (below), not the name typed, which
    // some dialogs check before the extension is added.
    dialog.setFileMode(QFileDialog::AnyFile);
    const bool saving = request.DialogKind == FileDialogRequest::Save;
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.CurrentName.isEmpty())
        dialog.selectFile(request.CurrentName);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        const QString chosen =
            QDir::toNativeSeparators(WithDefaultExtension(dialog.selectedFiles().first(), request.DefaultExt));
        if (!saving || !QFileInfo::exists(chosen))
            return chosen;
        const QString question =
            QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                .arg(QFileInfo(chosen).fileName());
        if (QMessageBox::warning(&dialog, dialog.windowTitle(), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
            return chosen;
        dialog.selectFile(chosen); // asked again, as the dialog itself would
    }
}

std::unique_ptr<QTranslator> LoadToolkitTranslations() {
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("qtbase_ru");
    for (const QString &folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/translations")})
        if (translator->load(name, folder))
            return translator;
    return nullptr;
}
