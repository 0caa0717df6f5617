/*
 * Checkable tool buttons that, when toggled down, uncheck their siblings of the same group, plus
 * helpers that place a button inside a sunken frame.
 */
#include "widgets/SpeedButton.h"

#include <QFrame>

SpeedButton::SpeedButton(const QString &caption, QWidget *parent) : QToolButton(parent) {
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::toggled, this, [this](bool down) {
        if (down)
            RaiseOthers();
    });
}

void SpeedButton::SetGroupIndex(int group) {
    Group = group;
    // Group 0 makes a plain push button, which SetDown cannot hold down.
    setCheckable(group != 0);
}

void SpeedButton::SetDown(bool down) {
    setChecked(down);
}

void SpeedButton::RaiseOthers() {
    if (!parentWidget() || Group == 0)
        return;
    // Only direct children of the same parent form a group.
    for (SpeedButton *other :
         parentWidget()->findChildren<SpeedButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (other != this && other->Group == Group && other->isChecked())
            other->setChecked(false);
}

QFrame *SunkenBevel(QWidget *parent, const QRect &rect) {
    auto *frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setGeometry(rect);
    return frame;
}

SpeedButton *FramedSpeedButton(QWidget *parent, const QString &caption, const QRect &rect,
                               bool flat, QFrame **bevel) {
    QFrame *frame = SunkenBevel(parent, rect);
    if (bevel)
        *bevel = frame;
    auto *button = new SpeedButton(caption, parent);
    // Inset 2 pixels on each side; the frame, created first, stays beneath the button.
    button->setGeometry(rect.adjusted(2, 2, -2, -2));
    button->SetFlat(flat);
    return button;
}
