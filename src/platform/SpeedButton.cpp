/*
 * Makes tool buttons that act as radio groups among direct siblings. A nonzero group index makes a
 * button checkable, and checking one unchecks every other checked sibling with the same index.
 */
#include "SpeedButton.h"

SpeedButton::SpeedButton(const QString &caption, QWidget *parent) : QToolButton(parent) {
    setText(caption);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::toggled, this, [this](bool down) {
        // Only a press down raises the others; the buttons raised emit toggled with false, so the
        // loop does not recurse.
        if (down)
            RaiseOthers();
    });
}

void SpeedButton::SetGroupIndex(int group) {
    Group = group;
    // Group 0 means no group: the button stays a plain push button and RaiseOthers does nothing.
    setCheckable(group != 0);
}

void SpeedButton::SetDown(bool down) { setChecked(down); }

void SpeedButton::RaiseOthers() {
    if (!parentWidget() || Group == 0)
        return;
    for (SpeedButton *other : parentWidget()->findChildren<SpeedButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (other != this && other->Group == Group && other->isChecked())
            other->setChecked(false);
}
