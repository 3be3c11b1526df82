// The Controls configuration dialog and the analog dialog, on SDL virtual joysticks.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/analog_dialog.h"
#include "app/app.h"
#include "app/controls_dialog.h"
#include "app/hotkeys_page.h"
#include "app/main_menu.h"
#include "board/board_romsets.h"
#include "core/input_port_table.h"
#include "core/rom_set.h"
#include "host/input/host_keyboard.h"
#include "host/input/joystick_subsystem.h"
#include "platform/key_codes.h"
#include "session/input_state.h"
#include "session/play_settings.h"
#include "session/session.h"
#include "tests/qt_application.h"
#include "tests/session_probe.h"

namespace fs = std::filesystem;

namespace {

// A file that is not there reads as an empty string, so a missing mapping file shows up as a
// failed size check.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads one mapping code, stored low byte first: entry 5 is bytes 20 to 23, and the bytes 34 12 00
// 00 give 0x1234. They are taken as unsigned so that a byte of 0x80 or more does not spread its
// sign over the higher bits. There is no bounds check, so the callers assert the file's size
// first.
uint32_t CodeAt(const std::string& bytes, size_t entry) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * entry;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A running romset "ctltest" in a fresh current directory, with two virtual joysticks: a
// pad with six axes and a stick with X, Y, Z and X rotation only.
class ControlsFixture : public testing::Test {
protected:
    fs::path previous, folder;
    RomSet romSet;
    const InputPortTable defaults = BoardControls();  // the romset's, which the load copied into `table`
    InputPortTable table = BoardControls();
    KeyboardState keyboard;  // the window's
    InputState state;
    std::unique_ptr<JoystickSubsystem> joysticks;
    int padIndex = -1, stickIndex = -1;
    SDL_Joystick* pad = nullptr;
    SDL_Joystick* stick = nullptr;
    // A slot is the index in state.joysticks, which need not be the SDL device index kept above,
    // so SetUp looks it up.
    int padSlot = -1, stickSlot = -1;

    // Returns the SDL device index, negative on failure. Clearing the descriptor leaves the
    // optional callbacks null, and SDL refuses one whose version is not set.
    static int Attach(const char* name, int axes) {
        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = 4;
        desc.name = name;
        return SDL_JoystickAttachVirtualEx(&desc);
    }

    void SetUp() override {
        EnsureQApplication();
        keyboard.ReleaseAll();
        // Kept before the move so that TearDown can go back. The mapping file has the relative
        // path CFG/ctltest.input, so it lands in a new folder for each test.
        previous = fs::current_path();
        char name[] = "/tmp/velkor_controls_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        fs::current_path(folder);

        romSet.shortName = "ctltest";
        romSet.inputPorts = &defaults;
        // Two analog entries: port 3 and port 5.
        table.entries[5].flags = PORT_ANALOG;
        // analogSelected is indexed by this port and not by the row: row 5 uses analogSelected[3]
        // and row 6 uses analogSelected[5].
        table.entries[5].port = 3;
        table.entries[6].flags = PORT_ANALOG;
        table.entries[6].port = 5;
        table.entries[7].code = 0;

        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        padIndex = Attach("Velkor Test Pad", 6);
        stickIndex = Attach("Velkor Test Stick", 4);
        ASSERT_TRUE(padIndex >= 0 && stickIndex >= 0) << SDL_GetError();
        pad = SDL_JoystickOpen(padIndex);
        stick = SDL_JoystickOpen(stickIndex);
        ASSERT_TRUE(pad && stick) << SDL_GetError();
        state.portTable = &table;
        state.romSet = &romSet;
        state.keyboard = &keyboard;
        // Made after the devices are attached and the state is filled in, since the slots it sets
        // up in state.joysticks are searched right below.
        joysticks = std::make_unique<JoystickSubsystem>(state);
        for (int slot = 0; slot < state.joystickCount; ++slot) {
            // SDL gives the same SDL_Joystick for a device that is opened twice and counts the
            // opens, so the pointers can be compared and the fixture still has its own close to
            // make.
            if (state.joysticks[slot].device == pad) padSlot = slot;
            if (state.joysticks[slot].device == stick) stickSlot = slot;
        }
        ASSERT_TRUE(padSlot >= 0 && stickSlot >= 0);
        for (int axis = 0; axis < 6; ++axis) SetAxis(pad, axis, 0x8000);
    }

