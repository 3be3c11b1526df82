// The window session as a user meets it: failed loads, the log, loading while a romset runs,
// recent and dropped romsets, the window's scale and the pause in the background.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/debug_tool_window.h"
#include "app/debug_tools.h"
#include "app/load_rom_dialog.h"
#include "app/log_window.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "core/machine.h"
#include "host/input/host_keyboard.h"
#include "host/video/presenter.h"
#include "platform/key_codes.h"
#include "platform/settings.h"
#include "tests/fake_machine.h"
#include "tests/loop_machine.h"
#include "tests/qt_application.h"
#include "tests/session/session_fixture.h"
#include "tests/session_probe.h"

namespace {

// Runs the app with its window and checks what a user would see of a session: boxes, titles,
// queued messages, settings and files. Start creates the app from a romset name and a frame count;
// after that a test either lets session.Run do the work or puts a fake machine in place with
// Running and calls the app directly. In the second case nothing acts on the requests, so loads
// and unloads stay queued until Messages takes them out and the test can compare them. Work that
// opens a modal box needs its handler set up beforehand, because the box holds the caller until it
// is closed.
class WindowSession : public ::testing::Test {
protected:
    InTempFolder folder;
    App app;
    Session& session = *app.session;

    void SetUp() override {
        // Qt needs its application object before the first widget is made, which Start may do.
        EnsureQApplication();
        LoopSet();
        ResetLoopMachine();
    }
    // Reset after the test as well as before, because a test can set globals such as unloadAtFrame
    // that outlive the fixture.
    void TearDown() override { ResetLoopMachine(); }
    // A window session (offscreen) started with these options.
    void Start(const char* romSet, int frames) {
        RunOptions options;
        options.romSet = romSet;
        options.frames = frames;
        // A failed assertion here returns from Start alone; the calling test goes on, with the
        // failure recorded.
        ASSERT_TRUE(app.Create(options));
    }
    // A romset running as the loop leaves it between frames.
    FakeMachine& Running() {
        // Static because the session keeps a pointer to it after this function returns. The tests
        // share the one object, and each call fills in its names again.
        static RomSet running;
        running.shortName = "crysking";
        running.description = "Crystal of the Kings";
        auto machine = std::make_unique<FakeMachine>();
        // Taken before the pointer is moved away; the machine itself stays where it is on the
        // heap. The reference is good only until the session's machine is reset.
        FakeMachine& fake = *machine;
        SessionProbe(session).machine = std::move(machine);
        SessionProbe(session).romSet = &running;
        SessionProbe(session).gameActive = true;
        SessionProbe(session).running = true;
        return fake;
    }
    std::vector<PrivateMessage> Messages() {
        std::vector<PrivateMessage> taken;
        // Takes one message at a time until None, which empties the queue. A later call therefore
        // returns only what was queued since, and each comparison covers one user action.
        for (PrivateMessage m; (m = session.PumpMessages()) != PrivateMessage::None;) taken.push_back(m);
        return taken;
    }
};

// The load's console lines reach a box and the log window, as well as standard error.
TEST_F(WindowSession, AFailedLoadShowsItsLinesInTheWindow) {
    Start("nosuchset", 0);
    QString boxText;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        boxText = box->text();
        box->accept();
        // The run was started with a frame count of 0, so the handler asks for the quit that lets
        // Run return.
        app.RequestQuit();
    });
    ::testing::internal::CaptureStderr();
    session.Run();
    // Searching backwards from position 0 can only match at the start, so this checks the
    // beginning of the output and allows more lines after it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("Unable to find driver for nosuchset\n", 0), 0u);
    EXPECT_TRUE(boxText.contains("nosuchset could not be loaded")) << boxText.toStdString();
    EXPECT_TRUE(boxText.contains("Unable to find driver for nosuchset")) << boxText.toStdString();
    ASSERT_NE(app.log, nullptr);
    EXPECT_EQ(app.log->Lines(), QStringList{"Unable to find driver for nosuchset"});
    EXPECT_TRUE(app.log->isVisible()) << "opened on the first line";
    EXPECT_EQ(app.window->windowTitle(), "Velkor System Emulator");
}

