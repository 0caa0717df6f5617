#include "widgets/Dialogs.h"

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
        if (const QRegularExpressionMatch match = shownPatterns.match(description);
            match.hasMatch()) {
            description = match.captured(1);
            for (const QString &pattern : match.captured(2).split(
                     QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts))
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
    if (extension.isEmpty() || path.isEmpty() ||
        QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + extension;
}

FileDialogFunction SetFileDialog(FileDialogFunction answer) {
    FileDialogFunction previous = std::move(Answer());
    Answer() = std::move(answer);
    return previous;
}

namespace {
// The toolkit's dialog, asking before it replaces the file it will really write: with
// the default extension added. Some dialogs check the name as typed, before the
// extension is added, so their own question is turned off.
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget *parent, const FileDialogRequest &request)
        : QFileDialog(parent, QString(), request.InitialDir, QtFilterFromPairs(request.Filter)),
          Extension(request.DefaultExt), Saving(request.DialogKind == FileDialogRequest::Save) {
        if (!Extension.isEmpty())
            setDefaultSuffix(Extension);
        // Any name is handed back: for a name that does not exist the caller decides.
        setFileMode(QFileDialog::AnyFile);
        setAcceptMode(Saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!request.CurrentName.isEmpty())
            selectFile(request.CurrentName);
    }

    // The name chosen, or empty when cancelled.
    QString Run() {
        for (;;) {
            if (exec() != QDialog::Accepted || selectedFiles().isEmpty())
                return QString();
            const QString chosen = Chosen();
            // A dialog of the desktop's own does not come through accept().
            if (chosen == Confirmed || MayWrite(chosen))
                return QDir::toNativeSeparators(chosen);
            selectFile(chosen);
        }
    }

protected:
    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && !QFileInfo(files.first()).isDir()) {
            const QString chosen = WithDefaultExtension(files.first(), Extension);
            if (!MayWrite(chosen))
                return; // stays open, as after declining the toolkit's own question
            Confirmed = chosen;
        }
        QFileDialog::accept();
    }

private:
    QString Extension;
    bool Saving;
    QString Confirmed;

    QString Chosen() const { return WithDefaultExtension(selectedFiles().first(), Extension); }

    bool MayWrite(const QString &path) {
        if (!Saving || !QFileInfo::exists(path))
            return true;
        const QString question =
            QCoreApplication::translate("QFileDialog",
                                        "%1 already exists.\nDo you want to replace it?")
                .arg(QFileInfo(path).fileName());
        return QMessageBox::warning(this, windowTitle(), question,
                                    QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
    }
};
} // namespace

QString RunFileDialog(QWidget *parent, const FileDialogRequest &request) {
    if (Answer())
        return Answer()(request);
    FileDialog dialog(parent, request);
    return dialog.Run();
}

std::unique_ptr<QTranslator> LoadToolkitTranslations() {
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("qtbase_ru");
    for (const QString &folder :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          QCoreApplication::applicationDirPath() + QStringLiteral("/translations")})
        if (translator->load(name, folder))
            return translator;
    return nullptr;
}