    void TearDown() override {
        // The subsystem goes first, while SDL and both devices still exist.
        joysticks.reset();
        if (stick) SDL_JoystickClose(stick);
        if (pad) SDL_JoystickClose(pad);
        // The stick was attached last and has the higher index. Detaching the pad first would move
        // the stick down by one and leave stickIndex naming the wrong device.
        if (stickIndex >= 0) SDL_JoystickDetachVirtual(stickIndex);
        if (padIndex >= 0) SDL_JoystickDetachVirtual(padIndex);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        keyboard.ReleaseAll();
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    // Takes the axis in the dialogs' scale of 0 to 0xFFFF and shifts it to SDL's signed one: 0
    // becomes -32768, 0x8000 becomes 0 and 0xFFFF becomes 32767. SDL applies the value at its next
    // joystick update, not at once.
    static void SetAxis(SDL_Joystick* joystick, int sdlAxis, uint32_t value) {
        SDL_JoystickSetVirtualAxis(joystick, sdlAxis,
                                   static_cast<Sint16>(static_cast<int32_t>(value) - 32768));
    }
    // The joystick number in a code counts from one and sits above the low byte: slot 0 gives
    // 0x100, slot 1 gives 0x200.
    uint32_t Joy(int slot) const { return static_cast<uint32_t>(slot + 1) << 8; }

    // A capture that misses its key would wait forever: Escape ends it after two seconds.
    void DoubleClickWithGuard(ControlsDialog& dialog, int row) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] { keyboard.Set(DIK_ESCAPE, true); });
        guard.start(2000);
        // Does not return until the capture is over. The guard, and the timers that the tests
        // start before the call, fire from the event loop that runs inside it.
        emit dialog.List()->itemDoubleClicked(dialog.List()->topLevelItem(row), 0);
        guard.stop();
    }
};

using ControlsDialogTest = ControlsFixture;
using AnalogDialogTest = ControlsFixture;

TEST_F(ControlsDialogTest, RowsShowEveryEntryWithItsControl) {
    // From the top, an analog code holds the high byte of the maximum, the high byte of the
    // minimum, bit 12 for inversion, the joystick number and the axis number. The range here is
    // 0x1000 to 0xF000.
    table.entries[5].code = static_cast<int32_t>(0xF0101000u | Joy(padSlot) | 4);  // X rotation, inverted
    table.entries[6].code = static_cast<int32_t>(Joy(stickSlot) | 2);  // the stick has no Z rotation
    // Neither 0 nor 1: the box must show as checked for it, and a dialog that stored the box while
    // filling the rows would turn the 2 into a 1.
    state.analogSelected[3] = 2;
    ControlsDialog dialog(&state, nullptr, nullptr);
    QTreeWidget* list = dialog.List();

    EXPECT_EQ(dialog.windowTitle(), "Controls configuration");
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), "Input");
    EXPECT_EQ(list->headerItem()->text(1), "Key");
    EXPECT_EQ(list->columnWidth(0), 200);
    EXPECT_EQ(list->columnWidth(1), 170);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    bool textFound = false;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        textFound |= label->text() ==
                     "Double click to configure the control. Check the box next to a control to enable\n"
                     "analog input, then double click to select the joy/axis to map to the analog port";
    }
    EXPECT_TRUE(textFound);

    ASSERT_EQ(list->topLevelItemCount(), 40);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        QTreeWidgetItem* item = list->topLevelItem(i);
        EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), i);
        EXPECT_EQ(item->text(0).toStdString(), table.entries[i].name);
        const bool analog = i == 5 || i == 6;
        // Qt draws a box for a row that has check state data, even when it is unchecked, so a
        // digital row must have no such data at all.
        EXPECT_EQ(item->data(0, Qt::CheckStateRole).isValid(), analog) << "check boxes on analog rows only";
        EXPECT_EQ((item->flags() & Qt::ItemIsUserCheckable) != 0, analog);
        if (!analog) {
            EXPECT_EQ(item->text(1).toStdString(), ControlName(static_cast<uint32_t>(table.entries[i].code)));
        }
    }
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Up");
    EXPECT_EQ(list->topLevelItem(7)->text(1), "") << "code 0 is unmapped";
    EXPECT_EQ(list->topLevelItem(10)->text(1), "Joy 1 Up");
    EXPECT_EQ(list->topLevelItem(15)->text(1), "Joy 1 Button 2");
    EXPECT_EQ(list->topLevelItem(5)->text(1), QString("Analog Joy %1 X Rotation (Inv)").arg(padSlot + 1));
    // The axis name is empty for an axis that the device lacks, which leaves the space at the end.
    EXPECT_EQ(list->topLevelItem(6)->text(1), QString("Analog Joy %1 ").arg(stickSlot + 1));
    EXPECT_EQ(list->topLevelItem(5)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(6)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(state.analogSelected[3], 2) << "filling the rows is not a user's change";
}

