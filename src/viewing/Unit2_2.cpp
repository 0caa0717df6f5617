#include "viewing/Unit2_2.h"

#include "desktop/DesktopSession.h"
#include "desktop/Screen.h"
#include "imaging/CursorFile.h"
#include "platform/Errors.h"
#include "widgets/ImageBox.h"

#include <QAction>
#include <QEvent>

TForm2 *Form2 = nullptr;

TForm2::TForm2(const DesktopSession &session) : Session(session) {
    Form2 = this;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    Image1 = new ImageBox(this);
    Image1->move(0, 0);
    connect(Image1, &ImageBox::Clicked, this, GuardedSlot(this, &TForm2::Image1Click));
    // Esc closes the full-size view as a click does.
    auto *close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WindowShortcut);
    addAction(close);
    connect(close, &QAction::triggered, this, GuardedSlot(this, &TForm2::Image1Click));
    Guarded([this] { FormCreate(); });
}

TForm2::~TForm2() {
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::FormCreate() {
    if (const auto cursor = ScreenCursor(2))
        Image1->setCursor(*cursor);
}

void TForm2::ShowFullScreen(const QImage &canvas) {
    // The canvas holds the primary monitor's device pixels; the window covers that monitor
    // where it lies, and the canvas is shown one device pixel per pixel.
    const qreal ratio = PrimaryPixelRatio();
    const QRect screen = Session.PrimaryScreenArea();
    const QSize size(qRound(canvas.width() / ratio), qRound(canvas.height() / ratio));
    setGeometry(QRect(screen.topLeft(), size));
    Image1->setGeometry(QRect(QPoint(0, 0), size));
    QImage shown = canvas;
    shown.setDevicePixelRatio(ratio);
    Image1->SetCanvas(shown);
    show();
    raise();
    activateWindow();
}

void TForm2::Image1Click() {
    hide();
}

void TForm2::FormDeactivate() {
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void TForm2::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        // Asking for the activation back from inside its loss is ignored by some window
        // systems; ask once the loss is complete.
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { FormDeactivate(); }); }, Qt::QueuedConnection);
    }
}
