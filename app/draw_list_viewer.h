#pragma once
#include <QImage>
#include <QRect>

#include "app/debug_tool_window.h"

class QLabel;
class QListWidget;
class QTableWidget;

// The drawing list of the last frame drawn: its records in ring order, the chosen record's
// fields decoded, and the framebuffer the list drew into with the record's rectangle
// outlined. While it is open the board keeps a copy of each frame's list.
class DrawListViewer : public DebugToolWindow {
public:
    // The framebuffer area shown: 512 pixels a row, as many rows.
    static constexpr int PICTURE_SIDE = 512;
    DrawListViewer(BoardSource source, QWidget* parent);
    QListWidget* Records() const { return records; }
    QTableWidget* Fields() const { return fields; }
    // The chosen record's rectangle on the picture (empty when none is outlined).
    QRect Outline() const { return outline; }

protected:
    void Update(BoardMachine* board) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QListWidget* records;
    QTableWidget* fields;
    QLabel* picture;
    QImage framebuffer;
    QRect outline;
    const BoardMachine* shownBoard = nullptr;
    size_t shownCount = 0;
    uint32_t shownFirst = ~0u;

    void ShowRecord(BoardMachine* board, int row);
    void KeepLists(bool keep);
};