TEST_F(ControlsDialogTest, CaptureTakesTheKeyAndEscapeKeepsTheOldCode) {
    ControlsDialog dialog(&state, nullptr, nullptr);
    QTreeWidget* list = dialog.List();
    const int32_t oldCode = table.entries[10].code;  // Joy 1 Up

    // The key arrives as a window event while the capture waits; a close request meanwhile
    // is not taken.
    dialog.show();
    QString shownWhileWaiting;
    // Runs inside the wait that the double click starts, which is when the prompt can be read and
    // a close can be tried.
    QTimer::singleShot(30, [&] {
        shownWhileWaiting = list->topLevelItem(4)->text(1);
        dialog.close();
        // Qt takes ownership of a posted event, hence the new. The native scan code is the X11
        // one, 8 above the key's own number: 30 is DIK_A.
        QCoreApplication::postEvent(list,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 30 + 8, 0, 0));
    });
    DoubleClickWithGuard(dialog, 4);
    EXPECT_EQ(shownWhileWaiting, "Press a button or key");
    EXPECT_EQ(table.entries[4].code, DIK_A);
    EXPECT_EQ(list->topLevelItem(4)->text(1), "A");
    EXPECT_TRUE(dialog.isVisible());
    // The captured key is so far in the table alone; the file is written when the dialog closes.
    EXPECT_FALSE(fs::exists("CFG/ctltest.input"));

    // A's release never reached the keyboard state (the capture had ended); the next capture
    // must still wait for a new press, here Escape.
    QTimer::singleShot(30, [this] { keyboard.Set(DIK_ESCAPE, true); });
    DoubleClickWithGuard(dialog, 10);
    EXPECT_EQ(table.entries[10].code, oldCode);
    EXPECT_EQ(list->topLevelItem(10)->text(1), "Joy 1 Up");

    // Rows outside the table do nothing.
    dialog.DoubleClickRow(-1);
    dialog.DoubleClickRow(40);
}