// Scripts never wait on a box.
TEST_F(WindowSession, WithAFrameCountAFailedLoadShowsNoBox) {
    Start("nosuchset", 5);
    bool boxShown = false;
    QTimer watch;  // a box would hold the run: it is closed and counted
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            boxShown = true;
            modal->close();
        }
    });
    // A modal box runs its own event loop, in which this timer still fires. A box shown by mistake
    // is closed within about 10 ms and reported, instead of hanging the test.
    watch.start(10);
    ::testing::internal::CaptureStderr();
    session.Run();
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(session.ExitCode(), 1);
    EXPECT_EQ(app.FailedLoadLines(), QStringList{"Unable to find driver for nosuchset"});
    // Help > Log shows the lines again after the log window was closed.
    app.log->close();
    // The log window exists already, so this checks that a closed one is shown again.
    TriggerMenuItem(app.window.get(), ID_SHOW_LOG);
    EXPECT_TRUE(app.log->isVisible());
}

TEST_F(WindowSession, LoadingWhileARomsetRunsAsksFirst) {
    Start("", 0);
    Running();
    // No comes first: its empty queue shows that refusing requests nothing. With Yes first, the
    // name would already be evosocc before the refusal was tried.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            // Clicking the real button closes the box with that answer, which releases the dialog
            // code waiting for it.
            box->button(answer)->click();
        });
        LoadRomDialog dialog(&app, app.window.get());
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));  // Evolution Soccer
        // The signal alone does not change the current row, so the row is selected before it is
        // sent, as a real double click would do.
        emit dialog.List()->itemDoubleClicked(dialog.List()->topLevelItem(1), 0);
        EXPECT_EQ(question, "Unload Crystal of the Kings and load evosocc?");
        if (answer == QMessageBox::No) {
            EXPECT_TRUE(Messages().empty());
        } else {
            // The order matters: the running machine has to be unloaded before the next one is
            // loaded.
            EXPECT_EQ(Messages(),
                      (std::vector<PrivateMessage>{PrivateMessage::Unload, PrivateMessage::Load}));
            EXPECT_EQ(session.RomSetName(), "evosocc");
        }
    }
    SessionProbe(session).machine.reset();
}

TEST_F(WindowSession, TheLoadRomDialogLoadsWithEnterAndItsButtons) {
    Start("", 0);
    LoadRomDialog dialog(&app, app.window.get());
    QTreeWidget* list = dialog.List();
    // Every text fits its column.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            EXPECT_GT(list->columnWidth(column),
                      list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(column)))
                << column << "," << row;
    QPushButton* load = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == "Load") load = button;
    }
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->isDefault()) << "Enter loads";
    list->setCurrentItem(list->topLevelItem(1));
    load->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(session.RomSetName(), "evosocc");
    // Nothing is running here, so there is no question and no Unload before the Load.
    EXPECT_EQ(Messages(), (std::vector<PrivateMessage>{PrivateMessage::Load}));

    // Enter in the list loads the selected row.
    LoadRomDialog keys(&app, app.window.get());
    keys.show();
    keys.List()->setFocus();
    keys.List()->setCurrentItem(keys.List()->topLevelItem(0));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Delivered straight to the list and handled before the call returns, so the event can live on
    // the stack; a posted one would be owned and deleted by Qt.
    QApplication::sendEvent(keys.List(), &enter);
    EXPECT_EQ(keys.result(), QDialog::Accepted);
    EXPECT_EQ(session.RomSetName(), "crysking");
    // Exactly one Load: the default button must not answer the same key press a second time.
    EXPECT_EQ(Messages(), (std::vector<PrivateMessage>{PrivateMessage::Load}));

    LoadRomDialog again(&app, app.window.get());
    again.List()->setCurrentItem(again.List()->topLevelItem(1));
    session.SetRomSetName("evosocc");
    again.reject();  // Cancel
    EXPECT_EQ(session.RomSetName(), "evosocc") << "moving the selection alone keeps the name";
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowSession, ALoadedRomsetIsRecentAndLoadsFromThere) {
    unloadAtFrame = 2;  // then idle, where the frame count ends the run
    Start("loopset", 3);
    session.Run();
    ASSERT_EQ(app.settings.recent, (std::vector<std::string>{"loopset"}));
    EXPECT_TRUE(MenuItemEnabled(app.window.get(), ID_RECENT_FIRST));
    // Replaced with another name so that the check below can only pass if the recent item sets it.
    session.SetRomSetName("other");
    TriggerMenuItem(app.window.get(), ID_RECENT_FIRST);
    EXPECT_EQ(session.RomSetName(), "loopset");
    EXPECT_EQ(Messages(), (std::vector<PrivateMessage>{PrivateMessage::Load}));
    TriggerMenuItem(app.window.get(), ID_RECENT_CLEAR);
    EXPECT_TRUE(app.settings.recent.empty());
    EXPECT_FALSE(MenuItemEnabled(app.window.get(), ID_RECENT_FIRST));
}

