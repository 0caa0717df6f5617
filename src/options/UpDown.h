#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// Up and down arrows beside an edit field. The arrows step a position within a range,
// without wrapping, and write it into the field; whoever owns the field moves the
// position back from its text. Up and Down keys in the field act as the arrows.
class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(QWidget *parent = nullptr);

    void SetRange(int minimum, int maximum);
    void SetAssociate(QLineEdit *edit);
    int Position() const { return Current; }
    // Clamped into the range; the field keeps its text.
    void SetPosition(int position);

    QToolButton *UpButton() const { return Up; }
    QToolButton *DownButton() const { return Down; }

signals:
    // A mouse button went down on either arrow, before the step.
    void MouseDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Step(int delta);

    QToolButton *Up = nullptr;
    QToolButton *Down = nullptr;
    QLineEdit *Associate = nullptr;
    int Minimum = 0;
    int Maximum = 100;
    int Current = 0;
};
