// The Tools menu's windows on a board running the demo: they open, the debugger follows the PC,
// steps and edits while it holds the board, the memory view shows and edits bytes, and the
// viewers show the drawing list, texture memory, the sound channels and the device registers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "app/address_text.h"
#include "app/app.h"
#include "app/debug_tools.h"
#include "app/debugger_window.h"
#include "app/device_register_viewer.h"
#include "app/draw_list_viewer.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/memory_view.h"
#include "app/sound_viewer.h"
#include "app/texture_viewer.h"
#include "board/board_peripherals.h"
#include "cpu/disassembler.h"
#include "debug/debugger.h"
#include "debug/draw_record_fields.h"
#include "debug/machine_debugger.h"
#include "sound/sound_controller.h"
#include "tests/app/headless_window.h"
#include "tests/board/demo_board.h"
#include "tests/qt_application.h"

namespace {

// Runs the demo BIOS on a board with no application around it. The tests drive it by hand: a
// button in a window asks the debugger for something, the next RunFrame carries it out, and
// Refresh makes the window show the result.
class DebuggerWindows : public DemoBoardTest {
protected:
    std::unique_ptr<DemoBoard> demo;
    // The windows are given this function and not a pointer, so a test can drop the board under an
    // open window and the window gets null.
    BoardSource source = [this] { return demo ? demo->board.get() : nullptr; };