TEST_F(WindowSession, ADroppedZipOrFolderLoadsItsRomsetFromThere) {
    Start("", 0);
    namespace fs = std::filesystem;
    // One romset as a folder and one as a zip, side by side, so both drops must give the same
    // parent folder as the rom folder.
    fs::create_directories("games/evosocc");
    std::ofstream("games/crysking.zip") << "PK";
    std::ofstream("games/notes.txt") << "x";
    // The drops use relative paths while the session is expected to hold the absolute one.
    const std::string games = fs::absolute("games").string();
    app.DropRomSet("games/crysking.zip");
    EXPECT_EQ(session.RomSetName(), "crysking");
    EXPECT_EQ(session.FirstRomDir(), games);
    EXPECT_EQ(Messages(), (std::vector<PrivateMessage>{PrivateMessage::Load}));
    app.DropRomSet("games/evosocc");
    EXPECT_EQ(session.RomSetName(), "evosocc");
    EXPECT_EQ(session.FirstRomDir(), games);
    EXPECT_EQ(Messages(), (std::vector<PrivateMessage>{PrivateMessage::Load}));
    ::testing::internal::CaptureStderr();
    // A file that is neither a zip nor a folder is named on standard error and queues no load.
    app.DropRomSet("games/notes.txt");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("notes.txt"), std::string::npos);
    EXPECT_TRUE(Messages().empty());
}

// 2x the first time (the offscreen screen has room), the chosen scale after, and the same
// size back from full screen.
TEST_F(WindowSession, TheWindowHasTheChosenScaleAndComesBackToItFromFullScreen) {
    Start("", 0);
    auto viewSize = [&] {
        // Resizes reach the view through queued events, so these are handled before the size is
        // read.
        QCoreApplication::processEvents();
        return app.window->View()->size();
    };
    EXPECT_EQ(app.settings.windowScale, 2);
    // The view is 320x240 at 1x, so scale 2 gives 640x480.
    EXPECT_EQ(viewSize(), QSize(640, 480));
    // The ids start at 1x, so + 2 is 3x: 3 * 320 by 3 * 240 is 960x720.
    TriggerMenuItem(app.window.get(), ID_WINDOW_SCALE_1 + 2);
    EXPECT_EQ(viewSize(), QSize(960, 720));
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_WINDOW_SCALE_1 + 2));

    session.SetRomSetName("loopset");
    ASSERT_TRUE(session.LoadRomSet());
    SessionProbe(session).gameActive = true;
    // Loading a romset must leave the chosen size alone.
    EXPECT_EQ(viewSize(), QSize(960, 720));
    session.ToggleFullscreen();
    EXPECT_TRUE(app.window->isFullScreen());
    session.ToggleFullscreen();
    EXPECT_FALSE(app.window->isFullScreen());
    EXPECT_EQ(viewSize(), QSize(960, 720));
    session.Unload();
    app.SaveSettings();
    AppSettings saved;
    // Read into a fresh object, so the values come from the file and not from the app's memory.
    saved.Read(SETTINGS_FILE_NAME);
    EXPECT_EQ(saved.windowScale, 3);
    EXPECT_TRUE(saved.hasPosition);
}

