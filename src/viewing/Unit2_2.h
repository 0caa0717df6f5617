#pragma once

#include <QImage>
#include <QWidget>

class DesktopSession;
class ImageBox;

// The borderless full-size viewer: one picture control covering the window; a click on
// it hides the window, and while shown the window keeps the focus.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    // The session tells where the primary monitor is.
    explicit TForm2(const DesktopSession &session);
    ~TForm2() override;

    ImageBox *Image1 = nullptr;

    // Covers the primary monitor with `canvas`, drawn in its device pixels, and shows the
    // window, not modal.
    void ShowFullScreen(const QImage &canvas);

    void FormCreate();
    void FormDeactivate();
    void Image1Click();

protected:
    void changeEvent(QEvent *event) override;

private:
    const DesktopSession &Session;
};

extern TForm2 *Form2;
