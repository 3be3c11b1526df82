#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

// The console lines of the run in a window of their own: the Linux form of the console window
// that opened on the first error line. Every line still goes to standard error as well.
class LogWindow : public QWidget {
public:
    explicit LogWindow(QWidget* parent);
    void AddLine(const QString& line);
    QStringList Lines() const;
    // Shown without taking the focus from the main window (its keys are the game's).
    void ShowQuietly();

private:
    QPlainTextEdit* text;
};
