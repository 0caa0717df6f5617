/*
 * Counts nested locks in a dynamic property on the widget itself, so separate lock objects on one
 * widget share a single depth.
 */
#include "widgets/RepaintLock.h"

#include <QVariant>
#include <QWidget>

namespace {
const char *const Depth = "pictoraRepaintLocks";
}

RepaintLock::RepaintLock(QWidget *widget) : Widget(widget) {
    // A missing property reads as 0, so the first lock is the one that turns updates off.
    const int depth = Widget->property(Depth).toInt();
    if (depth == 0)
        Widget->setUpdatesEnabled(false);
    Widget->setProperty(Depth, depth + 1);
}

RepaintLock::~RepaintLock() {
    const int depth = Widget->property(Depth).toInt() - 1;
    Widget->setProperty(Depth, depth);
    if (depth == 0)
        Widget->setUpdatesEnabled(true);
}
