/*
 * Keeps a progress value clamped between a minimum and a maximum and draws it as a lime bar with
 * its percentage. The setters clamp first, then repaint only when the whole percent shown changes,
 * then signal.
 */
#include "widgets/Gauge.h"

#include <QPainter>

Gauge::Gauge(QWidget *parent) : QWidget(parent) {}

int Gauge::PercentDone() const {
    if (Max == Min)
        return 0;
    // 64-bit arithmetic keeps (Value - Min) * 100 from overflowing int; for example, Value 50 with
    // Max 200 gives 5000 / 200 = 25.
    return int((qint64(Value) - Min) * 100 / (qint64(Max) - Min));
}

void Gauge::SetMaxValue(int max) {
    if (max == 0 || max == Max)
        return;
    // Max never drops below Min, so the qBound in SetProgress always gets a valid range.
    Max = qMax(max, Min);
    const bool lowered = Value > Max;
    if (lowered)
        Value = Max;
    RepaintIfPercentChanged();
    if (lowered)
        emit ProgressChanged(Value);
}

void Gauge::SetProgress(int progress) {
    const int clamped = qBound(Min, progress, Max);
    if (clamped == Value)
        return;
    Value = clamped;
    RepaintIfPercentChanged();
    emit ProgressChanged(Value);
}

void Gauge::RepaintIfPercentChanged() {
    const int percent = PercentDone();
    if (percent == ShownPercent)
        return;
    ShownPercent = percent;
    // Counted even while the gauge is hidden, so RepaintCount reports percent changes rather than
    // actual paints.
    ++Repaints;
    if (isVisible())
        repaint();
}

void Gauge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), Qt::black);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // An inner width of 198 at 50% fills 99 pixels.
    const int filled = inner.width() * PercentDone() / 100;
    const QRect bar(inner.left(), inner.top(), filled, inner.height());
    painter.fillRect(bar, QColor(0, 255, 0));
    painter.setPen(Qt::black);
    painter.drawRect(frame);
    const QString text = QStringLiteral("%1%").arg(PercentDone());
    // The text is drawn twice so it reads on the bar and on the background alike.
    painter.setClipRect(bar);
    painter.setPen(Qt::black);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(inner.adjusted(filled, 0, 0, 0));
    painter.setPen(QColor(0, 255, 0));
    painter.drawText(inner, Qt::AlignCenter, text);
}
