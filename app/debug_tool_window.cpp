/*
 * Gives the tool windows their common life: a timer that runs only while the window is shown asks
 * the source for the board anew on each tick and hands it to the derived class's Update.
 */
#include "app/debug_tool_window.h"

#include <QTableWidgetItem>

namespace {
constexpr int REFRESH_MS = 100;
}

DebugToolWindow::DebugToolWindow(BoardSource boards, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window), source(std::move(boards)) {
    setWindowTitle(title);
    ticks.setInterval(REFRESH_MS);
    // The timer is only wired up here and started in showEvent, since Update is pure virtual and
    // cannot be reached from this constructor.
    connect(&ticks, &QTimer::timeout, this, [this] { Refresh(); });
}

void DebugToolWindow::Refresh() { Update(Board()); }

void DebugToolWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Fills the window now; the first tick comes only after a full interval.
    Refresh();
    ticks.start();
}

void DebugToolWindow::hideEvent(QHideEvent* event) {
    ticks.stop();
    QWidget::hideEvent(event);
}

QFont DebugToolWindow::MonoFont() {
    QFont mono("monospace");
    mono.setStyleHint(QFont::TypeWriter);
    return mono;
}

// The flags replace the item's defaults, which would allow editing. The caller owns the item until
// it puts it in a table.
QTableWidgetItem* DebugToolWindow::Cell(const QString& text, bool editable) {
    auto* item = new QTableWidgetItem(text);
    Qt::ItemFlags itemFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable) itemFlags |= Qt::ItemIsEditable;
    item->setFlags(itemFlags);
    return item;
}