// The user chooses Z for Player 1 Up, where Z is already Player 1 Button 1: both rows say
// so, and the choice stands. Defaults then puts the table's codes back.
TEST_F(ControlsDialogTest, ASharedKeyIsShownAndDefaultsPutTheTableBack) {
    ControlsDialog dialog(&state, nullptr, nullptr);
    QTreeWidget* list = dialog.List();
    // No play settings were passed in, so there is no hotkeys page.
    ASSERT_EQ(dialog.Pages()->count(), 1);
    EXPECT_EQ(dialog.Pages()->tabText(0), "Controls");
    EXPECT_TRUE(list->topLevelItem(4)->toolTip(1).isEmpty()) << "the default table shares nothing";

    QTimer::singleShot(30, [this] { keyboard.Set(DIK_Z, true); });
    DoubleClickWithGuard(dialog, 0);
    EXPECT_EQ(table.entries[0].code, DIK_Z) << "the user decides: the key is taken";
    EXPECT_EQ(dialog.Notice()->text(), "Z is also mapped to Player 1 Button 1.");
    EXPECT_EQ(list->topLevelItem(0)->toolTip(1), "Also mapped to Player 1 Button 1");
    EXPECT_EQ(list->topLevelItem(4)->toolTip(1), "Also mapped to Player 1 Up");
    // Row 1 shares its key with nothing, so its colour serves as the plain one.
    EXPECT_NE(list->topLevelItem(0)->foreground(1).color(), list->topLevelItem(1)->foreground(1).color());
    keyboard.ReleaseAll();

    // Written without telling the dialog: Defaults has to refill the text as well as the code,
    // even for a row that no capture touched.
    table.entries[9].code = 0x21;  // F, somewhere else
    dialog.RestoreDefaults();
    // A fresh table that hides the fixture's member of the same name, so the expected codes do not
    // depend on the copy the rom set points at.
    const InputPortTable defaults = BoardControls();
    for (size_t i = 0; i < table.entries.size(); ++i)
        EXPECT_EQ(table.entries[i].code, defaults.entries[i].code) << i;
    EXPECT_EQ(list->topLevelItem(0)->text(1), "Up");
    EXPECT_EQ(list->topLevelItem(9)->text(1).toStdString(),
              ControlName(static_cast<uint32_t>(defaults.entries[9].code)));
    EXPECT_TRUE(list->topLevelItem(0)->toolTip(1).isEmpty());
    EXPECT_TRUE(list->topLevelItem(4)->toolTip(1).isEmpty());
}

TEST_F(ControlsDialogTest, CheckBoxAndCloseStoreTheMapping) {
    // Range 0x2000 to 0xE000, inverted, axis 1. The box and the code are stored apart, so this
    // must come through the box changes and the save as it is.
    const uint32_t analogCode = 0xE0201000u | Joy(padSlot) | 1;
    table.entries[5].code = static_cast<int32_t>(analogCode);
    // Port 5 belongs to row 6, so unchecking row 6 clears this, while checking row 5 sets port 3.
    state.analogSelected[5] = 1;
    ControlsDialog dialog(&state, nullptr, nullptr);
    QTreeWidget* list = dialog.List();
    list->topLevelItem(5)->setCheckState(0, Qt::Checked);
    list->topLevelItem(6)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(state.analogSelected[3], 1);
    EXPECT_EQ(state.analogSelected[5], 0);
    // A digital row has no box: checking it changes nothing.
    table.entries[8].port = 4;
    list->topLevelItem(8)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(state.analogSelected[4], 0);

    dialog.show();
    dialog.CloseDialog();
    EXPECT_FALSE(dialog.isVisible());
    const std::string bytes = ReadFile("CFG/ctltest.input");
    // 40 codes of four bytes, then one byte for each of eight analog ports: 160 + 8.
    ASSERT_EQ(bytes.size(), 168u);
    EXPECT_EQ(CodeAt(bytes, 5), analogCode) << "the code is not changed by the box";
    EXPECT_EQ(CodeAt(bytes, 0), 0xC8u);
    // The length is passed because the text starts with a zero byte and would otherwise end there.
    // The 1 is at byte 163, which is port 3.
    EXPECT_EQ(bytes.substr(160), std::string("\0\0\0\1\0\0\0\0", 8));
}

TEST_F(ControlsDialogTest, WindowCloseWritesTheFileAndEscapeDoesNotClose) {
    table.entries[3].code = DIK_Z;
    ControlsDialog dialog(&state, nullptr, nullptr);
    dialog.show();
    // sendEvent delivers before it returns and does not take the event over, so the event can live
    // on the stack.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(fs::exists("CFG/ctltest.input"));
    // The window's own close has to save just as CloseDialog does.
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    const std::string bytes = ReadFile("CFG/ctltest.input");
    ASSERT_EQ(bytes.size(), 168u);
    EXPECT_EQ(CodeAt(bytes, 3), uint32_t{DIK_Z});
}

