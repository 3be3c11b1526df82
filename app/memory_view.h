#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "app/debug_tool_window.h"
#include "debug/memory_search.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;

// Memory as the processor sees it, in hex and as text, 16 bytes a row: go to an address or to
// a register's value, page up and down; the region of the board each row lies in is named.
// While the debugger holds the board a byte can be edited (a byte write of the processor).
// A search finds main RAM's places of a value of a width, or those that changed (or not)
// since the search before, each narrowing the last; the watch list shows named variables
// (labels or addresses) with their values.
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
    struct WatchedVariable {
        QString name;
        uint32_t address;
        int width;
    };

    QLineEdit* address;
    QLabel* region;
    QTableWidget* table;
    QLineEdit* searchValue;
    QComboBox* searchWidth;
    QLabel* searchCount;
    QListWidget* searchResults;
    QLineEdit* watchName;
    QComboBox* watchWidth;
    QTableWidget* watchTable;
    MemorySearch search;
    std::vector<WatchedVariable> watched;
    uint32_t first = 0x02000000;
    bool filling = false;
    const BoardMachine* shownBoard = nullptr;
    uint64_t shownStops = ~0ull;

    void Fill(BoardMachine& board);
    void ByteEdited(int row, int column);
    QLayout* MakeSearch();
    QLayout* MakeWatchList();
    void Search(int how);
    void ShowFound(const Debugger& debugger);
    void AddWatch();
    void FillWatches(const Debugger& debugger);
};
