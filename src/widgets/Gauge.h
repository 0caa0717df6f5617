#pragma once

#include <QWidget>

// A horizontal progress bar with the percentage in its middle.
class Gauge : public QWidget {
    Q_OBJECT
public:
    explicit Gauge(QWidget *parent = nullptr);

    int MinValue() const { return Min; }
    int MaxValue() const { return Max; }
    int Progress() const { return Value; }
    // floor((progress - min) * 100 / (max - min)), 0 when max equals min.
    int PercentDone() const;

    // A maximum of 0 leaves the maximum as it was; a maximum below the progress lowers it.
    void SetMaxValue(int max);
    // Clamped to the range.
    void SetProgress(int progress);
    void AddProgress(int delta) { SetProgress(Value + delta); }

    int RepaintCount() const { return Repaints; }

signals:
    // The stored progress changed (after clamping).
    void ProgressChanged(int progress);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int Min = 0;
    int Max = 100;
    int Value = 0;
    int ShownPercent = 0;
    int Repaints = 0;
    void RepaintIfPercentChanged();
};