    void SetUp() override {
        DemoBoardTest::SetUp();
        EnsureQApplication();
        const std::vector<uint8_t> bios = DemoBios();
        ASSERT_EQ(bios.size(), BIOS_SIZE) << "the build makes the demo BIOS";
        demo = std::make_unique<DemoBoard>(bios, 1000);
        // Some frames go by first so that the demo has its data in memory when a test looks, such
        // as the text at 0x02000000.
        for (int f = 0; f < 3; ++f) demo->Frame();
    }
    void TearDown() override {
        // The board goes before the base class undoes its own set-up.
        demo.reset();
        DemoBoardTest::TearDown();
    }
    BoardMachine& Board() { return *demo->board; }
    // Dereferences without a check, as Board() does, so neither may be used after demo.reset().
    Debugger& TheDebugger() { return *MachineDebugger(Board()); }
    // Holds the board before its next instruction, inside a frame.
    void Hold() {
        // Pause only asks. The board stops inside the next RunFrame, which returns false because
        // the frame is not finished. A failed ASSERT leaves this helper but not the test that
        // called it.
        TheDebugger().Pause();
        ASSERT_FALSE(Board().RunFrame());
        ASSERT_TRUE(TheDebugger().Stopped());
    }
    template <typename T>
    static T* Child(QWidget& window, const char* name) {
        T* child = window.findChild<T*>(name);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The
        // message names the missing child before the caller uses the pointer.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    std::string DisassemblyAt(uint32_t pc) {
        // An opcode is two bytes, low byte first: 34 at pc and 12 at pc + 1 give 0x1234.
        const uint16_t opcode = uint16_t(TheDebugger().Peek8(pc) | TheDebugger().Peek8(pc + 1) << 8);
        return se3208::DisassembleOne(opcode, pc);
    }
};

TEST_F(DebuggerWindows, TheDebuggerFollowsThePcStepsAndEditsWhileHolding) {
    DebuggerWindow window(source, nullptr);
    window.show();
    auto* status = Child<QLabel>(window, "status");
    auto* disassembly = Child<QTableWidget>(window, "disassembly");
    auto* registers = Child<QTableWidget>(window, "registers");
    EXPECT_EQ(status->text(), "Running");
    EXPECT_FALSE(Child<QPushButton>(window, "step")->isEnabled());

    Child<QPushButton>(window, "pause")->click();
    ASSERT_FALSE(Board().RunFrame());
    // The tests refresh the window by hand after the board has run, before they read anything from
    // it.
    window.Refresh();
    uint32_t pc = Board().cpu.PC;
    EXPECT_EQ(status->text(), "Stopped at " + HexWord(pc) + ": paused");
    // A negative line means that the address is not among the lines shown.
    int line = window.LineOf(pc);
    ASSERT_GE(line, 0);
    // Column 1 is the address and column 3 the instruction; column 0 has the breakpoint mark and
    // column 4 the label.
    EXPECT_EQ(disassembly->item(line, 1)->text(), HexWord(pc));
    EXPECT_EQ(disassembly->item(line, 3)->text().toStdString(), DisassemblyAt(pc));
    EXPECT_EQ(disassembly->currentRow(), line);
    EXPECT_EQ(registers->item(8, 0)->text(), HexWord(pc));

    // Step after step the highlighted line follows the PC.
    for (int i = 0; i < 3; ++i) {
        // The click asks for one step and RunFrame then runs it, returning false since the board
        // stops again within the frame. The PC has moved, so it is read anew before the checks.
        Child<QPushButton>(window, "step")->click();
        ASSERT_FALSE(Board().RunFrame());
        window.Refresh();
        pc = Board().cpu.PC;
        EXPECT_EQ(status->text(), "Stopped at " + HexWord(pc) + ": step");
        ASSERT_GE(window.LineOf(pc), 0);
        EXPECT_EQ(disassembly->currentRow(), window.LineOf(pc));
        EXPECT_EQ(disassembly->item(window.LineOf(pc), 1)->text(), HexWord(pc));
    }

    // Registers and flags are edited while the board is held.
    registers->item(1, 0)->setText("12345678");
    EXPECT_EQ(Board().cpu.R[1], 0x12345678u);
    EXPECT_EQ(registers->item(1, 0)->text(), "0x12345678");
    const bool carry = Board().cpu.SR & SR_CY;
    // The flag is turned over from whatever it was, so the check does not depend on where the
    // board stopped.
    Child<QCheckBox>(window, "flagCY")->setChecked(!carry);
    EXPECT_EQ(bool(Board().cpu.SR & SR_CY), !carry);

    // A double click on a line sets a breakpoint there, another clears it.
    line = window.LineOf(pc);
    // An instruction is two bytes, so five lines further down is pc + 10.
    emit disassembly->cellDoubleClicked(line + 5, 0);
    EXPECT_TRUE(TheDebugger().HasBreakpoint(pc + 10));
    EXPECT_EQ(disassembly->item(line + 5, 0)->text(), "\u25CF");
    emit disassembly->cellDoubleClicked(line + 5, 0);
    EXPECT_FALSE(TheDebugger().HasBreakpoint(pc + 10));

    // Closing the window lets the board run on.
    window.close();
    EXPECT_FALSE(TheDebugger().Stopped());
    EXPECT_TRUE(Board().RunFrame());
}

TEST_F(DebuggerWindows, TheDebuggerSetsWatchpointsAndBreaks) {
    DebuggerWindow window(source, nullptr);
    window.show();
    // Addresses are hex with or without 0x. Both ends belong to the range, so c to f covers the
    // four bytes of one word.
    Child<QLineEdit>(window, "watchFirst")->setText("0x0200000c");
    Child<QLineEdit>(window, "watchLast")->setText("0200000f");
    Child<QPushButton>(window, "addWatchpoint")->click();
    ASSERT_EQ(TheDebugger().Watchpoints().size(), 1u);
    // The last two values are the flags for reads and writes; with nothing else chosen, a new
    // watchpoint stops on writes.
    EXPECT_EQ(TheDebugger().Watchpoints()[0], (Watchpoint{0x0200000C, 0x0200000F, false, true}));
    EXPECT_EQ(Child<QListWidget>(window, "watchpoints")->item(0)->text(), "0x0200000c-0x0200000f  writes");

    // The demo counts its timer ticks there.
    ASSERT_FALSE(Board().RunFrame());
    window.Refresh();
    EXPECT_TRUE(Child<QLabel>(window, "status")->text().contains(": watchpoint, 32-bit write of "))
        << Child<QLabel>(window, "status")->text().toStdString();

    Child<QListWidget>(window, "watchpoints")->setCurrentRow(0);
    Child<QPushButton>(window, "removeWatchpoint")->click();
    EXPECT_TRUE(TheDebugger().Watchpoints().empty());
    Child<QCheckBox>(window, "breakOnInterrupt")->setChecked(true);
    EXPECT_TRUE(TheDebugger().BreakOnInterrupt());
    Child<QPushButton>(window, "continue")->click();
    // Whole frames run until an interrupt entry cuts one short. If no interrupt came, the loop
    // would not end.
    while (Board().RunFrame()) {
    }
    window.Refresh();
    EXPECT_EQ(TheDebugger().LastStop().reason, StopReason::Interrupt);
    EXPECT_TRUE(Child<QLabel>(window, "status")->text().contains("interrupt entry (vector 0x"));
}

// Go to takes labels and expressions and puts the line on top, selected, where the breakpoint
// key acts; a name it does not know is said. The breakpoint list adds by label with a
// condition, disables and removes; the call stack shows the calls that led to a stop, and
// unloaded, the window shows nothing of the board.
TEST_F(DebuggerWindows, GoToByLabelTheBreakpointListAndTheCallStack) {
    DebuggerWindow window(source, nullptr);
    window.show();
    // The names come from the symbol file built with the demo, so the test holds no addresses that
    // a changed demo would move.
    ASSERT_TRUE(window.LoadSymbols(VELKOR_BINARY_DIR "/demo/bios.sym"));
    uint32_t drawSprites = 0, mainLoop = 0;
    ASSERT_TRUE(TheDebugger().Symbols().Find("draw_sprites", drawSprites));
    ASSERT_TRUE(TheDebugger().Symbols().Find("main_loop", mainLoop));
    auto* disassembly = Child<QTableWidget>(window, "disassembly");
    auto* goTo = Child<QLineEdit>(window, "goTo");
    auto* status = Child<QLabel>(window, "status");
    goTo->setText("main_loop + 4");
    // Setting the text does not count as pressing Enter, so the signal is sent by hand.
    emit goTo->returnPressed();
    EXPECT_EQ(disassembly->item(0, 1)->text(), HexWord(mainLoop + 4));
    EXPECT_EQ(disassembly->currentRow(), 0);
    goTo->setText("main_loop");
    emit goTo->returnPressed();
    EXPECT_EQ(disassembly->item(0, 4)->text(), "main_loop:");
    goTo->setText("nowhere");
    emit goTo->returnPressed();
    EXPECT_TRUE(status->text().contains("unknown name 'nowhere'")) << status->text().toStdString();
    // A name that is not found leaves the lines where the jump before put them.
    EXPECT_EQ(disassembly->item(0, 1)->text(), HexWord(mainLoop));
    // The selected line keeps its address while the board runs and the lines are filled again.
    disassembly->setCurrentCell(3, 1);
    window.Refresh();
    Child<QPushButton>(window, "breakpoint")->click();
    EXPECT_TRUE(TheDebugger().HasBreakpoint(mainLoop + 6));
    Child<QPushButton>(window, "breakpoint")->click();
    EXPECT_FALSE(TheDebugger().HasBreakpoint(mainLoop + 6));

    auto* list = Child<QTableWidget>(window, "breakpoints");
    Child<QLineEdit>(window, "breakAddress")->setText("draw_sprites");
    // The expression lacks its right side, so no breakpoint may be added. The address stays in its
    // field for the second try.
    Child<QLineEdit>(window, "breakCondition")->setText("r1 ==");
    Child<QPushButton>(window, "addBreakpoint")->click();
    EXPECT_TRUE(status->text().startsWith("Condition: ")) << status->text().toStdString();
    EXPECT_TRUE(TheDebugger().Breakpoints().empty());
    Child<QLineEdit>(window, "breakCondition")->setText("sp != 0");
    Child<QPushButton>(window, "addBreakpoint")->click();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 1)->text(), HexWord(drawSprites) + " draw_sprites");
    EXPECT_EQ(TheDebugger().Breakpoints().at(drawSprites).condition, "sp != 0");
    list->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(TheDebugger().Breakpoints().at(drawSprites).enabled);
    // Enabled again, since the stop below depends on it.
    list->item(0, 0)->setCheckState(Qt::Checked);

    // Stopped there, the call stack shows the calls that led to it, innermost first.
    for (int f = 0; f < 3 && Board().RunFrame(); ++f) {
    }
    ASSERT_TRUE(TheDebugger().Stopped());
    window.Refresh();
    auto* stack = Child<QListWidget>(window, "callStack");
    // Entry 0 is where the board stands and each entry after it is a call further out: build_list
    // called draw_sprites, and build_list was itself called.
    ASSERT_GE(stack->count(), 3);
    EXPECT_TRUE(stack->item(0)->text().endsWith("draw_sprites"));
    EXPECT_TRUE(stack->item(1)->text().contains("call draw_sprites")) << stack->item(1)->text().toStdString();
    EXPECT_TRUE(stack->item(2)->text().contains("call build_list")) << stack->item(2)->text().toStdString();
    EXPECT_EQ(list->item(0, 4)->text(), "1");
    list->setCurrentCell(0, 1);
    Child<QPushButton>(window, "removeBreakpoint")->click();
    EXPECT_TRUE(TheDebugger().Breakpoints().empty());

    // The window stays open while its board goes away. From here the source gives null, and
    // Refresh has to empty the tables without touching the old board. The child pointers stay
    // valid, as they belong to the window.
    demo.reset();
    window.Refresh();
    EXPECT_EQ(status->text(), "No romset running");
    EXPECT_EQ(disassembly->item(0, 1), nullptr);
    EXPECT_EQ(Child<QTableWidget>(window, "registers")->item(8, 0), nullptr);
    EXPECT_EQ(stack->count(), 0);
}

