#pragma once
#include <cstdint>

#include "app/debug_tool_window.h"

class QLabel;
class QLineEdit;
class QTableWidget;

// Memory as the processor sees it, in hex and as text, 16 bytes a row: go to an address or to
// a register's value, page up and down; the region of the board each row lies in is named.
// While the debugger holds the board a byte can be edited (a byte write of the processor).
class MemoryView : public DebugToolWindow {
public:
    static constexpr int ROWS = 32;
    static constexpr int BYTES_PER_ROW = 16;
    MemoryView(BoardSource source, QWidget* parent);
    // The view from the row that holds address.
    void ShowAddress(uint32_t address);
    uint32_t FirstAddress() const { return first; }

protected:
    void Update(BoardMachine* board) override;

private:
    QLineEdit* address;
    QLabel* region;
    QTableWidget* table;
    uint32_t first = 0x02000000;
    bool filling = false;
    const BoardMachine* shownBoard = nullptr;
    uint64_t shownStops = ~0ull;

    void Fill(BoardMachine& board);
    void ByteEdited(int row, int column);
};
