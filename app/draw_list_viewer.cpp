/*
 * Shows the board's lastDrawList as a list of record summaries, a table of the chosen record's
 * fields and a picture of frame memory. Showing and hiding the window switches keepDrawList on the
 * board. With a board present, Update refills the summaries when the board, the record count or
 * the first index has changed, and then calls ShowRecord, which rebuilds the fields and the
 * picture. Choosing another row calls ShowRecord directly.
 */
#include "app/draw_list_viewer.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <cstring>

#include "board/board_machine.h"
#include "debug/draw_record_fields.h"
#include "video/video_controller.h"

DrawListViewer::DrawListViewer(BoardSource source, QWidget* parent)
    : DebugToolWindow(std::move(source), "Drawing List", parent) {
    records = new QListWidget(this);
    records->setObjectName("records");
    fields = new QTableWidget(0, 2, this);
    fields->setObjectName("fields");
    fields->setHorizontalHeaderLabels({"field", "value"});
    fields->verticalHeader()->hide();
    fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fields->horizontalHeader()->setStretchLastSection(true);
    picture = new QLabel(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(picture);
    auto* side = new QSplitter(Qt::Vertical, this);
    side->addWidget(records);
    side->addWidget(fields);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(side, 2);
    layout->addWidget(scroll, 3);
    resize(1100, 640);
    connect(records, &QListWidget::currentRowChanged, this, [this](int row) { ShowRecord(Board(), row); });
}

void DrawListViewer::KeepLists(bool keep) {
    if (BoardMachine* board = Board()) board->video.keepDrawList = keep;
}

void DrawListViewer::showEvent(QShowEvent* event) {
    KeepLists(true);
    DebugToolWindow::showEvent(event);
}

void DrawListViewer::hideEvent(QHideEvent* event) {
    KeepLists(false);
    DebugToolWindow::hideEvent(event);
}

void DrawListViewer::Update(BoardMachine* board) {
    if (!board) {
        records->clear();
        // Forgetting the board forces a refill when one is back, even if its list has the same
        // count and first index as the old one.
        shownBoard = nullptr;
        return;
    }
    board->video.keepDrawList = true;  // also for a romset loaded while the window is open
    const DrawListCopy& list = board->video.lastDrawList;
    // A new list (the one copied at the last drawn frame): the record chosen stays chosen.
    if (board != shownBoard || list.records.size() != shownCount || list.firstIndex != shownFirst) {
        const int chosen = records->currentRow();
        // Clearing the list and setting the row would each emit currentRowChanged and run
        // ShowRecord on a half-filled list. The single call at the end of Update does that work
        // instead.
        records->blockSignals(true);
        records->clear();
        for (size_t i = 0; i < list.records.size(); ++i) {
            // The records lie in a ring, so firstIndex plus i can pass its end; the mask wraps it.
            // A first index equal to the mask is followed by index 0.
            const uint32_t index = (list.firstIndex + uint32_t(i)) & RING_INDEX_MASK;
            records->addItem(QString("%1: %2").arg(index, 4).arg(
                QString::fromStdString(DrawRecordSummary(list.records[i]))));
        }
        // The choice is kept by position, not by content: row 7 stays chosen in a list of 8 or
        // more records, and a shorter list leaves no row chosen.
        records->setCurrentRow(chosen < records->count() ? chosen : -1);
        records->blockSignals(false);
        shownBoard = board;
        shownCount = list.records.size();
        shownFirst = list.firstIndex;
    }
    ShowRecord(board, records->currentRow());
}

void DrawListViewer::ShowRecord(BoardMachine* board, int row) {
    outline = QRect();
    fields->setRowCount(0);
    // The outline and the fields are emptied before this check, so an early return leaves no old
    // record's details behind.
    if (!board || !board->memory.frameMemory) return;
    const DrawListCopy& list = board->video.lastDrawList;
    const bool chosen = row >= 0 && size_t(row) < list.records.size();
    if (chosen) {
        const DrawCommand& record = list.records[size_t(row)];
        const std::vector<RecordField> described = DescribeDrawRecord(record);
        fields->setRowCount(int(described.size()));
        for (size_t i = 0; i < described.size(); ++i) {
            fields->setItem(int(i), 0, new QTableWidgetItem(QString::fromStdString(described[i].name)));
            fields->setItem(int(i), 1, new QTableWidgetItem(QString::fromStdString(described[i].value)));
        }
        const uint16_t flags = record.Word(DrawCommand::FLAGS);
        // The corners are inclusive: Left 10 and Right 19 give a rectangle 10 pixels wide, and
        // Right equal to Left gives one pixel. Reversed corners, or a record with CMD_END set, get
        // no outline.
        if ((flags & CMD_DRAW) && !(flags & CMD_END) && record.Right() >= record.Left() &&
            record.Bottom() >= record.Top())
            outline = QRect(QPoint(int(record.Left()), int(record.Top())),
                            QPoint(int(record.Right()), int(record.Bottom())));
    }
    // The framebuffer the list drew into: 512 pixels a row.
    const uint32_t offset =
        std::min<uint32_t>(list.framebufferOffset, FRAME_MEMORY_SIZE - PICTURE_SIDE * PICTURE_SIDE * 2);
    // The first QImage only wraps the board's memory; the conversion makes a copy, so the outline
    // is painted on the copy and not into frame memory. The limit on offset keeps all 512 x 512 x
    // 2 = 524288 bytes inside that memory.
    framebuffer = QImage(board->memory.frameMemory.get() + offset, PICTURE_SIDE, PICTURE_SIDE,
                         PICTURE_SIDE * 2, QImage::Format_RGB16)
                      .convertToFormat(QImage::Format_RGB32);
    if (!outline.isNull()) {
        QPainter painter(&framebuffer);
        painter.setPen(QPen(QColor(255, 0, 255), 1));
        painter.setBrush(Qt::NoBrush);
        // With a pen one pixel wide, drawRect covers one pixel more than the rectangle's width and
        // height. A 10 pixel wide outline is therefore passed as 9, so that its right edge falls
        // on the record's last column.
        painter.drawRect(outline.intersected(framebuffer.rect()).adjusted(0, 0, -1, -1));
    }
    picture->setPixmap(QPixmap::fromImage(framebuffer));
    picture->adjustSize();
}
