/*
 * Holds a QImage canvas that callers set, load or enlarge, schedules a repaint when the canvas is
 * replaced, and emits Clicked on a left release inside the control.
 */
#include "widgets/ImageBox.h"

#include "imaging/Pictures.h"

#include <QMouseEvent>
#include <QPainter>

ImageBox::ImageBox(QWidget *parent) : QWidget(parent) {}

void ImageBox::SetCanvas(const QImage &image) {
    Picture = image;
    update();
}

void ImageBox::LoadFromFile(const QString &path) {
    // Loaded into a local object first, so a load that throws leaves Picture untouched.
    BitmapPicture bitmap;
    bitmap.LoadFromFile(path);
    SetCanvas(OpaqueOverBlack(bitmap.Image()));
}

void ImageBox::EnsureCanvas(const QColor &fill) {
    if (Picture.width() >= width() && Picture.height() >= height())
        return;
    // Each side is the larger of the canvas's and the control's, so a 100x50 canvas in an 80x60
    // control becomes 100x60, with the new strip filled.
    QImage bigger(size().expandedTo(Picture.size()), QImage::Format_RGB32);
    bigger.fill(fill);
    QPainter painter(&bigger);
    painter.drawImage(0, 0, Picture);
    painter.end();
    Picture = bigger;
}

void ImageBox::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.drawImage(0, 0, Picture);
}

void ImageBox::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QWidget::mouseReleaseEvent(event);
}
