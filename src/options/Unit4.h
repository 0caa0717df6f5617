#pragma once

#include "imaging/Pictures.h"
#include "options/OptionsFile.h"
#include "viewing/Placement.h"
#include "widgets/Dialogs.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class ImageBox;
class DesktopSession;
class SpeedButton;
class UpDown;
struct ProgramFolders;

// What the dialog works on besides its own controls, all kept by the main window: the
// option values it reads and writes, where the supplied files are read and the options
// written, and the JPEG object the background preview decodes with.
struct OptionsContext {
    int &BestWidth;
    int &BestHeight;
    bool &BestIsScreen;
    int &ResolutionWidth;
    int &ResolutionHeight;
    QString &BgPicture;
    const QString &ProgramDir;
    const ProgramFolders &Folders;
    JpegPicture &Jpeg;
    const DesktopSession &Session; // the screen size a "Scan" working area stands for
};

// The options dialog "Опции": the attribute of added pictures, showing sizes, the
// working area of the best view, the resolution for "R" and the background picture.
class TForm4 : public QWidget {
    Q_OBJECT
public:
    // Owned by the main window, so it stays above it.
    explicit TForm4(const OptionsContext &context, QWidget *mainWindow = nullptr);
    ~TForm4() override;

    // The live options: the checked attribute button's code and the size box.
    QString AttributeCode() const;
    bool ShowSizeChecked() const;

    // Components, as they stand on screen
    QGroupBox *GroupBox1 = nullptr;      // "Атрибут добавляемого файла"
    QRadioButton *b1 = nullptr;          // "Всегда по центру" (C)
    QRadioButton *b3 = nullptr;          // "Всегда рядом" (N)
    QRadioButton *b4 = nullptr;          // "Всегда растянуть" (S)
    QRadioButton *b5 = nullptr;          // "Лучший вид" (B), checked at first
    QRadioButton *b2 = nullptr;          // "От разрешения" (R), last of the five
    QCheckBox *showsize = nullptr;       // "Показывать размер" under them
    QLabel *Label2 = nullptr;            // "Область работы:", before the fields
    QLineEdit *BestWidth = nullptr;      // the area's width field ("Ширина")
    UpDown *UpDown1 = nullptr;           // its arrows
    QLineEdit *BestHeight = nullptr;     // the area's height field ("Высота")
    UpDown *UpDown2 = nullptr;           // its arrows
    QLabel *Label1 = nullptr;            // "Разрешение:" before the resolution box
    QComboBox *cb1 = nullptr;            // the resolution box, "Текущее" and five sizes
    QGroupBox *GroupBox2 = nullptr;      // "Задний план", the lower group
    ImageBox *Image1 = nullptr;          // the background picture's preview in it
    SpeedButton *SpeedButton1 = nullptr; // "Выбрать" beside that preview
    SpeedButton *sp2 = nullptr;          // "Стандарт", bottom left
    SpeedButton *sp3 = nullptr;          // "Отмена", bottom middle (and Esc)
    SpeedButton *sp1 = nullptr;          // "Принять", bottom right (and Enter)
    // The dialog of "Выбрать"; its CurrentName is the name chosen last.
    FileDialogRequest OpenPic1;

    QStringList OptionLines;
    BitmapPicture BgImage; // the background picture at its own size

    // The working-area fields accept any size a screen may have; a number read outside
    // this range is still shown and written back as read.
    static constexpr int MinimumArea = 1;
    static constexpr int MaximumArea = 65535;

    // Option files
    void ReadOptionsFile(const QString &path);
    void ReadCurrentOptions();
    void WriteOptionsFile();
    void DrawBgPreview(const QString &path);

    // Handlers
    void FormCreate();
    void sp1Click();
    void sp2Click();
    void sp3Click();
    void BestWidthEnter();
    void UpDown1MouseDown();
    void cb1Change();
    void BestWidthChange();
    void BestHeightChange();
    void SpeedButton1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateComponents();
    void WireHandlers();
    QRadioButton *AttributeButton(const QString &code) const;
    QRadioButton *PlacementButton(Placement placement) const;
    // The options as the dialog and the main window hold them now, and back.
    Options CurrentOptions() const;
    void ApplyOptions(const Options &options);
    void ShowBackdropAlone();

    OptionsContext Context;
};

extern TForm4 *Form4;
