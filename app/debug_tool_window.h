#pragma once
#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

class BoardMachine;
class QTableWidgetItem;

// The running board, or null while none runs.
using BoardSource = std::function<BoardMachine*()>;

// A window of the Tools menu. While it is open it shows the running board as it stands, brought
// up to date ten times a second: live while the board runs, still while the debugger holds it.
class DebugToolWindow : public QWidget {
public:
    DebugToolWindow(BoardSource source, const QString& title, QWidget* parent);
    // Up to date at once.
    void Refresh();

protected:
    BoardMachine* Board() const { return source ? source() : nullptr; }
    // The fixed-width font of addresses, code and bytes.
    static QFont MonoFont();
    // A table cell that can be selected, and edited when `editable`.
    static QTableWidgetItem* Cell(const QString& text, bool editable = false);
    // Shows the board; null while none runs.
    virtual void Update(BoardMachine* board) = 0;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BoardSource source;
    QTimer ticks;
};
