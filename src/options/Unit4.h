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

// The options dialog "Опции": the attribute of added pictures, showing sizes, the
// working area of the best view, the resolution for "R" and the background picture.
class TForm4 : public QWidget {
    Q_OBJECT
public:
    // Owned by the main window, so it stays above it.
    // The session tells the screen size a "Scan" working area stands for.
    explicit TForm4(const DesktopSession &session, QWidget *mainWindow = nullptr);
    ~TForm4() override;

    // The live options: the checked attribute button's code and the size box.
    QString AttributeCode() const;
    bool ShowSizeChecked() const;

    // Components
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *b1 = nullptr;
    QRadioButton *b3 = nullptr;
    QRadioButton *b4 = nullptr;
    QRadioButton *b5 = nullptr;
    QRadioButton *b2 = nullptr;
    QCheckBox *showsize = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *BestWidth = nullptr;
    UpDown *UpDown1 = nullptr;
    QLineEdit *BestHeight = nullptr;
    UpDown *UpDown2 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cb1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    ImageBox *Image1 = nullptr;
    SpeedButton *SpeedButton1 = nullptr;
    SpeedButton *sp2 = nullptr;
    SpeedButton *sp3 = nullptr;
    SpeedButton *sp1 = nullptr;
    FileDialogRequest OpenPic1; // its CurrentName is the name chosen last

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
    const DesktopSession &Session;
    void CreateComponents();
    void WireHandlers();
    QRadioButton *AttributeButton(const QString &code) const;
    QRadioButton *PlacementButton(Placement placement) const;
    // The options as the dialog and the main window hold them now, and back.
    Options CurrentOptions() const;
    void ApplyOptions(const Options &options);
    void ShowBackdropAlone();
};

extern TForm4 *Form4;
