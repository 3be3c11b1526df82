/*
 * Shows device registers and timer counts in a table whose rows are made once; Update then
 * rewrites just the value column. A row and its register are paired by position alone: the
 * constructor and Update both walk BoardDeviceRegisters() and then the timers, so that list must
 * keep its order and length between the two.
 */
#include "app/device_register_viewer.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/address_text.h"
#include "board/board_machine.h"
#include "debug/debugger.h"
#include "debug/device_registers.h"

namespace {
constexpr int TIMERS = 4;
}

DeviceRegisterViewer::DeviceRegisterViewer(BoardSource source, QWidget* parent)
    : DebugToolWindow(std::move(source), "Interrupts, Timers and DMA", parent) {
    const std::vector<DeviceRegister> list = BoardDeviceRegisters();
    table = new QTableWidget(int(list.size()) + TIMERS, 4, this);
    table->setObjectName("registers");
    table->setHorizontalHeaderLabels({"device", "register", "address", "value"});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    int row = 0;
    for (const DeviceRegister& r : list) {
        table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(r.group)));
        table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(r.name)));
        table->setItem(row, 2, new QTableWidgetItem(HexWord(r.address)));
        // The empty value item has to exist from the start: Update calls setText on item(row, 3)
        // without checking it for null.
        table->setItem(row++, 3, new QTableWidgetItem);
    }
    for (int t = 0; t < TIMERS; ++t) {
        table->setItem(row, 0, new QTableWidgetItem(QString("Timer %1").arg(t)));
        table->setItem(row, 1, new QTableWidgetItem("count (16.16)"));
        table->setItem(row, 2, new QTableWidgetItem);
        table->setItem(row++, 3, new QTableWidgetItem);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    resize(560, 640);
}

void DeviceRegisterViewer::Update(BoardMachine* board) {
    if (!board) return;
    Debugger& d = *board->Debug();
    const std::vector<DeviceRegister> list = BoardDeviceRegisters();
    int row = 0;
    for (const DeviceRegister& r : list) {
        uint32_t value = 0;
        // The lowest address holds the low byte: bytes 34 and 12 (hex) of a register of width 2
        // give 1234, printed with width * 2 = 4 digits.
        for (uint32_t i = 0; i < r.width; ++i) value |= uint32_t(d.Peek8(r.address + i)) << (8 * i);
        table->item(row++, 3)->setText(HexText(value, static_cast<int>(r.width) * 2));
    }
    // row runs on from the registers, so the timers land on the last rows.
    for (int t = 0; t < TIMERS; ++t)
        table->item(row++, 3)->setText(HexWord(board->memory.timerAccumulator[t]));
}