TEST_F(WindowSession, PauseInTheBackgroundTakesBackOnlyItsOwnPause) {
    Start("", 0);
    FakeMachine& machine = Running();
    app.WindowActivated(false);
    EXPECT_EQ(machine.paused, 0) << "off by default";
    app.settings.pauseInBackground = true;
    // The same call as above, now with the setting on: the app pauses the machine and has to
    // remember that the pause is its own.
    app.WindowActivated(false);
    EXPECT_EQ(machine.paused, 1);
    EXPECT_TRUE(app.window->windowTitle().endsWith(" - Paused"));
    app.WindowActivated(true);
    EXPECT_EQ(machine.paused, 0);
    // Paused by the user, it stays paused.
    machine.paused = 1;
    app.WindowActivated(false);
    app.WindowActivated(true);
    EXPECT_EQ(machine.paused, 1);
    SessionProbe(session).machine.reset();
}

// A stop opens the Debugger window (closed or not) and the title says the program is stopped;
// keys held in the main window stay held while the debugger has the focus, not while a menu
// or another program has it.
TEST_F(WindowSession, AStopShowsTheDebuggerAndKeysHeldStayHeldInIt) {
    Start("", 0);
    Running();
    // Stands for the state a stop leaves behind; the title's " - Stopped" follows this flag each
    // time the window state is refreshed.
    SessionProbe(session).frameHeld = true;
    app.MachineStopped("Stopped at 0x00000400: breakpoint");
    ASSERT_NE(app.debugTools, nullptr);
    DebugToolWindow* debugger = app.debugTools->Window(ID_TOOL_DEBUGGER);
    ASSERT_NE(debugger, nullptr);
    EXPECT_TRUE(debugger->isVisible());
    EXPECT_TRUE(app.window->windowTitle().endsWith(" - Stopped")) << app.window->windowTitle().toStdString();
    SessionProbe(session).frameHeld = false;
    app.RefreshWindowState();
    EXPECT_FALSE(app.window->windowTitle().endsWith(" - Stopped"));

    app.keyboard.Set(DIK_5, true);
    debugger->activateWindow();
    QApplication::processEvents();
    // The rest depends on which window is active, so it is skipped where the platform does not
    // activate windows on request.
    if (QApplication::activeWindow() != debugger) GTEST_SKIP() << "no window activation on this platform";
    // The focus reason tells the two cases apart: another window becoming active here, a popup
    // menu opening further down.
    QFocusEvent toDebugger(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(app.window.get(), &toDebugger);
    // The top bit, 0x80, marks a key as held.
    EXPECT_TRUE(app.keyboard.held[DIK_5] & 0x80) << "still held";
    app.settings.pauseInBackground = true;
    // The main window is inactive and the setting is on, yet no pause follows, because the active
    // window is the debugger.
    app.WindowActivated(false);
    EXPECT_EQ(session.LoadedMachine()->paused, 0) << "the debugger is no background";
    // While a menu is open the key's release would go to the menu, so the key is let go now and
    // cannot stay stuck.
    QFocusEvent toMenu(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(app.window.get(), &toMenu);
    EXPECT_FALSE(app.keyboard.held[DIK_5] & 0x80);
    SessionProbe(session).machine.reset();
}

}  // namespace

namespace {

// The menu bar hidden and shown again: the picture keeps its size, the item its mark.
TEST_F(WindowSession, TheMenuBarHidesAndTheViewKeepsItsSize) {
    Start("", 0);
    auto viewSize = [&] {
        QCoreApplication::processEvents();
        return app.window->View()->size();
    };
    const QSize before = viewSize();
    ASSERT_TRUE(MenuItemChecked(app.window.get(), ID_SHOW_MENU_BAR));
    TriggerMenuItem(app.window.get(), ID_SHOW_MENU_BAR);
    EXPECT_FALSE(app.window->menuBar()->isVisible());
    EXPECT_FALSE(MenuItemChecked(app.window.get(), ID_SHOW_MENU_BAR));
    // The window gives up the bar's height and the view neither grows nor shrinks.
    EXPECT_EQ(viewSize(), before);
    // + 1 is 2x, the scale a new window starts with.
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_WINDOW_SCALE_1 + 1)) << "still at its scale";
    // Called directly this time, not through the item, which sits in the bar that is now hidden.
    app.ToggleMenuBar();
    EXPECT_TRUE(app.window->menuBar()->isVisible());
    EXPECT_EQ(viewSize(), before);
}

}  // namespace

