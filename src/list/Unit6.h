#pragma once

#include <QWidget>

class DriveComboBox;
class DirectoryListBox;
class QFrame;
class SpeedButton;

// The directory chooser "Выбор директории": gives the selected entries of the picture
// list a new folder. Only hidden between uses, so it reopens at the folder chosen last.
class TForm6 : public QWidget {
    Q_OBJECT
public:
    // Owned by the main window, so it stays above it.
    explicit TForm6(QWidget *mainWindow = nullptr);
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
};

extern TForm6 *Form6;
