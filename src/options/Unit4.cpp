/*
 * Builds and runs the options dialog: placement radio buttons, a show-size check box, working-area
 * fields with up-downs, a resolution list and a background preview. CurrentOptions forms an
 * Options record from the widgets together with the shared OptionsContext. Reading a file passes
 * that record through ReadOptionLines and back into the widgets and context through ApplyOptions.
 * Accepting passes it through WriteOptionLines and then saves options.ini in the settings folder.
 * def_options.ini from the program folder stands in when options.ini is missing, and it is also
 * what "Стандарт" loads. Every handler runs through GuardedSlot or Guarded.
 */
#include "options/Unit4.h"

#include "desktop/DesktopSession.h"
#include "imaging/PictureKind.h"
#include "options/UpDown.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProgramFolders.h"
#include "platform/TextFile.h"
#include "platform/WorkOnCopies.h"
#include "viewing/Composition.h"
#include "widgets/ImageBox.h"
#include "widgets/SpeedButton.h"
#include "widgets/WindowPlacement.h"
#include "widgets/WindowsFont.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

// Points at the live dialog; the constructor sets it, and only this same dialog's destructor
// clears it.
TForm4 *Form4 = nullptr;

namespace {
// Size of the background preview, used both for the widget and for the composed canvas.
constexpr int PreviewWidth = 67;
constexpr int PreviewHeight = 50;
const QString NotWorkingHint = QStringLiteral("Эта опция не работает в этой версии!!!");

// All these radio buttons are children of one group box, so checking one unchecks the others.
QRadioButton *Radio(QWidget *parent, const QString &caption, int top) {
    auto *button = new QRadioButton(caption, parent);
    button->setGeometry(16, top, 200, 20);
    return button;
}

QLineEdit *AreaField(QWidget *parent, const QString &hint, int left, int top) {
    // The field starts at "1", matching the WidthText and HeightText defaults of Options.
    auto *field = new QLineEdit(QStringLiteral("1"), parent);
    field->setGeometry(left, top, 52, 22);
    field->setToolTip(hint);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return field;
}

UpDown *AreaUpDown(QWidget *parent, QLineEdit *field) {
    // Placed just right of its field: the width field at x 130 and 52 wide ends at 181. The bevel
    // therefore starts at 182, and the up-down, inset by one pixel, spans 183 to 198.
    const QRect rect(field->geometry().right() + 1, field->y(), 18, field->height());
    SunkenBevel(parent, rect);
    auto *upDown = new UpDown(parent);
    upDown->setGeometry(rect.adjusted(1, 1, -1, -1));
    upDown->SetRange(TForm4::MinimumArea, TForm4::MaximumArea);
    upDown->SetPosition(1);
    upDown->SetAssociate(field);
    return upDown;
}
} // namespace

// A dialog-type window: the window manager is told it belongs to the main window
// (WM_TRANSIENT_FOR), so a click on the main window never buries it.
TForm4::TForm4(const OptionsContext &context, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Dialog), Context(context) {
    Form4 = this;
    OpenPic1.DialogKind = FileDialogRequest::OpenPicture;
    OpenPic1.Filter = QStringLiteral("Images(%1)|%1").arg(PictureFilePatterns());
    // Widgets must exist before the handlers are wired. The handlers must be wired before
    // FormCreate reads the options, so that the texts set by ApplyOptions already reach their
    // change handlers.
    CreateComponents();
    WireHandlers();
    Guarded([this] { FormCreate(); });
}

TForm4::~TForm4() {
    if (Form4 == this)
        Form4 = nullptr;
}

