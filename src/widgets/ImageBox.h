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
