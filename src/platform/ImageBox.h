#pragma once

#include <QImage>
#include <QWidget>

// A picture control: it shows its canvas unscaled from its top-left corner, clipped to
// its size, and reports clicks while enabled.
class ImageBox : public QWidget {
    Q_OBJECT
public:
    explicit ImageBox(QWidget *parent = nullptr);

    QImage &Canvas() { return Picture; }
    const QImage &Canvas() const { return Picture; }
    void SetCanvas(const QImage &image);
    // Loads a BMP file as the canvas; throws the loader's errors and keeps the old canvas then.
    void LoadFromFile(const QString &path);
    // Makes sure the canvas has at least the control's size, keeping what it shows.
    void EnsureCanvas(const QColor &fill);

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage Picture;
};

// A font given as its family and character height in pixels, leading included.
// "MS Sans Serif" and "Small Fonts" exist only on Windows; elsewhere a sans-serif font
// with Cyrillic glyphs of the same height.
QFont WindowsFont(const QString &family, int characterHeight);

// The small narrow font of short lines in small labels. Elsewhere than on Windows it is
// the condensed cut of the sans-serif stand-in, which is much narrower than its regular one.
QFont NarrowFont(int characterHeight);
// `font` at the largest pixel size, up to its own, at which `text` takes at most `width`
// pixels; never below 6 pixels.
QFont FontFitting(QFont font, const QString &text, int width);