void TForm4::CreateComponents() {
    setWindowTitle(QStringLiteral("Опции"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(385, 425);
    PlaceScreenCentred(this);
    setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 13));

    GroupBox1 = new QGroupBox(QStringLiteral("Атрибут добавляемого файла"), this);
    GroupBox1->setGeometry(8, 6, 369, 246);
    b1 = Radio(GroupBox1, QStringLiteral("Всегда по центру"), 24);
    b3 = Radio(GroupBox1, QStringLiteral("Всегда рядом"), 46);
    b4 = Radio(GroupBox1, QStringLiteral("Всегда растянуть"), 68);
    b5 = Radio(GroupBox1, QStringLiteral("Лучший вид"), 90);
    b2 = Radio(GroupBox1, QStringLiteral("От разрешения"), 112);
    // These defaults match a default Options record: best view, with the size shown.
    b5->setChecked(true);
    showsize = new QCheckBox(QStringLiteral("Показывать размер"), GroupBox1);
    showsize->setGeometry(16, 142, 200, 20);
    showsize->setChecked(true);

    Label2 = new QLabel(QStringLiteral("Область работы:"), GroupBox1);
    Label2->setGeometry(16, 178, 110, 22);
    BestWidth = AreaField(GroupBox1, QStringLiteral("Ширина"), 130, 178);
    UpDown1 = AreaUpDown(GroupBox1, BestWidth);
    BestHeight = AreaField(GroupBox1, QStringLiteral("Высота"), 222, 178);
    UpDown2 = AreaUpDown(GroupBox1, BestHeight);

    auto *line = new QFrame(GroupBox1);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(12, 207, 345, 4);

    Label1 = new QLabel(QStringLiteral("Разрешение:"), GroupBox1);
    Label1->setGeometry(16, 214, 110, 22);
    cb1 = new QComboBox(GroupBox1);
    cb1->setGeometry(130, 214, 110, 22);
    cb1->setEditable(false);
    cb1->addItems({QStringLiteral("Текущее"), QStringLiteral("640x480"), QStringLiteral("800x600"),
                   QStringLiteral("1024x768"), QStringLiteral("1152x864"),
                   QStringLiteral("1280x1024")});
    // With no entry chosen, currentText() is empty, which ResolutionForChoice reads as the screen
    // size.
    cb1->setCurrentIndex(-1);

    GroupBox2 = new QGroupBox(QStringLiteral("Задний план"), this);
    GroupBox2->setGeometry(8, 260, 369, 100);
    SunkenBevel(GroupBox2, QRect(14, 26, PreviewWidth + 4, PreviewHeight + 4));
    Image1 = new ImageBox(GroupBox2);
    Image1->setGeometry(16, 28, PreviewWidth, PreviewHeight);
    Image1->setToolTip(NotWorkingHint);
    SpeedButton1 =
        FramedSpeedButton(GroupBox2, QStringLiteral("Выбрать"), QRect(100, 37, 110, 32), true);
    SpeedButton1->setToolTip(NotWorkingHint);

    // Bottom row: "Стандарт" left, "Отмена" in the middle, "Принять" right.
    sp2 = FramedSpeedButton(this, QStringLiteral("Стандарт"), QRect(8, 378, 117, 36), true);
    sp3 = FramedSpeedButton(this, QStringLiteral("Отмена"), QRect(134, 378, 117, 36), true);
    sp1 = FramedSpeedButton(this, QStringLiteral("Принять"), QRect(260, 378, 117, 36), true);
}

void TForm4::WireHandlers() {
    const auto guard = [this](void (TForm4::*handler)()) { return GuardedSlot(this, handler); };
    connect(sp1, &SpeedButton::clicked, this, guard(&TForm4::sp1Click));
    connect(sp2, &SpeedButton::clicked, this, guard(&TForm4::sp2Click));
    connect(sp3, &SpeedButton::clicked, this, guard(&TForm4::sp3Click));
    connect(SpeedButton1, &SpeedButton::clicked, this, guard(&TForm4::SpeedButton1Click));
    // Esc and Enter act as on any dialog: "Отмена" and "Принять".
    const auto key = [this](const QList<QKeySequence> &keys) {
        auto *action = new QAction(this);
        action->setShortcuts(keys);
        // Esc and Enter work wherever the focus is inside this window, not only on one widget.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    connect(key({QKeySequence(Qt::Key_Escape)}), &QAction::triggered, this,
            guard(&TForm4::sp3Click));
    connect(key({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}), &QAction::triggered,
            this, guard(&TForm4::sp1Click));
    // activated is emitted only for a user's pick, so cb1Change never runs when code changes the
    // index.
    connect(cb1, &QComboBox::activated, this, guard(&TForm4::cb1Change));
    connect(BestWidth, &QLineEdit::textChanged, this, guard(&TForm4::BestWidthChange));
    connect(BestHeight, &QLineEdit::textChanged, this, guard(&TForm4::BestHeightChange));
    // Both up-downs share one handler, so pressing either one selects the best view.
    connect(UpDown1, &UpDown::MouseDown, this, guard(&TForm4::UpDown1MouseDown));
    connect(UpDown2, &UpDown::MouseDown, this, guard(&TForm4::UpDown1MouseDown));
    BestWidth->installEventFilter(this);
    BestHeight->installEventFilter(this);
}

