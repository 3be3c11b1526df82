/*
 * Builds a read-only table with one row per entry of BoardDeviceRegisters(), then rewrites only
 * the value column on each Update. The constructor and Update both walk that list from its start
 * and count rows as they go, so it must keep the same length and order while the window lives.
 */
#include "app/device_register_viewer.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/address_text.h"
#include "board/board_machine.h"
#include "debug/debugger.h"
#include "debug/device_registers.h"
#include "debug/machine_debugger.h"

DeviceRegisterViewer::DeviceRegisterViewer(BoardSource source, QWidget* parent)
    : DebugToolWindow(std::move(source), "Interrupts, Timers and DMA", parent) {
    const std::vector<DeviceRegister> list = BoardDeviceRegisters();
    table = new QTableWidget(int(list.size()), 4, this);
    table->setObjectName("registers");
    table->setHorizontalHeaderLabels({"device", "register", "address", "value"});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    int row = 0;
    for (const DeviceRegister& r : list) {
        table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(r.group)));
        table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(r.name)));
        table->setItem(row, 2, new QTableWidgetItem(r.timerCount < 0 ? HexWord(r.address) : QString()));
        table->setItem(row++, 3, new QTableWidgetItem);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    resize(560, 640);
}

void DeviceRegisterViewer::Update(BoardMachine* board) {
    const std::vector<DeviceRegister> list = BoardDeviceRegisters();
    Debugger* d = board ? MachineDebugger(*board) : nullptr;
    int row = 0;
    for (const DeviceRegister& r : list) {
        QString text;  // nothing of a board unloaded stays on show
        // For an entry with timerCount of 0 or more, that number is an index into
        // timerAccumulator. The value does not come from an address, so the address cell stays
        // blank.
        if (d && r.timerCount >= 0) {
            text = HexWord(board->memory.timerAccumulator[r.timerCount]);
        } else if (d) {
            uint32_t value = 0;
            // The lowest address gives the lowest byte: with a width of 2, bytes 34 and 12 hex
            // make 1234 hex, and four digits are asked for.
            for (uint32_t i = 0; i < r.width; ++i) value |= uint32_t(d->Peek8(r.address + i)) << (8 * i);
            text = HexText(value, static_cast<int>(r.width) * 2);
        }
        table->item(row++, 3)->setText(text);
    }
}