TEST_F(ControlsDialogTest, DoubleClickOnAnAnalogRowRunsTheAnalogDialog) {
    table.entries[5].code = static_cast<int32_t>(Joy(padSlot));
    ControlsDialog dialog(&state, nullptr, nullptr);
    // Armed before the double click, since DoubleClickRow comes back after the analog dialog has
    // ended.
    WhenModal<AnalogDialog>([this](AnalogDialog* analog) {
        // Looked up by axis number, because positions in the list differ from the numbers when a
        // device lacks an axis.
        analog->Axes()->setCurrentIndex(analog->Axes()->findData(1));
        analog->Invert()->setChecked(true);
        // Reset drops the old range and each Tick takes one reading into the new one. 0x2000 and
        // then 0xD000 give 20 as the minimum byte and D0 as the maximum, which with bit 12 and
        // axis 1 make 0xD0201000 plus the joystick and axis.
        analog->Reset();
        SetAxis(pad, 1, 0x2000);
        analog->Tick();
        SetAxis(pad, 1, 0xD000);
        analog->Tick();
        analog->Ok();
    });
    dialog.DoubleClickRow(5);
    EXPECT_EQ(static_cast<uint32_t>(table.entries[5].code), 0xD0201000u | Joy(padSlot) | 1);
    EXPECT_EQ(dialog.List()->topLevelItem(5)->text(1),
              QString("Analog Joy %1 Y Axis (Inv)").arg(padSlot + 1));
}

TEST_F(ControlsDialogTest, TheHotkeysPageTakesANewKeyAndSaysWhenAGameControlHasIt) {
    PlaySettings play;
    ControlsDialog dialog(&state, nullptr, nullptr, &play);
    ASSERT_NE(dialog.Hotkeys(), nullptr);
    auto* pages = dialog.findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->tabText(0), "Controls");
    EXPECT_EQ(pages->tabText(1), "Hotkeys");
    QTreeWidget* list = dialog.Hotkeys()->List();
    // One row as name|key|note. An empty note leaves the bar at the end.
    auto row = [list](int r) {
        QStringList texts;
        for (int c = 0; c < 3; ++c) texts << list->topLevelItem(r)->text(c);
        return texts.join('|').toStdString();
    };
    // Every hotkey, the play features' first.
    ASSERT_EQ(list->topLevelItemCount(), HOTKEY_COUNT);
    EXPECT_EQ(row(0), "Fast forward (hold)|Tab|");
    EXPECT_EQ(row(1), "Rewind (hold)|`|");
    EXPECT_EQ(row(2), "Screenshot|F12|");

    // Player 1 Button 1 mapped to Tab on the other page: the hotkey says it does nothing.
    table.entries[4].code = DIK_TAB;
    pages->setCurrentIndex(1);
    EXPECT_EQ(row(0), "Fast forward (hold)|Tab|Does nothing: the key is " +
                          std::string(table.entries[4].name) + "'s");

    // A new key for it; then Escape keeps that one, and a joystick button is taken as well.
    QTimer::singleShot(30, [this] { keyboard.Set(0x21, true); });  // F
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [this] { keyboard.Set(DIK_ESCAPE, true); });
    // Starting a timer that is running begins its two seconds again, so one guard serves the
    // captures below. The second capture runs on what is left of this start.
    guard.start(2000);
    dialog.Hotkeys()->DoubleClickRow(0);
    EXPECT_EQ(play.Binding(Hotkey::FastForward).control.value, 0x21);
    EXPECT_EQ(row(0), "Fast forward (hold)|F|");
    QTimer::singleShot(30, [this] { keyboard.Set(DIK_ESCAPE, true); });
    dialog.Hotkeys()->DoubleClickRow(0);
    EXPECT_EQ(play.Binding(Hotkey::FastForward).control.value, 0x21);
    // SDL counts buttons from 0 and the control codes count from 1, so button 0 is Button(1, 1).
    // The expected text names joystick 1, which takes the pad to be in the first slot.
    QTimer::singleShot(30, [this] { SDL_JoystickSetVirtualButton(pad, 0, 1); });
    guard.start(2000);
    dialog.Hotkeys()->DoubleClickRow(2);
    // Let go, so that the next capture does not find the button still down.
    SDL_JoystickSetVirtualButton(pad, 0, 0);
    EXPECT_EQ(play.Binding(Hotkey::Screenshot).control.value, ControlCode::Button(1, 1).value);
    // Player 2's first button by default: the hotkey gives way to it.
    EXPECT_EQ(row(2), "Screenshot|Joy 1 Button 1|Does nothing: the key is Player 2 Button 1's");
    dialog.Hotkeys()->DoubleClickRow(HOTKEY_COUNT);  // no such row

    // A key another hotkey has is said on both rows; Left Ctrl held with a key is part of it.
    const int reset = static_cast<int>(Hotkey::Reset);
    QTimer::singleShot(30, [this] { keyboard.Set(DIK_F3, true); });
    guard.start(2000);
    dialog.Hotkeys()->DoubleClickRow(2);
    EXPECT_EQ(row(2), "Screenshot|F3|Also the key of Reset");
    EXPECT_EQ(row(reset), "Reset|F3|Also the key of Screenshot");
    QTimer::singleShot(30, [this] {
        keyboard.Set(DIK_LCONTROL, true);
        keyboard.Set(DIK_F3, true);
    });
    guard.start(2000);
    dialog.Hotkeys()->DoubleClickRow(2);
    EXPECT_EQ(row(2), "Screenshot|Left Ctrl+F3|");
    // Left Ctrl+F3 and F3 alone count as different keys, so the note on Reset goes away too.
    EXPECT_EQ(row(reset), "Reset|F3|");

    // Defaults on this page puts back the hotkeys and leaves the controls as they are.
    QPushButton* defaults = nullptr;
    for (auto* button : dialog.findChildren<QPushButton*>())
        if (button->text() == "Defaults") defaults = button;
    ASSERT_NE(defaults, nullptr);
    // The button acts on the page in front, here the hotkeys page.
    defaults->click();
    EXPECT_EQ(play.Binding(Hotkey::FastForward).control.value, DIK_TAB);
    // The whole binding is compared, so a Left Ctrl left over from the last capture would be
    // noticed.
    EXPECT_EQ(play.Binding(Hotkey::Screenshot), HotkeyOf(Hotkey::Screenshot).defaultBinding);
    EXPECT_EQ(table.entries[4].code, DIK_TAB);
    EXPECT_EQ(row(0), "Fast forward (hold)|Tab|Does nothing: the key is " +
                          std::string(table.entries[4].name) + "'s");
}

