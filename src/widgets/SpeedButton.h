#pragma once

#include <QToolButton>

class QFrame;

// A push button that can stay down. Buttons of one group raise each other; pressing
// the one that is down raises it, so all may be up.
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(const QString &caption, QWidget *parent = nullptr);

    void SetGroupIndex(int group);
    bool Down() const { return isChecked(); }
    void SetDown(bool down);
    void SetFlat(bool flat) { setAutoRaise(flat); }

private:
    int Group = 0;
    void RaiseOthers();
};

// A sunken frame, as the program's buttons and boxes sit in.
QFrame *SunkenBevel(QWidget *parent, const QRect &rect);
// A speed button inside a sunken frame of `rect`; the frame is handed back when asked for.
SpeedButton *FramedSpeedButton(QWidget *parent, const QString &caption, const QRect &rect,
                               bool flat, QFrame **bevel = nullptr);
