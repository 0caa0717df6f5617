/*
 * Provides the folder-browsing widgets, all painted lime on black. DriveComboBox lists roots and
 * reports a user's choice. DirectoryListBox shows the folder's chain of ancestors and its
 * subfolders and reports each folder it opens. FileListBox lists the files of a folder that match
 * the mask's patterns. It emits FileClicked once for each selection change, and once for a click
 * that leaves the selection as it was; reloading stays silent.
 */
#include "widgets/FileBrowser.h"

#include "platform/Paths.h"

#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStorageInfo>

void PaintLimeOnBlack(QWidget *widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::Text, QColor(0, 255, 0));
    palette.setColor(QPalette::WindowText, QColor(0, 255, 0));
    palette.setColor(QPalette::ButtonText, QColor(0, 255, 0));
    palette.setColor(QPalette::Button, Qt::black);
    widget->setPalette(palette);
    // Without auto-fill the black Window colour would not be painted behind the widget.
    widget->setAutoFillBackground(true);
}

DriveComboBox::DriveComboBox(QWidget *parent) : QComboBox(parent) {
    addItems(AvailableDrives());
    // activated comes only from the user, so setCurrentIndex in ShowDriveOf does not emit
    // DriveChanged.
    connect(this, &QComboBox::activated, this, [this] { emit DriveChanged(Drive()); });
}

QString DriveComboBox::Drive() const {
    return currentText();
}

QStringList DriveComboBox::AvailableDrives() {
    QStringList drives;
#ifdef Q_OS_WIN
    for (const QFileInfo &drive : QDir::drives())
        drives.append(QDir::toNativeSeparators(drive.absoluteFilePath()));
#else
    // Outside Windows the list is "/", then ready mounted volumes outside the system trees, then
    // the home folder, each listed once.
    drives.append(QStringLiteral("/"));
    const QStringList hidden = {QStringLiteral("/proc"), QStringLiteral("/sys"),
                                QStringLiteral("/dev"),  QStringLiteral("/run"),
                                QStringLiteral("/snap"), QStringLiteral("/boot")};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (!volume.isValid() || !volume.isReady() || drives.contains(root))
            continue;
        bool system = false;
        for (const QString &prefix : hidden)
            system = system || root == prefix || root.startsWith(prefix + QLatin1Char('/'));
        if (!system)
            drives.append(root);
    }
    const QString home = QDir::homePath();
    if (!drives.contains(home))
        drives.append(home);
#endif
    return drives;
}

// Picks the longest root that the path equals or lies under, ignoring case. For "/home/user/pics"
// with "/" and "/home/user" both listed, "/home/user" wins. With no match, item 0 is chosen.
void DriveComboBox::ShowDriveOf(const QString &path) {
    const QString normalized = QDir::fromNativeSeparators(path);
    int best = 0;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = QDir::fromNativeSeparators(itemText(i));
        const bool under =
            normalized.compare(root, Qt::CaseInsensitive) == 0 ||
            normalized.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'),
                                  Qt::CaseInsensitive);
        if (under && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    setCurrentIndex(best);
}

DirectoryListBox::DirectoryListBox(QWidget *parent) : QListWidget(parent) {
    PaintLimeOnBlack(this);
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::OpenItem);
}

void DirectoryListBox::SetDirectory(const QString &path) {
    const QDir dir(path);
    // A missing folder leaves the list as it was and emits nothing.
    if (!dir.exists())
        return;
    Current = QDir::toNativeSeparators(dir.absolutePath());
    clear();
    // Ancestors from the root down, each indented one step further.
    QStringList chain;
    QDir walk(dir.absolutePath());
    chain.prepend(walk.absolutePath());
    // cdUp fails at the root, which ends the chain.
    while (walk.cdUp())
        chain.prepend(walk.absolutePath());
    int depth = 0;
    for (const QString &folder : chain) {
        const QString name =
            QDir(folder).isRoot() ? QDir::toNativeSeparators(folder) : QDir(folder).dirName();
        // Two spaces per level, with the full path kept in UserRole for OpenItem. For "/a/b" the
        // rows read "/", "  a", "    b".
        auto *item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, folder);
        ++depth;
    }
    // The folder itself, the last row of the chain, becomes current.
    setCurrentRow(count() - 1);
    const QStringList subfolders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : subfolders) {
        // Subfolders are indented one step below the folder.
        auto *item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, dir.absoluteFilePath(name));
    }
    // Emitted on each successful call, even for the folder already shown.
    emit DirectoryChanged(Current);
}

void DirectoryListBox::OpenItem(QListWidgetItem *item) {
    if (item)
        SetDirectory(item->data(Qt::UserRole).toString());
}

void DirectoryListBox::keyPressEvent(QKeyEvent *event) {
    // Enter opens the current row, as a double click does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenItem(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

FileListBox::FileListBox(QWidget *parent) : QListWidget(parent) {
    PaintLimeOnBlack(this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        // clear() in Update changes the selection; this flag keeps that change from reporting a
        // click.
        if (Reloading)
            return;
        ReportedSinceThePress = true;
        emit FileClicked();
    });
}

void FileListBox::mousePressEvent(QMouseEvent *event) {
    // Records whether the press hit a file. It also clears the flag, so mouseReleaseEvent can tell
    // whether the selection handler already reported this click.
    PressedOnFile = itemAt(event->position().toPoint()) != nullptr;
    ReportedSinceThePress = false;
    QListWidget::mousePressEvent(event);
}

// A click that leaves the selection as it was (the one selected file clicked again) is
// still a click on that file: it is reported once, like any other.
void FileListBox::mouseReleaseEvent(QMouseEvent *event) {
    QListWidget::mouseReleaseEvent(event);
    // A repeat click is reported only for a left-button press on a file whose release is also over
    // a file.
    if (PressedOnFile && !ReportedSinceThePress && event->button() == Qt::LeftButton &&
        itemAt(event->position().toPoint()) != nullptr)
        emit FileClicked();
    PressedOnFile = false;
}

void FileListBox::SetMask(const QString &mask) {
    // "*.jpg;*.png" gives two patterns. An empty mask gives none, and QDir then lists every file.
    Patterns = mask.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    Update();
}

void FileListBox::SetDirectory(const QString &path) {
    Folder = QDir::toNativeSeparators(path);
    Update();
}

void FileListBox::Update() {
    Reloading = true;
    clear();
    // With no folder set, the list is simply left empty.
    if (!Folder.isEmpty()) {
        QDir dir(Folder);
        dir.setNameFilters(Patterns);
        // Hidden files stay out, as in the folder list: dot-files such as ._IMG_0001.JPG,
        // which another system leaves on camera cards, are no pictures.
        dir.setFilter(QDir::Files);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        // Name filters in QDir match without case, so camera names such as IMG.JPG are listed.
        addItems(dir.entryList());
    }
    Reloading = false;
}

QString FileListBox::FileName(int index) const {
    const QListWidgetItem *it = item(index);
    // An index outside the list gives an empty name.
    return it ? it->text() : QString();
}

bool FileListBox::IsSelected(int index) const {
    const QListWidgetItem *it = item(index);
    return it && it->isSelected();
}

int FileListBox::SelectedCount() const {
    return int(selectedItems().size());
}

QString FileListBox::FilePath(int index) const {
    return JoinPath(Folder, FileName(index));
}

QString FileListBox::CurrentFile() const {
    const int row = currentRow();
    // With the current row deselected, no file counts as current.
    if (row < 0 || !IsSelected(row))
        return QString();
    return FilePath(row);
}
