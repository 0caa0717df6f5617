#pragma once

#include <QTimer>
#include <QWidget>

// The "searching" animation: a magnifier sweeping over a row of computers, 8 frames,
// repeated while active.
class SearchAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr int FrameCount = 8;
    explicit SearchAnimation(QWidget *parent = nullptr);

    void SetActive(bool active);
    bool IsActive() const { return Timer.isActive(); }
    int Frame() const { return CurrentFrame; }

    QSize sizeHint() const override { return QSize(80, 50); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer Timer;
    int CurrentFrame = 0;
};
