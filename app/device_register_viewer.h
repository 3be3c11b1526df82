#pragma once
#include "app/debug_tool_window.h"

class QTableWidget;

// The interrupt controller's, the timers' and the DMA channels' registers with their values,
// and each timer's count (which the processor cannot read).
class DeviceRegisterViewer : public DebugToolWindow {
public:
    DeviceRegisterViewer(BoardSource source, QWidget* parent);
    QTableWidget* Table() const { return table; }

protected:
    void Update(BoardMachine* board) override;

private:
    QTableWidget* table;
};
