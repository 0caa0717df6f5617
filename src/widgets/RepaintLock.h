#pragma once

class QWidget;

// Suspends a widget's repainting for the lock's lifetime. Locks nest: repainting
// resumes only when the last one ends, so a short command run inside a long batch does
// not turn it back on halfway.
class RepaintLock {
public:
    explicit RepaintLock(QWidget *widget);
    ~RepaintLock();
    RepaintLock(const RepaintLock &) = delete;
    RepaintLock &operator=(const RepaintLock &) = delete;

private:
    QWidget *Widget;
};