// The profiler: each frame's instructions (a frame of the demo waits for the next one, so it
// runs fewer than a frame's 716,288), and the routines that took them by their labels.
TEST_F(DebuggerWindows, TheProfilerCountsEachFramesInstructionsAndSharesThemOut) {
    DebuggerWindow window(source, nullptr);
    window.show();
    ASSERT_TRUE(window.LoadSymbols(VELKOR_BINARY_DIR "/demo/bios.sym"));
    Child<QCheckBox>(window, "profile")->setChecked(true);
    ASSERT_TRUE(TheDebugger().Profiling());
    // No instruction runs between this reading and the first FrameStarts, so the sum over the
    // frames must match the difference exactly.
    const uint64_t before = TheDebugger().InstructionsRun();
    for (int f = 0; f < 30; ++f) {
        // Marks the edge between two frames for the profiler. The 30 calls in the loop and the one
        // after it make 31 entries; without the last call the 30th frame would not be counted.
        TheDebugger().FrameStarts();
        ASSERT_TRUE(Board().RunFrame());
    }
    TheDebugger().FrameStarts();
    window.Refresh();
    const Profile& profile = TheDebugger().TheProfile();
    ASSERT_EQ(profile.frameInstructions.size(), 31u);  // the first: the frame before profiling began
    uint64_t sum = 0;
    for (size_t i = 1; i < profile.frameInstructions.size(); ++i) {
        EXPECT_LT(profile.frameInstructions[i], INSTRUCTIONS_PER_FRAME) << "the demo waits";
        EXPECT_GT(profile.frameInstructions[i], 0u);
        sum += profile.frameInstructions[i];
    }
    EXPECT_EQ(sum, TheDebugger().InstructionsRun() - before);
    EXPECT_TRUE(Child<QLabel>(window, "profileSummary")->text().contains(" of 716288 instructions"));
    auto* table = Child<QTableWidget>(window, "routines");
    ASSERT_GT(table->rowCount(), 0);
    bool named = false;
    // A routine with no label is shown by its address, which starts with 0x. One named routine is
    // enough.
    for (int row = 0; row < table->rowCount(); ++row) named |= !table->item(row, 0)->text().startsWith("0x");
    EXPECT_TRUE(named) << "the routines are named by their labels";
    Child<QCheckBox>(window, "profile")->setChecked(false);
    EXPECT_FALSE(TheDebugger().Profiling());
    EXPECT_FALSE(Board().cpu.debugChecks) << "nothing else set: the processor is back on its blocks";
}