TEST_F(ControlsDialogTest, ConfigureControlsRunsTheDialogOnlyWhileAGameRuns) {
    App app;
    // The session gets its input state by hand so that no game has to be loaded. The state points
    // at the fixture's table and rom set, which outlive the app.
    SessionProbe(*app.session).input = std::make_unique<InputState>();
    app.session->Input()->portTable = &table;
    app.session->Input()->romSet = &romSet;
    SessionProbe(*app.session).gameActive = false;
    app.MenuCommand(ID_CONFIGURE_CONTROLS);
    EXPECT_FALSE(fs::exists("CFG/ctltest.input"));
    SessionProbe(*app.session).gameActive = true;
    bool seen = false;
    // The callback has to close the dialog, or MenuCommand would keep waiting for a user.
    WhenModal<ControlsDialog>([&seen](ControlsDialog* dialog) {
        seen = true;
        dialog->CloseDialog();
    });
    app.MenuCommand(ID_CONFIGURE_CONTROLS);
    EXPECT_TRUE(seen);
    EXPECT_EQ(ReadFile("CFG/ctltest.input").size(), 168u);
}

TEST_F(AnalogDialogTest, ResetThenFullTravelRecordsTheRange) {
    const uint32_t start = 0xC0400000u | Joy(padSlot) | 0;
    AnalogDialog dialog(&state, start, nullptr);
    EXPECT_TRUE(dialog.Ticking());
    // A code keeps the high byte of each end: 40 stands for 0x4000, which is 16384, and C0 for
    // 0xC000, which is 49152.
    EXPECT_EQ(dialog.MinText()->text(), "16384");
    EXPECT_EQ(dialog.MaxText()->text(), "49152");
    dialog.Reset();
    // The lowest value, 0x1234 (4660), and the highest, 0xFEDC (65244), come before the last one,
    // so the ends must be remembered while the value shown goes back to the centre, 32768.
    const uint32_t travel[] = {0x8000, 0x3456, 0x1234, 0x9000, 0xFEDC, 0x8000};
    for (uint32_t value : travel) {
        SetAxis(pad, 0, value);
        dialog.Tick();
    }
    EXPECT_EQ(dialog.MinText()->text(), "4660");
    EXPECT_EQ(dialog.ValueText()->text(), "32768");
    EXPECT_EQ(dialog.MaxText()->text(), "65244");
    dialog.Ok();
    EXPECT_FALSE(dialog.Ticking());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The low bytes are cut off: 0xFEDC leaves FE and 0x1234 leaves 12.
    EXPECT_EQ(dialog.Code(), 0xFE120000u | Joy(padSlot) | 0);

    // Without a reset the range only widens from the code's calibration; Invert adds bit 12.
    AnalogDialog again(&state, 0xC0400000u | Joy(padSlot) | 0, nullptr);
    // 0x5000 lies between 0x4000 and 0xC000, so the range stays as the code had it.
    SetAxis(pad, 0, 0x5000);
    again.Tick();
    again.Invert()->setChecked(true);
    again.Ok();
    EXPECT_EQ(again.Code(), 0xC0401000u | Joy(padSlot) | 0);
}