bool TForm4::eventFilter(QObject *watched, QEvent *event) {
    // Coming back to the window is no entry into the field.
    if ((watched == BestWidth || watched == BestHeight) && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
        Guarded([this] { BestWidthEnter(); });
    return QWidget::eventFilter(watched, event);
}

QRadioButton *TForm4::PlacementButton(Placement placement) const {
    // Best, and any value not listed, falls through to b5.
    switch (placement) {
    case Placement::Centre:
        return b1;
    case Placement::Tile:
        return b3;
    case Placement::Stretch:
        return b4;
    case Placement::Best:
        break;
    }
    return b5;
}

// "R" is no placement but the rule by resolution; any other text shows the best view.
QRadioButton *TForm4::AttributeButton(const QString &code) const {
    if (code == ByResolutionCode)
        return b2;
    return PlacementButton(PlacementOfCode(code).value_or(Placement::Best));
}

QString TForm4::AttributeCode() const {
    // b2 is tested first, then each placement in AllPlacements order; with nothing checked, the
    // best-view code is returned.
    if (b2->isChecked())
        return ByResolutionCode;
    for (const Placement placement : AllPlacements)
        if (PlacementButton(placement)->isChecked())
            return PlacementCode(placement);
    return PlacementCode(Placement::Best);
}

bool TForm4::ShowSizeChecked() const {
    return showsize->isChecked();
}

Options TForm4::CurrentOptions() const {
    // The widgets give the attribute, the show-size flag and the area texts. The context gives the
    // committed numbers, the resolution and the background, so texts and numbers can differ until
    // written.
    Options options;
    options.Attribute = AttributeCode();
    options.ShowSize = ShowSizeChecked();
    options.BestWidth = Context.BestWidth;
    options.BestHeight = Context.BestHeight;
    options.AreaIsScreen = Context.BestIsScreen;
    options.ResolutionWidth = Context.ResolutionWidth;
    options.ResolutionHeight = Context.ResolutionHeight;
    options.BgPicture = Context.BgPicture;
    options.WidthText = BestWidth->text();
    options.HeightText = BestHeight->text();
    return options;
}

void TForm4::ApplyOptions(const Options &options) {
    if (QRadioButton *button = AttributeButton(options.Attribute); !button->isChecked())
        button->setChecked(true);
    showsize->setChecked(options.ShowSize);
    Context.BestWidth = options.BestWidth;
    // The field's change handler moves the up-down.
    if (BestWidth->text() != options.WidthText)
        BestWidth->setText(options.WidthText);
    Context.BestHeight = options.BestHeight;
    if (BestHeight->text() != options.HeightText)
        BestHeight->setText(options.HeightText);
    Context.BestIsScreen = options.AreaIsScreen;
    Context.ResolutionWidth = options.ResolutionWidth;
    Context.ResolutionHeight = options.ResolutionHeight;
    Context.BgPicture = options.BgPicture;
}

void TForm4::ReadOptionsFile(const QString &path) {
    // A missing file changes nothing, and the preview stays as drawn.
    if (!FileExists(path))
        return;
    OptionLines = LoadLines(path);
    // Starting from the dialog's current state keeps every value a file leaves out. The background
    // is the exception, since ReadOptionLines clears it.
    Options options = CurrentOptions();
    OptionSectionsFound found;
    // What was read before a bad section stays, the focus on the attribute read included.
    const auto apply = [&] {
        ApplyOptions(options);
        if (found.Attribute && isVisible())
            AttributeButton(options.Attribute)->setFocus();
    };
    try {
        // A "Scan" area or resolution is read as this screen size.
        ReadOptionLines(OptionLines, options, Context.Session.ScreenSize(), &found);
    } catch (...) {
        apply();
        throw;
    }
    apply();
    // Drawn only after a full read; after a throw the preview stays as it was.
    if (found.BgPicture) {
        DrawBgPreview(options.BgPicture);
    } else {
        ShowBackdropAlone();
    }
}

void TForm4::ReadCurrentOptions() {
    // Example: with no options.ini in the settings folder, def_options.ini from the program folder
    // is read instead. If neither exists, ReadOptionsFile returns with nothing changed.
    const QString current = ProgramFile(Context.Folders.Settings, QStringLiteral("options.ini"));
    ReadOptionsFile(FileExists(current)
                        ? current
                        : ProgramFile(Context.ProgramDir, QStringLiteral("def_options.ini")));
}

void TForm4::WriteOptionsFile() {
    Options options = CurrentOptions();
    try {
        // cb1's text counts only when the attribute is "R".
        OptionLines = WriteOptionLines(options, cb1->currentText(), Context.Session.ScreenSize());
    } catch (...) {
        ApplyOptions(options); // a resolution or width committed before stays
        throw;
    }
    ApplyOptions(options);
    // Saved only after WriteOptionLines has succeeded, so a throw above leaves options.ini
    // untouched.
    SaveLines(ProgramFile(Context.Folders.Settings, QStringLiteral("options.ini")), OptionLines);
}

void TForm4::ShowBackdropAlone() {
    DrawBgPreview(QString());
}

void TForm4::DrawBgPreview(const QString &path) {
    // Loaded and drawn aside: a picture that cannot be opened or decoded shows its error
    // and leaves the preview, the background bitmap and the JPEG object as they were.
    QImage canvas;
    WorkOnCopies(
        [&](BitmapPicture &picture, JpegPicture &jpeg) {
            // Reset first, so a path that loads nothing leaves an empty picture rather than the
            // previous one.
            picture = BitmapPicture();
            // Any other name has no picture: the backdrop alone.
            LoadPictureByKind(PictureKindOfPath(path), OtherKind::LoadsNothing, path, picture,
                              jpeg);
            const QSize box(PreviewWidth, PreviewHeight);
            // The same fit layout sizes the picture for decoding and places it on the canvas.
            const PictureLayout layout = PictureLayout::FitInto(box);
            if (const auto target =
                    PictureArea(box, layout, QSize(picture.Width(), picture.Height())))
                picture.ImageAtLeast(target->size()); // decoded now, so its errors come first

            BitmapPicture backdrop;
            // The backdrop file is read anew on every call.
            backdrop.LoadFromFile(ProgramFile(Context.ProgramDir, QStringLiteral("pics/fon2.bmp")));
            canvas = Compose(Background::Picture(backdrop.Image()), layout, picture);
        },
        BgImage, Context.Jpeg);
    Image1->SetCanvas(canvas);
}

void TForm4::FormCreate() {
    ReadCurrentOptions();
}

void TForm4::sp1Click() {
    // If writing throws, hide() is skipped and the dialog stays open, holding what was committed.
    WriteOptionsFile();
    hide();
}

void TForm4::sp2Click() {
    // Shows the defaults without saving them; they reach options.ini only through "Принять".
    ReadOptionsFile(ProgramFile(Context.ProgramDir, QStringLiteral("def_options.ini")));
}

void TForm4::sp3Click() {
    // Rereads the saved file, overwriting what the dialog shows with the saved values before it
    // hides.
    ReadCurrentOptions();
    hide();
}

void TForm4::BestWidthEnter() {
    // Entering either working-area field selects "Лучший вид".
    b5->setChecked(true);
}

void TForm4::UpDown1MouseDown() {
    if (!b5->isChecked())
        b5->setChecked(true);
}

void TForm4::cb1Change() {
    // Picking a resolution selects "От разрешения".
    b2->setChecked(true);
}

void TForm4::BestWidthChange() {
    // Every text change, typed or set by ApplyOptions, moves the up-down to that number.
    UpDown1->SetPosition(StrToInt(BestWidth->text()));
}

void TForm4::BestHeightChange() {
    UpDown2->SetPosition(StrToInt(BestHeight->text()));
}

void TForm4::SpeedButton1Click() {
    const QString chosen = RunFileDialog(this, OpenPic1);
    if (!chosen.isEmpty()) {
        OpenPic1.CurrentName = chosen; // the dialog remembers it, whatever follows
        // A picture that cannot be drawn ends the command here: the previous background
        // stays, and "Принять" cannot store a picture that fails at every start.
        if (FileExists(chosen))
            DrawBgPreview(chosen);
    }
    // This line is reached also with an empty result or a missing file. BgPicture then takes the
    // name the dialog last held.
    Context.BgPicture = OpenPic1.CurrentName;
}
