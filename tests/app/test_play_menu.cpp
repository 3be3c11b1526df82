// The play features' menu items: the state slot submenus with their dates and pictures, the
// undo items, the fast-forward switch and the screenshot, on the loop romset.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/play_menu.h"
#include "platform/png_file.h"
#include "session/session.h"
#include "tests/app/headless_window.h"
#include "tests/loop_machine.h"
#include "tests/qt_application.h"
#include "tests/session/session_fixture.h"
#include "tests/session_probe.h"

namespace {

namespace fs = std::filesystem;

// Triggers the play features by their menu ids in a headless window and checks the outcome in the
// items, the session's state and the files written. The members are built in the order declared,
// so the folder is there before the app, and session can bind to what app holds. A test loads the
// romset and sets gameActive by hand in place of a run. Slot items are read after Open has sent
// aboutToShow, and the fixed items' enabled states after RefreshWindowState, so those calls come
// before the checks that depend on them.
class PlayMenu : public ::testing::Test {
protected:
    InTempFolder folder;
    App app;
    Session& session = *app.session;

    void SetUp() override {
        LoopSet();
        ResetLoopMachine();
        OpenHeadlessWindow(app);
        session.SetRomSetName("loopset");
    }
    void TearDown() override {
        // A test that stops at a failed load has no machine, so Unload is called only for a loaded
        // one.
        if (session.LoadedMachine()) session.Unload();
        ResetLoopMachine();
    }

