#include "app/memory_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/address_text.h"
#include "board/board_machine.h"
#include "board/board_regions.h"
#include "debug/debugger.h"

namespace {

constexpr int TEXT_COLUMN = MemoryView::BYTES_PER_ROW;

QString RegionText(uint32_t address) {
    const BoardRegion* r = FindBoardRegion(address);
    if (!r) return "unmapped";
    return QString("%1 + 0x%2").arg(r->name).arg(address - r->first, 0, 16);
}

}  // namespace

MemoryView::MemoryView(BoardSource source, QWidget* parent)
    : DebugToolWindow(std::move(source), "Memory", parent) {
    const QFont mono = MonoFont();
    address = new QLineEdit(this);
    address->setObjectName("address");
    address->setPlaceholderText("address or register");
    auto* up = new QPushButton("Page Up", this);
    auto* down = new QPushButton("Page Down", this);
    region = new QLabel(this);
    region->setObjectName("region");
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Go to:", this));
    top->addWidget(address);
    top->addWidget(up);
    top->addWidget(down);

    table = new QTableWidget(ROWS, BYTES_PER_ROW + 1, this);
    table->setObjectName("bytes");
    table->setFont(mono);
    QStringList columns;
    for (int i = 0; i < BYTES_PER_ROW; ++i) columns << QString("%1").arg(i, 0, 16);
    columns << "text";
    table->setHorizontalHeaderLabels(columns);
    for (int i = 0; i < BYTES_PER_ROW; ++i) table->setColumnWidth(i, 30);
    table->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(region);
    layout->addWidget(table);
    resize(820, 720);

    connect(address, &QLineEdit::returnPressed, this, [this] {
        BoardMachine* board = Board();
        uint32_t a;
        if (ParseAddress(address->text(), board ? &board->cpu : nullptr, a)) ShowAddress(a);
    });
    connect(up, &QPushButton::clicked, this, [this] { ShowAddress(first - ROWS * BYTES_PER_ROW); });
    connect(down, &QPushButton::clicked, this, [this] { ShowAddress(first + ROWS * BYTES_PER_ROW); });
    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling) ByteEdited(item->row(), item->column());
    });
}

void MemoryView::ShowAddress(uint32_t a) {
    first = a & ~uint32_t(BYTES_PER_ROW - 1);
    if (BoardMachine* board = Board()) Fill(*board);
}

void MemoryView::Update(BoardMachine* board) {
    if (!board) {
        // Nothing of a board unloaded stays on show.
        region->setText("No romset running");
        table->clearContents();
        shownBoard = nullptr;
        return;
    }
    // A held board stands still: an edit in progress is not written over.
    Debugger& d = *board->Debug();
    if (d.Stopped() && board == shownBoard && d.StopCount() == shownStops) return;
    Fill(*board);
}

void MemoryView::Fill(BoardMachine& board) {
    Debugger& d = *board.Debug();
    const bool editable = d.Stopped();
    shownBoard = &board;
    shownStops = editable ? d.StopCount() : ~0ull;
    filling = true;
    region->setText(RegionText(first));
    QStringList rows;
    for (int row = 0; row < ROWS; ++row) {
        const uint32_t base = first + uint32_t(row * BYTES_PER_ROW);
        rows << QString("%1").arg(base, 8, 16, QChar('0'));
        QString text;
        for (int i = 0; i < BYTES_PER_ROW; ++i) {
            const uint8_t byte = d.Peek8(base + uint32_t(i));
            QTableWidgetItem* item = Cell(QString("%1").arg(byte, 2, 16, QChar('0')), editable);
            item->setToolTip(RegionText(base + uint32_t(i)));
            table->setItem(row, i, item);
            text += byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar('.');
        }
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        table->setItem(row, TEXT_COLUMN, item);
    }
    table->setVerticalHeaderLabels(rows);
    filling = false;
}

void MemoryView::ByteEdited(int row, int column) {
    BoardMachine* board = Board();
    if (!board || column >= BYTES_PER_ROW || !board->Debug()->Stopped()) return;
    uint32_t value;
    if (ParseAddress(table->item(row, column)->text(), nullptr, value) && value <= 0xFF)
        board->Debug()->Poke8(first + uint32_t(row * BYTES_PER_ROW + column), uint8_t(value));
    Fill(*board);
}