TEST_F(AnalogDialogTest, ListsDevicesAndOnlyTheAxesEachHas) {
    const uint32_t start = 0x80801000u | Joy(stickSlot) | 4;
    AnalogDialog dialog(&state, start, nullptr);
    QComboBox* devices = dialog.Devices();
    QComboBox* axes = dialog.Axes();
    ASSERT_EQ(devices->count(), state.joystickCount);
    EXPECT_EQ(devices->itemText(padSlot), "Velkor Test Pad");
    EXPECT_EQ(devices->itemText(stickSlot), "Velkor Test Stick");
    EXPECT_EQ(devices->currentIndex(), stickSlot);
    EXPECT_TRUE(dialog.Invert()->isChecked());

    std::vector<int> numbers;
    std::vector<std::string> names;
    for (int i = 0; i < axes->count(); ++i) {
        // The item's data is the axis number used in a code. The stick has no number 2, so from
        // there on position and number part: position 2 is number 3.
        numbers.push_back(axes->itemData(i).toInt());
        names.push_back(axes->itemText(i).toStdString());
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(names, (std::vector<std::string>{"X Axis", "Y Axis", "Z Axis", "X Rotation"}));
    EXPECT_EQ(axes->currentIndex(), 3) << "the item whose data is 4";
    EXPECT_EQ(axes->currentData().toInt(), 4);

    // Another device: its six axes, none selected; OK without an axis keeps the code.
    devices->setCurrentIndex(padSlot);
    EXPECT_EQ(axes->count(), 6);
    EXPECT_EQ(axes->currentIndex(), -1);
    dialog.Ok();
    EXPECT_EQ(dialog.Code(), start);
}

TEST_F(AnalogDialogTest, OnlyOkCloses) {
    AnalogDialog dialog(&state, Joy(padSlot), nullptr);
    dialog.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &escape);
    // Unlike the controls dialog, this one turns down a window close as well, and its timer must
    // go on running after the refusal.
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Ticking());
    dialog.Ok();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(AnalogDialogNoJoystick, EmptyListsAndZeroValue) {
    // There is no fixture here to make the application object, which Qt needs before a widget is
    // created.
    EnsureQApplication();
    InputState state;  // nothing opened: no joystick slot has a device
    const uint32_t start = 0xA0501000u | 0x100 | 2;
    AnalogDialog dialog(&state, start, nullptr);
    EXPECT_EQ(dialog.Devices()->count(), 0);
    EXPECT_EQ(dialog.Axes()->count(), 0);
    dialog.Tick();
    EXPECT_EQ(dialog.ValueText()->text(), "0");
    dialog.Ok();
    EXPECT_EQ(dialog.Code(), start) << "no device to name: the code handed in is kept";
}

}  // namespace
