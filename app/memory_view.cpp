/*
 * Shows a page of the board's memory in editable hex, with a search of main RAM and a watch list
 * below it. Memory is read through the debugger of the board in use at that moment. Update and
 * ShowAddress lead to Fill, which rebuilds the page from first and refreshes the watches; an
 * edited cell goes through ByteEdited to Poke8 and back to Fill. The filling flag tells Fill's own
 * cell changes from the user's, and shownBoard with shownStops lets Update leave the page of a
 * held board alone.
 */
#include "app/memory_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/address_text.h"
#include "board/board_machine.h"
#include "board/board_regions.h"
#include "debug/debugger.h"
#include "debug/machine_debugger.h"

namespace {

// The text column follows the byte columns, so a column below BYTES_PER_ROW is also the byte's
// offset in its row.
constexpr int TEXT_COLUMN = MemoryView::BYTES_PER_ROW;

// The searches of the Search row.
enum SearchKind { NEW_SEARCH, EQUAL, CHANGED, UNCHANGED };
// Addresses of the results listed; the count says how many there are in all.
constexpr size_t LISTED_RESULTS = 256;

// The data of each entry is the width in bytes, which the callers read with currentData().
QComboBox* WidthChoice(const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItem("8-bit", 1);
    box->addItem("16-bit", 2);
    box->addItem("32-bit", 4);
    return box;
}

uint32_t ValueOf(const Debugger& d, uint32_t address, int width) {
    uint32_t v = 0;
    // The lowest address gives the lowest byte: bytes 78 56 34 12 read with width 4 give
    // 0x12345678.
    for (int i = 0; i < width; ++i) v |= uint32_t(d.Peek8(address + uint32_t(i))) << (8 * i);
    return v;
}

QString RegionText(uint32_t address) {
    const BoardRegion* r = FindBoardRegion(address);
    if (!r) return "unmapped";
    // The offset is counted from the region's start: in a region that begins at 0x02000000,
    // address 0x02000010 is shown as its name + 0x10.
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
    auto* tools = new QHBoxLayout;
    auto* searchBox = new QGroupBox("Search main RAM", this);
    searchBox->setLayout(MakeSearch());
    auto* watchBox = new QGroupBox("Watch", this);
    watchBox->setLayout(MakeWatchList());
    tools->addWidget(searchBox);
    tools->addWidget(watchBox);
    layout->addLayout(tools);
    resize(820, 900);

    connect(address, &QLineEdit::returnPressed, this, [this] {
        BoardMachine* board = Board();
        uint32_t a;
        // Without a board there are no registers to look up, so null is passed for the processor.
        // Text that does not parse leaves the page where it is.
        if (ParseAddress(address->text(), board ? &board->cpu : nullptr, a)) ShowAddress(a);
    });
    // A page is 32 * 16 = 512 bytes. The arithmetic is unsigned and wraps, so a page up from 0
    // leads to 0xFFFFFE00.
    connect(up, &QPushButton::clicked, this, [this] { ShowAddress(first - ROWS * BYTES_PER_ROW); });
    connect(down, &QPushButton::clicked, this, [this] { ShowAddress(first + ROWS * BYTES_PER_ROW); });
    // The signal also comes for cells the program sets. Without the check on filling, Fill would
    // set off ByteEdited, which calls Fill again.
    connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling) ByteEdited(item->row(), item->column());
    });
}

QLayout* MemoryView::MakeSearch() {
    searchValue = new QLineEdit(this);
    searchValue->setObjectName("searchValue");
    searchValue->setPlaceholderText("value (hex)");
    searchWidth = WidthChoice("searchWidth", this);
    searchCount = new QLabel("No search", this);
    searchCount->setObjectName("searchCount");
    searchResults = new QListWidget(this);
    searchResults->setObjectName("searchResults");
    searchResults->setFont(MonoFont());
    auto* grid = new QGridLayout;
    grid->addWidget(searchValue, 0, 0);
    grid->addWidget(searchWidth, 0, 1);
    // The order must match SearchKind, because the index of a button is passed to Search as the
    // kind.
    const std::pair<const char*, const char*> buttons[] = {{"New Search", "newSearch"},
                                                           {"Equal", "searchEqual"},
                                                           {"Changed", "searchChanged"},
                                                           {"Unchanged", "searchUnchanged"}};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(buttons[i].first, this);
        button->setObjectName(buttons[i].second);
        // The buttons fill two rows of two below the value: index 3 goes to row 2, column 1.
        grid->addWidget(button, 1 + i / 2, i % 2);
        connect(button, &QPushButton::clicked, this, [this, i] { Search(i); });
    }
    grid->addWidget(searchCount, 3, 0, 1, 2);
    grid->addWidget(searchResults, 4, 0, 1, 2);
    connect(searchResults, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ShowAddress(item->data(Qt::UserRole).toUInt()); });
    return grid;
}