    QMenu* Menu(const char* name) { return app.window->menuBar()->findChild<QMenu*>(name); }
    // What the submenu shows when it opens: each item's text, enabled state and whether it
    // has a picture.
    struct Shown {
        std::string text;
        bool enabled;
        bool picture;
    };
    std::vector<Shown> Open(QMenu* menu) {
        // Emitting the signal runs its directly connected slots before returning, so the items are
        // up to date when read below and no popup has to be shown.
        emit menu->aboutToShow();
        std::vector<Shown> shown;
        for (QAction* action : menu->actions())
            shown.push_back({action->text().toStdString(), action->isEnabled(), !action->icon().isNull()});
        return shown;
    }
    bool Enabled(int id) { return MenuItemEnabled(id); }
    bool MenuItemEnabled(int id) {
        for (QAction* action : app.window->findChildren<QAction*>())
            if (action->data().toInt() == id) return action->isEnabled();
        // An id without an item reads the same as a disabled one, so only an expected true proves
        // that the item exists.
        return false;
    }
};

TEST_F(PlayMenu, TheSlotMenusListEverySlotWithItsDateAndPictureOrAsEmpty) {
    ASSERT_TRUE(session.LoadRomSet());
    SessionProbe(session).gameActive = true;  // as Run has it
    fs::create_directory("STATES");
    std::ofstream("STATES/loopset2.sta") << "a state";
    const std::vector<uint32_t> pixels(320 * 240, 0xFF00FF00u);
    ASSERT_TRUE(WritePngFile("STATES/loopset2.png", 320, 240, pixels.data()));
    std::ofstream("STATES/loopset7.sta") << "a state without its picture";
    // 2024-06-15 12:00:00 UTC
    const auto when = std::chrono::system_clock::from_time_t(1718452800);
    // Set after the file is written and closed, because writing would move the time on to now.
    fs::last_write_time("STATES/loopset2.sta", std::chrono::file_clock::from_sys(when));

    for (const char* name : {"saveState", "loadState"}) {
        SCOPED_TRACE(name);
        const bool loading = std::string(name) == "loadState";
        ASSERT_NE(Menu(name), nullptr);
        const std::vector<Shown> shown = Open(Menu(name));
        ASSERT_EQ(shown.size(), 10u);
        for (int slot = 0; slot < 10; ++slot) {
            const Shown& item = shown[static_cast<size_t>(slot)];
            const std::string label = "Slot " + std::to_string(slot) + "\t";
            // Asserted before the cut below: a text shorter than the label's 7 characters would
            // make substr throw.
            ASSERT_EQ(item.text.substr(0, label.size()), label) << item.text;
            const std::string when = item.text.substr(label.size());
            if (slot == 2 || slot == 7) {
                EXPECT_EQ(when.size(), 19u) << when;  // yyyy-MM-dd hh:mm:ss, local time
                // Noon UTC on 15 June is still the 15th at UTC-12 and already the 16th at UTC+14,
                // so the prefix stops at the tens digit of the day and holds in every time zone.
                // Slot 7 was written just now and has no fixed date to compare.
                EXPECT_TRUE(slot != 2 || when.starts_with("2024-06-1")) << when;
                EXPECT_TRUE(item.enabled);
                EXPECT_EQ(item.picture, slot == 2);
            } else {
                EXPECT_EQ(when, "empty");
                EXPECT_EQ(item.enabled, !loading) << "an empty slot can be saved to, not loaded";
                EXPECT_FALSE(item.picture);
            }
        }
    }
}

TEST_F(PlayMenu, SavingFromTheMenuWritesTheSlotAndItsPictureAndUndoPutsTheSlotBack) {
    ASSERT_TRUE(session.LoadRomSet());
    SessionProbe(session).gameActive = true;  // as Run has it
    uint8_t chunk[16] = {7};
    SessionProbe(session).stateFile.AddMemoryChunk("CHUNK", chunk,
                                                   sizeof chunk);  // the loop machine has none
    app.RefreshWindowState();
    EXPECT_FALSE(Enabled(ID_UNDO_SAVE_STATE));
    EXPECT_FALSE(Enabled(ID_UNDO_LOAD_STATE));

    Open(Menu("saveState"));  // its items are made as it opens
    // The slot ids run on from slot 0, so + 4 is slot 4.
    TriggerMenuItem(app.window.get(), ID_SAVE_SLOT_0 + 4);
    EXPECT_TRUE(fs::is_regular_file("STATES/loopset4.sta"));
    EXPECT_TRUE(fs::is_regular_file("STATES/loopset4.png"));
    EXPECT_EQ(session.StateSlot(), 4);
    EXPECT_EQ(std::string(session.Message()), "State 4 Saved");
    app.RefreshWindowState();
    ASSERT_TRUE(Enabled(ID_UNDO_SAVE_STATE));
    // Cuts off the 7 characters of "Slot 4" and its tab, leaving the date or "empty". This opening
    // also makes the load item triggered below.
    EXPECT_NE(Open(Menu("loadState"))[4].text.substr(7), "empty");
    // Saving has already selected slot 4; moving to 1 first lets the check after the load show
    // that loading selects its slot too.
    session.SetStateSlot(1);
    TriggerMenuItem(app.window.get(), ID_LOAD_SLOT_0 + 4);
    EXPECT_EQ(session.StateSlot(), 4);
    EXPECT_EQ(std::string(session.Message()), "State 4 Loaded");

    // Slot 4 was empty before the save, so putting it back means that both files go, and the item
    // is disabled again with nothing left to undo.
    TriggerMenuItem(app.window.get(), ID_UNDO_SAVE_STATE);
    EXPECT_FALSE(fs::exists("STATES/loopset4.sta"));
    EXPECT_FALSE(fs::exists("STATES/loopset4.png"));
    app.RefreshWindowState();
    EXPECT_FALSE(Enabled(ID_UNDO_SAVE_STATE));
    EXPECT_EQ(Open(Menu("loadState"))[4].text.substr(7), "empty");
}

TEST_F(PlayMenu, FastForwardIsASwitchTheTitleSaysFastAndTheItemsAreGreyedWhileIdle) {
    app.RefreshWindowState();
    for (int id : {ID_FAST_FORWARD, ID_SCREENSHOT, ID_UNDO_LOAD_STATE, ID_UNDO_SAVE_STATE})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Menu("saveState")->isEnabled());
    EXPECT_FALSE(Menu("loadState")->isEnabled());
    // Triggered while idle, it must not even create the folder.
    TriggerMenuItem(app.window.get(), ID_SCREENSHOT);
    EXPECT_FALSE(fs::exists("SCREENSHOTS"));

    ASSERT_TRUE(session.LoadRomSet());
    SessionProbe(session).gameActive = true;  // as Run has it
    app.RefreshWindowState();
    EXPECT_TRUE(Enabled(ID_FAST_FORWARD));
    EXPECT_TRUE(Menu("saveState")->isEnabled());
    // With the throttle at 1 the audio sets the pace except during fast-forward, so AudioPaced is
    // expected false while fast and true again after.
    session.SetThrottle(1);
    TriggerMenuItem(app.window.get(), ID_FAST_FORWARD);
    EXPECT_TRUE(session.FastForwarding());
    EXPECT_FALSE(session.AudioPaced());
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_FAST_FORWARD));
    EXPECT_EQ(app.window->windowTitle().toStdString(), "Loop Test - Fast");
    TriggerMenuItem(app.window.get(), ID_FAST_FORWARD);
    EXPECT_FALSE(session.FastForwarding());
    EXPECT_TRUE(session.AudioPaced());
    EXPECT_EQ(app.window->windowTitle().toStdString(), "Loop Test");

    TriggerMenuItem(app.window.get(), ID_SCREENSHOT);
    // The 30 characters are 18 of "Screenshot saved: " and 12 of "SCREENSHOTS/"; the file name
    // after them is not checked.
    EXPECT_EQ(std::string(session.Message()).substr(0, 30), "Screenshot saved: SCREENSHOTS/");
}

}  // namespace
