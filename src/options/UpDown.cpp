/*
 * Two focusless, auto-repeating tool buttons fill the widget's top and bottom halves and step a
 * position kept within the range, writing each new value into the associated field. The widget
 * filters its own buttons' events to emit MouseDown on a press, before the click steps. It also
 * filters the field's key presses so that Up and Down step the same way and go no further.
 */
#include "options/UpDown.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace {
// No focus, so keyboard focus stays in the field and its Up and Down keys keep working;
// auto-repeat steps again and again while the arrow is held.
QToolButton *ArrowButton(QWidget *parent, Qt::ArrowType arrow) {
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

UpDown::UpDown(QWidget *parent) : QWidget(parent) {
    Up = ArrowButton(this, Qt::UpArrow);
    Down = ArrowButton(this, Qt::DownArrow);
    Up->installEventFilter(this);
    Down->installEventFilter(this);
    connect(Up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(Down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDown::SetRange(int minimum, int maximum) {
    Minimum = minimum;
    // A maximum below the minimum collapses to it, so SetRange(5, 3) gives the range 5..5.
    Maximum = std::max(minimum, maximum);
    Current = std::clamp(Current, Minimum, Maximum);
}

// The filter moves from the old field to the new one, so a field given up earlier stops stepping
// on its keys.
void UpDown::SetAssociate(QLineEdit *edit) {
    if (Associate)
        Associate->removeEventFilter(this);
    Associate = edit;
    if (Associate)
        Associate->installEventFilter(this);
}

void UpDown::SetPosition(int position) {
    Current = std::clamp(position, Minimum, Maximum);
}

void UpDown::Step(int delta) {
    // Widened to 64 bits so that a step from the int limit cannot overflow before the clamp.
    Current = int(std::clamp<qint64>(qint64(Current) + delta, Minimum, Maximum));
    if (Associate)
        Associate->setText(QString::number(Current));
}

bool UpDown::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == Up || watched == Down) && event->type() == QEvent::MouseButtonPress)
        emit MouseDown();
    if (watched == Associate && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent *) {
    // An odd height favours the lower arrow: a height of 21 gives Up 10 pixels and Down 11.
    const int half = height() / 2;
    Up->setGeometry(0, 0, width(), half);
    Down->setGeometry(0, half, width(), height() - half);
}