QLayout* MemoryView::MakeWatchList() {
    watchName = new QLineEdit(this);
    watchName->setObjectName("watchName");
    watchName->setPlaceholderText("label or address");
    watchWidth = WidthChoice("watchWidth", this);
    // Index 2 is the 32-bit entry, so a watch shows four bytes unless another width is chosen.
    watchWidth->setCurrentIndex(2);
    auto* add = new QPushButton("Add", this);
    add->setObjectName("addWatch");
    auto* remove = new QPushButton("Remove", this);
    remove->setObjectName("removeWatch");
    watchTable = new QTableWidget(0, 3, this);
    watchTable->setObjectName("watches");
    watchTable->setHorizontalHeaderLabels({"name", "address", "value"});
    watchTable->verticalHeader()->hide();
    watchTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    watchTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    watchTable->setFont(MonoFont());
    watchTable->horizontalHeader()->setStretchLastSection(true);
    auto* grid = new QGridLayout;
    grid->addWidget(watchName, 0, 0);
    grid->addWidget(watchWidth, 0, 1);
    grid->addWidget(add, 1, 0);
    grid->addWidget(remove, 1, 1);
    grid->addWidget(watchTable, 2, 0, 1, 2);
    connect(add, &QPushButton::clicked, this, [this] { AddWatch(); });
    connect(watchName, &QLineEdit::returnPressed, this, [this] { AddWatch(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = watchTable->currentRow();
        // currentRow() is -1 when no row is current.
        if (row < 0 || row >= int(watched.size())) return;
        // Row n of the table shows watched[n], so both must lose the same entry; the double click
        // below relies on the same order.
        watched.erase(watched.begin() + row);
        watchTable->removeRow(row);
    });
    connect(watchTable, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { ShowAddress(watched[size_t(row)].address); });
    return grid;
}

void MemoryView::Search(int how) {
    BoardMachine* board = Board();
    if (!board) return;
    const Debugger& d = *MachineDebugger(*board);
    // Any button starts a search when none has begun, so Equal can be the first one pressed. The
    // width is read only here: changing the box has no effect on a search in progress.
    if (how == NEW_SEARCH || !search.Started())
        search.Start(d, MAIN_RAM_REGION.first, MAIN_RAM_REGION.last, searchWidth->currentData().toInt());
    if (how == EQUAL) {
        uint32_t value;
        if (!ParseAddress(searchValue->text(), nullptr, value)) {
            searchCount->setText("The value is not a hexadecimal number");
            // Returning here leaves the candidates as they were, though a search started just
            // above stays started.
            return;
        }
        search.KeepValue(d, value);
    }
    if (how == CHANGED || how == UNCHANGED) search.KeepChanged(d, how == CHANGED);
    ShowFound(d);
}

void MemoryView::ShowFound(const Debugger& d) {
    searchResults->clear();
    searchCount->setText(search.All() ? QString("%1 places, every one a candidate").arg(search.Count())
                                      : QString("%1 found").arg(search.Count()));
    for (size_t i = 0; i < search.Found().size() && i < LISTED_RESULTS; ++i) {
        const uint32_t a = search.Found()[i];
        // The value is read again for the list, with two hex digits per byte. Passing the list as
        // parent adds the item to it and gives it ownership.
        auto* item = new QListWidgetItem(
            QString("%1 = %2").arg(HexWord(a), HexText(ValueOf(d, a, search.Width()), search.Width() * 2)),
            searchResults);
        // The address is kept as a number for the double click, which need not parse the text.
        item->setData(Qt::UserRole, a);
    }
}

void MemoryView::AddWatch() {
    BoardMachine* board = Board();
    if (!board) return;
    Debugger& d = *MachineDebugger(*board);
    const QString name = watchName->text().trimmed();
    uint32_t a = 0;
    int64_t value = 0;
    std::string error;
    // The text is tried as an address or register first and as a debugger expression second. The
    // address is settled now: a watch added by register name stays at the address the register
    // held then.
    if (!ParseAddress(name, &board->cpu, a)) {
        if (!d.Evaluate(name.toStdString(), value, error)) {
            // The message borrows the region label and lasts until the next Fill.
            region->setText(QString("'%1': %2").arg(name, QString::fromStdString(error)));
            return;
        }
        // Only the low 32 bits of the result are kept.
        a = uint32_t(value);
    }
    watched.push_back({name, a, watchWidth->currentData().toInt()});
    FillWatches(d);
}

void MemoryView::FillWatches(const Debugger& d) {
    watchTable->setRowCount(int(watched.size()));
    for (size_t i = 0; i < watched.size(); ++i) {
        const WatchedVariable& w = watched[i];
        const QString texts[3] = {w.name, HexWord(w.address),
                                  HexText(ValueOf(d, w.address, w.width), w.width * 2)};
        for (int column = 0; column < 3; ++column) {
            QTableWidgetItem* item = watchTable->item(int(i), column);
            // Cells are missing in a new row, and also after Update has cleared the table on
            // unloading.
            if (!item) watchTable->setItem(int(i), column, item = new QTableWidgetItem);
            // Setting only texts that differ spares unchanged cells a change signal and a repaint.
            if (item->text() != texts[column]) item->setText(texts[column]);
        }
    }
}

void MemoryView::ShowAddress(uint32_t a) {
    // The low four bits are cleared, so 0x02000123 starts the page at 0x02000120. The mask works
    // because BYTES_PER_ROW is a power of two.
    first = a & ~uint32_t(BYTES_PER_ROW - 1);
    // Without a board just the new start is kept, and the next Fill uses it.
    if (BoardMachine* board = Board()) Fill(*board);
}

void MemoryView::Update(BoardMachine* board) {
    if (!board) {
        // Nothing of a board unloaded stays on show.
        region->setText("No romset running");
        table->clearContents();
        // Only the cells are cleared. The watched list stays, so its entries are shown again with
        // the next board.
        watchTable->clearContents();
        shownBoard = nullptr;
        return;
    }
    // A held board stands still: an edit in progress is not written over.
    Debugger& d = *MachineDebugger(*board);
    // The page is skipped only for the same board at the same stop. While the board runs, each
    // Update fills it anew.
    if (d.Stopped() && board == shownBoard && d.StopCount() == shownStops) return;
    Fill(*board);
}

void MemoryView::Fill(BoardMachine& board) {
    Debugger& d = *MachineDebugger(board);
    const bool editable = d.Stopped();
    shownBoard = &board;
    // The all-ones value marks a page filled while the board ran. It differs from the count at the
    // next stop, so Update then refills the page and its cells become editable.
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
            // setItem deletes the cell it replaces, so a pointer to an item must not be kept
            // across a Fill.
            table->setItem(row, i, item);
            // Bytes 0x20 to 0x7E are printable ASCII: 0x41 shows as A, while 0x0A and 0x7F show as
            // dots.
            text += byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar('.');
        }
        auto* item = new QTableWidgetItem(text);
        // Leaving out the editable flag keeps the text column read-only even while the bytes can
        // be edited.
        item->setFlags(Qt::ItemIsEnabled);
        table->setItem(row, TEXT_COLUMN, item);
    }
    table->setVerticalHeaderLabels(rows);
    FillWatches(d);
    filling = false;
}

void MemoryView::ByteEdited(int row, int column) {
    BoardMachine* board = Board();
    // The board may have been unloaded or set running while the cell was open, so its state is
    // checked again before the write.
    if (!board || column >= BYTES_PER_ROW || !MachineDebugger(*board)->Stopped()) return;
    uint32_t value;
    // Text that does not parse, or a value over one byte such as 1ff, writes nothing.
    if (ParseAddress(table->item(row, column)->text(), nullptr, value) && value <= 0xFF)
        MachineDebugger(*board)->Poke8(first + uint32_t(row * BYTES_PER_ROW + column), uint8_t(value));
    // The refill comes in either case: it puts back the real byte after refused input and shows
    // what memory reads after a write.
    Fill(*board);
}
