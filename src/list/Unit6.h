#pragma once

#include <QWidget>

class DriveComboBox;
class DirectoryListBox;
class PictureList;
class QFrame;
class QTreeView;
class SpeedButton;
class TForm5;

// The directory chooser "Выбор директории": gives the selected entries of the picture
// list a new folder. Only hidden between uses, so it reopens at the folder chosen last.
class TForm6 : public QWidget {
    Q_OBJECT
public:
    // Works on the entries selected in `list` over `pictures`, with `progress` shown while
    // the paths change. Owned by the main window, so it stays above it.
    TForm6(PictureList &pictures, const QTreeView &list, TForm5 &progress,
           QWidget *mainWindow = nullptr);
    ~TForm6() override;

    DriveComboBox *DriveComboBox1 = nullptr;
    DirectoryListBox *Dir1 = nullptr;
    QFrame *Bevel1 = nullptr;
    QFrame *Bevel2 = nullptr;
    QFrame *Bevel3 = nullptr;
    SpeedButton *SpeedButton1 = nullptr;
    SpeedButton *SpeedButton2 = nullptr;

    void SpeedButton1Click();
    void SpeedButton2Click();

private:
    PictureList &Pictures;
    const QTreeView &List;
    TForm5 &Progress;
};

extern TForm6 *Form6;
