#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QStringList>

// Black lists with lime text, as the browser controls look.
void PaintLimeOnBlack(QWidget *widget);

// Drives on Windows; elsewhere the file-system root and the mounted volumes a user picks.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget *parent = nullptr);
    QString Drive() const;
    // Selects the drive holding `path`.
    void ShowDriveOf(const QString &path);
    static QStringList AvailableDrives();
signals:
    void DriveChanged(const QString &root);
};

// The folder's ancestors, then its subfolders; a double click or Enter opens one.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget *parent = nullptr);
    // Native separators; no trailing separator except at a root.
    QString Directory() const { return Current; }
    void SetDirectory(const QString &path);
signals:
    void DirectoryChanged(const QString &path);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString Current;
    void OpenItem(QListWidgetItem *item);
};

// The picture files of a folder, sorted by name, listed synchronously.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    // Patterns such as "*.bmp;*.jpg", matched without regard to letter case.
    void SetMask(const QString &mask);
    void SetDirectory(const QString &path);
    QString Directory() const { return Folder; }
    // Reads the folder again.
    void Update();

    int FileCount() const { return count(); }
    QString FileName(int index) const;
    bool IsSelected(int index) const;
    int SelectedCount() const;
    // Folder and name joined with one separator.
    QString FilePath(int index) const;
    // The focused item's path when it is selected, else empty.
    QString CurrentFile() const;

signals:
    // A click on a file, whether or not it changed the selection, or a keyboard move of
    // the selection.
    void FileClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString Folder;
    QStringList Patterns;
    bool Reloading = false;
    bool PressedOnFile = false;
    bool ReportedSinceThePress = false;
};
