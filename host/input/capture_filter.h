#pragma once
#include <QObject>

class KeyboardState;

// While a control capture waits, key events go to the window's keyboard state instead of the
// widgets, and mouse input goes nowhere: the dialog must not react, yet new presses must be
// seen. Installed on the application for the length of the capture.
class CaptureFilter : public QObject {
public:
    explicit CaptureFilter(KeyboardState* keyboard) : keyboard(keyboard) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardState* keyboard;  // null: the keys go nowhere
};
