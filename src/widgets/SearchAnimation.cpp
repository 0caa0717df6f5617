/*
 * A 110 ms timer steps the frame modulo FrameCount and schedules a repaint; paintEvent draws three
 * screens and a magnifier placed according to the current frame.
 */
#include "widgets/SearchAnimation.h"

#include <QPainter>
#include <QtMath>

SearchAnimation::SearchAnimation(QWidget *parent) : QWidget(parent) {
    Timer.setInterval(110);
    connect(&Timer, &QTimer::timeout, this, [this] {
        CurrentFrame = (CurrentFrame + 1) % FrameCount;
        update();
    });
}

void SearchAnimation::SetActive(bool active) {
    if (active) {
        // Activating restarts at frame 0; deactivating keeps the last frame on screen.
        CurrentFrame = 0;
        Timer.start();
    } else {
        Timer.stop();
    }
    update();
}

void SearchAnimation::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    // Three small screens on a desk.
    for (int i = 0; i < 3; ++i) {
        // The width less 12 pixels of margin is split into three slots, each screen 6 pixels
        // narrower than its slot; at a width of 80, a slot is about 22.7 pixels.
        const QRectF screen(6 + i * (w - 12) / 3.0, h * 0.45, (w - 12) / 3.0 - 6, h * 0.32);
        painter.setPen(QPen(QColor(40, 40, 40), 1));
        painter.setBrush(QColor(200, 200, 190));
        painter.drawRect(screen);
        painter.setBrush(QColor(0, 96, 128));
        painter.drawRect(screen.adjusted(3, 3, -3, -3));
        painter.setBrush(QColor(120, 120, 110));
        painter.drawRect(QRectF(screen.center().x() - 4, screen.bottom(), 8, 3));
    }
    // The magnifier swings from left to right and back in eight steps.
    const double phase = CurrentFrame / double(FrameCount) * 2 * M_PI;
    // Frame 0 puts the lens 14 pixels from the left edge and frame 4 puts it 14 pixels from the
    // right, with a 4-pixel bob.
    const QPointF lens(w / 2.0 - std::cos(phase) * (w / 2.0 - 14), h * 0.38 + std::sin(phase) * 4);
    const double radius = qMin(w, h) * 0.2;
    painter.setPen(QPen(QColor(120, 70, 20), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(lens + QPointF(radius * 0.7, radius * 0.7),
                     lens + QPointF(radius * 1.6, radius * 1.6));
    painter.setPen(QPen(QColor(30, 30, 30), 2));
    painter.setBrush(QColor(180, 230, 255, 140));
    painter.drawEllipse(lens, radius, radius);
}