namespace {

// The romset's own picture in force while it runs, shown checked in Options; what the dialog
// changes goes to its file, and the global picture stays in Emulator.ini.
TEST_F(WindowSession, ARomsetsOwnPictureAppliesWhileItRuns) {
    // Written before Start, which reads the global settings; the romset's file is read later, when
    // LoadRomSet runs.
    std::ofstream("Emulator.ini") << "[Emulator]\nFilter=smooth\n";
    std::filesystem::create_directory("CFG");
    std::ofstream("CFG/loopset.ini") << "[Emulator]\nFilter=crt\n";
    Start("", 0);
    EXPECT_EQ(app.settings.picture.filter, PictureFilter::Smooth);
    session.SetRomSetName("loopset");
    ASSERT_TRUE(session.LoadRomSet());
    EXPECT_EQ(app.settings.picture.filter, PictureFilter::Crt);
    ASSERT_NE(app.presenter, nullptr);
    // The presenter holds a picture of its own, so it is checked apart from the settings: both
    // must change with the load.
    EXPECT_EQ(app.presenter->picture.filter, PictureFilter::Crt);
    {
        OptionsDialog dialog(OptionRows(app), app.window.get());
        // Editors are found by their full label. The cast gives null for a missing row or another
        // kind of editor, and the assertion below stops the test before it is used.
        auto* own =
            dynamic_cast<QCheckBox*>(dialog.Editor("loopset keeps its own video, frame skip, speed and "
                                                   "rewind settings (CFG/loopset.ini); unchecked, the "
                                                   "global ones apply"));
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(own->isChecked());
        auto* filter = dynamic_cast<QComboBox*>(dialog.Editor("Filter"));
        ASSERT_NE(filter, nullptr);
        // An unknown text gives index -1, which clears the choice; the file check below would then
        // fail.
        filter->setCurrentIndex(filter->findText("Scanlines"));
        dialog.Apply();
        // Called after Apply, once the dialog's values are in place, and while the romset is still
        // loaded, so that the change goes to CFG/loopset.ini.
        app.SettingsChanged();
    }
    EXPECT_EQ(GetProfileString("Emulator", "Filter", "", 255, "CFG/loopset.ini"), "scanlines");
    // Without a file name the global settings are read, and these must still hold the value
    // written at the start.
    EXPECT_EQ(GetProfileString("Emulator", "Filter", ""), "smooth");
    session.Unload();
    // Unloading puts the global picture back, although the romset's own was changed in the
    // meantime.
    EXPECT_EQ(app.settings.picture.filter, PictureFilter::Smooth);
}

}  // namespace