TEST_F(DebuggerWindows, TheMemoryViewShowsRegionsAndEditsBytesWhileHolding) {
    MemoryView view(source, nullptr);
    view.show();
    // Rows hold 16 bytes and start on a multiple of 16, so this address is in the row that starts
    // at 0x02000000.
    view.ShowAddress(0x02000004);
    auto* bytes = Child<QTableWidget>(view, "bytes");
    EXPECT_EQ(view.FirstAddress(), 0x02000000u);
    EXPECT_EQ(Child<QLabel>(view, "region")->text(), "main RAM + 0x0");
    // The column after the bytes shows the same row as text. V is 0x56, which is what the first
    // byte cell reads.
    EXPECT_TRUE(bytes->item(0, MemoryView::BYTES_PER_ROW)->text().startsWith("VDMO"));
    EXPECT_EQ(bytes->item(0, 0)->text(), "56");
    EXPECT_FALSE(bytes->item(0, 0)->flags() & Qt::ItemIsEditable) << "not while the board runs";

    Hold();
    // The cells take on the editable flag when the view is refreshed after the hold.
    view.Refresh();
    ASSERT_TRUE(bytes->item(0, 0)->flags() & Qt::ItemIsEditable);
    bytes->item(0, 0)->setText("41");
    EXPECT_EQ(TheDebugger().Peek8(0x02000000), 0x41);
    EXPECT_TRUE(bytes->item(0, MemoryView::BYTES_PER_ROW)->text().startsWith("ADMO"));

    // A search for a value, then for what changed; a watched variable by a register's name.
    for (uint32_t i = 0; i < 4; ++i) TheDebugger().Poke8(0x02100000 + i, uint8_t(0xCAFEF00D >> (8 * i)));
    Child<QComboBox>(view, "searchWidth")->setCurrentIndex(2);
    Child<QPushButton>(view, "newSearch")->click();
    Child<QLineEdit>(view, "searchValue")->setText("cafef00d");
    Child<QPushButton>(view, "searchEqual")->click();
    auto* results = Child<QListWidget>(view, "searchResults");
    // Other places may happen to hold the same value, so the first search is not held to one
    // result.
    ASSERT_GE(results->count(), 1);
    EXPECT_EQ(results->item(0)->data(Qt::UserRole).toUInt(), 0x02100000u);
    // The low byte goes from 0D to 0E. The board is held, so nothing else in memory moves, and the
    // search for changes leaves exactly one result.
    TheDebugger().Poke8(0x02100000, 0x0E);
    Child<QPushButton>(view, "searchChanged")->click();
    ASSERT_EQ(results->count(), 1);
    EXPECT_EQ(results->item(0)->text(), "0x02100000 = 0xcafef00e");
    EXPECT_EQ(Child<QLabel>(view, "searchCount")->text(), "1 found");
    Child<QLineEdit>(view, "watchName")->setText("0x02100000");
    Child<QPushButton>(view, "addWatch")->click();
    auto* watches = Child<QTableWidget>(view, "watches");
    ASSERT_EQ(watches->rowCount(), 1);
    EXPECT_EQ(watches->item(0, 2)->text(), "0xcafef00e");

    // A register's value; the flash window, named.
    auto* address = Child<QLineEdit>(view, "address");
    address->setText("sp");
    emit address->returnPressed();
    // Clearing the low four bits gives the start of the row that holds the stack pointer.
    EXPECT_EQ(view.FirstAddress(), Board().cpu.SP & ~15u);
    // Read as hex, so this is 0x05000010.
    address->setText("5000010");
    emit address->returnPressed();
    EXPECT_EQ(Child<QLabel>(view, "region")->text(), "flash window + 0x10");
}

TEST_F(DebuggerWindows, TheDrawingListShowsARecordsFieldsAndOutlinesIt) {
    DrawListViewer viewer(source, nullptr);
    viewer.show();
    EXPECT_TRUE(Board().video.keepDrawList);
    // Showing the viewer turned on the board's copy of the drawing list, so a frame has to run
    // after that to fill it.
    demo->Frame();
    viewer.Refresh();
    // A reference into the board and not a copy: another frame run here would change what the
    // checks below compare with.
    const DrawListCopy& list = Board().video.lastDrawList;
    ASSERT_EQ(viewer.Records()->count(), int(list.records.size()));
    ASSERT_GT(list.records.size(), 0u);
    // The first record that draws a rectangle.
    int row = 0;
    // rfind at position 0 tests for a prefix. The bound is checked first, so a list with no such
    // record ends the loop and fails the assertion after it.
    while (size_t(row) < list.records.size() &&
           DrawRecordSummary(list.records[size_t(row)]).rfind("draw", 0) != 0)
        ++row;
    ASSERT_LT(size_t(row), list.records.size());
    const DrawCommand& record = list.records[size_t(row)];
    viewer.Records()->setCurrentRow(row);
    EXPECT_TRUE(
        viewer.Records()->item(row)->text().endsWith(QString::fromStdString(DrawRecordSummary(record))));
    const std::vector<RecordField> fields = DescribeDrawRecord(record);
    ASSERT_EQ(viewer.Fields()->rowCount(), int(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(viewer.Fields()->item(int(i), 0)->text().toStdString(), fields[i].name);
        EXPECT_EQ(viewer.Fields()->item(int(i), 1)->text().toStdString(), fields[i].value);
    }
    EXPECT_EQ(viewer.Fields()->item(1, 0)->text(), "rectangle");
    // Built from two corners, a QRect counts both as inside: left 0 and right 15 make a width of
    // 16.
    EXPECT_EQ(viewer.Outline(), QRect(QPoint(int(record.Left()), int(record.Top())),
                                      QPoint(int(record.Right()), int(record.Bottom()))));
    viewer.hide();
    EXPECT_FALSE(Board().video.keepDrawList);
}

TEST_F(DebuggerWindows, TextureSoundAndDeviceViewersShowTheBoard) {
    TextureViewer textures(source, nullptr);
    textures.show();
    TextureView view;
    view.texelOffset = 0x23000;
    view.width = 128;
    view.height = 64;
    view.texelFormat = 0;
    view.paletteBank = 1;
    textures.SetView(view);
    EXPECT_EQ(textures.View().texelOffset, 0x23000u);
    EXPECT_EQ(textures.View().paletteBank, 1);
    ASSERT_EQ(textures.Picture().size(), QSize(128, 64));
    const std::vector<uint16_t> pixels =
        TexturePicture(Board().memory.textureMemory.get(), TEXTURE_MEMORY_SIZE, textures.View());
    // Row 5, column 7 of a picture 128 wide is index 5 * 128 + 7 = 647.
    const uint16_t p = pixels[5 * 128 + 7];
    // The texel has 16 bits and pixel() gives a 32-bit colour, so Qt converts it through an image
    // of one pixel with two bytes a line. That image reads p in place and does not copy it.
    EXPECT_EQ(textures.Picture().pixel(7, 5),
              QImage(reinterpret_cast<const uchar*>(&p), 1, 1, 2, QImage::Format_RGB16).pixel(0, 0));
    // Zoomed, each texel a square; the palette's entries 16 a row.
    Child<QComboBox>(textures, "zoom")->setCurrentIndex(2);
    const QPixmap zoomed = Child<QLabel>(textures, "picture")->pixmap();
    EXPECT_EQ(zoomed.size(), QSize(128 * 4, 64 * 4));
    // At four times the size, texel 7, 5 covers x 28 to 31 and y 20 to 23. The point read is 31,
    // 21, at the right edge of that square.
    EXPECT_EQ(zoomed.toImage().pixel(7 * 4 + 3, 5 * 4 + 1), textures.Picture().pixel(7, 5));
    const std::vector<uint16_t> colours =
        PaletteColours(Board().memory.textureMemory.get(), TEXTURE_MEMORY_SIZE, 0);
    // Entry 19: the 16 of the first row, then 3 along the second.
    const uint16_t c = colours[16 + 3];
    EXPECT_EQ(textures.PaletteImage().pixel(3, 1),
              QImage(reinterpret_cast<const uchar*>(&c), 1, 1, 2, QImage::Format_RGB16).pixel(0, 0));

    // The demo gets more frames so that its tune has channels sounding when the viewer reads them.
    for (int f = 0; f < 30; ++f) demo->Frame();
    SoundViewer sound(source, nullptr);
    sound.show();
    const uint32_t keyOn = SoundKeyOnMask(Board().sound.registers);
    EXPECT_NE(keyOn, 0u) << "the demo's tune plays";
    for (uint32_t k = 0; k < SOUND_CHANNEL_COUNT; ++k) {
        const SoundChannelRecord r = SoundChannelRecord::Of(Board().sound.registers, k);
        EXPECT_EQ(sound.Channels()->item(int(k), 0)->text(), (keyOn >> k) & 1 ? "yes" : "") << k;
        // Six hex digits filled up with zeros: 0x1234 is shown as 0x001234.
        EXPECT_EQ(sound.Channels()->item(int(k), 1)->text(), QString("0x%1").arg(r.start, 6, 16, QChar('0')));
        EXPECT_EQ(sound.Channels()->item(int(k), 7)->text(), QString::number(r.leftVolume));
    }

    EXPECT_EQ(sound.Channels()->verticalHeaderItem(0)->text(), "0");
    EXPECT_EQ(sound.Channels()->verticalHeaderItem(31)->text(), "31");

    DeviceRegisterViewer devices(source, nullptr);
    devices.show();
    // Each timer's count right after its registers.
    for (int row = 0; row < devices.Table()->rowCount(); ++row) {
        if (devices.Table()->item(row, 1)->text() != "TimerLimit") continue;
        EXPECT_EQ(devices.Table()->item(row + 1, 0)->text(), devices.Table()->item(row, 0)->text());
        EXPECT_EQ(devices.Table()->item(row + 1, 1)->text(), "count (16.16)");
    }
    uint32_t mask;
    // memcpy reads the 32 bits out of the register memory whatever its alignment.
    std::memcpy(&mask, Board().memory.systemRegisters + REG_INT_MASK, 4);
    bool found = false;
    for (int row = 0; row < devices.Table()->rowCount(); ++row) {
        if (devices.Table()->item(row, 1)->text() != "IntMask") continue;
        EXPECT_EQ(devices.Table()->item(row, 3)->text(), HexWord(mask));
        found = true;
    }
    // Without this, a table that lacks the row would pass, as the loop would have compared
    // nothing.
    EXPECT_TRUE(found);
    EXPECT_NE(mask, 0u);
}

// Each item of the Tools menu opens its window; with no romset running they say so.
TEST(ToolsMenu, EachItemOpensItsWindow) {
    App app;
    OpenHeadlessWindow(app);
    // The loop counts through the ids, so it relies on the tools having consecutive ones from the
    // debugger to the device registers.
    for (int id = ID_TOOL_DEBUGGER; id <= ID_TOOL_DEVICES; ++id) {
        TriggerMenuItem(app.window.get(), id);
        ASSERT_NE(app.debugTools, nullptr);
        EXPECT_TRUE(app.debugTools->Window(id)->isVisible()) << id;
    }
    auto* status = app.debugTools->Window(ID_TOOL_DEBUGGER)->findChild<QLabel*>("status");
    EXPECT_EQ(status->text(), "No romset running");
}

}  // namespace
