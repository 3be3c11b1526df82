/*
 * Drives the ROM list dialog and the main window through real Qt widgets and checks what reaches
 * the session. Each test makes its own App; clicks and menu commands change app.session or post a
 * request, which PumpMessages hands back. Where the menu is needed, the window is made first and
 * the menu built on it. RefreshWindowState then brings marks, greyed items and title in line with
 * the session. A running game is imitated by putting a FakeMachine and the gameActive flag in
 * through SessionProbe.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTreeWidget>

#include "app/app.h"
#include "app/load_rom_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "board/board_romsets.h"
#include "core/rom_set.h"
#include "session/session.h"
#include "tests/fake_machine.h"
#include "tests/qt_application.h"
#include "tests/session_probe.h"
#include "tests/temp_folder.h"

namespace {

// Called first in each test here, because Qt widgets cannot be made without a QApplication.
// Several tests share one process, so both calls must bear being repeated.
void EnsureQt() {
    EnsureQApplication();
    StartupRegistrations();
}

// Reads the cells from the top row down, so comparing the result with a list checks the order as
// well as the texts. The strings come back as UTF-8.
std::vector<std::string> Column(QTreeWidget* list, int column) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.push_back(list->topLevelItem(i)->text(column).toStdString());
    return texts;
}

TEST(LoadRomDialog, ListsTheGamesButNotTheBiosAndSortsAscending) {
    EnsureQt();
    App app;
    LoadRomDialog dialog(&app, nullptr);
    QTreeWidget* list = dialog.List();
    // No sort has been asked for yet: the list opens already ordered by game.
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Crystal of the Kings", "Evolution Soccer"}));
    EXPECT_EQ(Column(list, 2), (std::vector<std::string>{"Velkor System", "Velkor System"}));
    dialog.SortByColumn(1);
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"crysking", "evosocc"}));
    dialog.SortByColumn(1);  // a second click does not reverse
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"crysking", "evosocc"}));

    // A click copies the romset name; a double click also asks for the load.
    emit list->itemClicked(list->topLevelItem(1), 0);
    // The signals are emitted by hand, so no row positions matter. No itemClicked comes before the
    // double click below, so that handler has to set the name itself before it asks for the load.
    EXPECT_EQ(app.session->RomSetName(), "evosocc");
    emit list->itemDoubleClicked(list->topLevelItem(0), 0);
    EXPECT_EQ(app.session->RomSetName(), "crysking");
    EXPECT_EQ(app.session->PumpMessages(), PrivateMessage::Load);
}

// Each romset's files as the next load would find them, and the folders it would search (a
// dropped romset's folder first, --rom-dir last).
TEST(LoadRomDialog, SaysWhatEachRomsetLacksAndWhereItLooks) {
    EnsureQt();
    InTempFolder folder;
    App app;
    app.session->SetFirstRomDir("dropped");
    SessionProbe(*app.session).options.romDir = "/extra";
    LoadRomDialog dialog(&app, nullptr);
    // Nothing puts ROM files in the temporary folder, so both games lack theirs.
    EXPECT_EQ(Column(dialog.List(), 3), (std::vector<std::string>{"files missing", "files missing"}));
    const std::string here = folder.Path().string();
    // The relative name "dropped" is shown as a full path below the working folder, while the
    // absolute /extra stays as given.
    EXPECT_EQ(dialog.Folders()->text().toStdString(),
              "ROM folders searched: " + here + "/dropped, " + here + "/ROMS, /extra");
}

// The first bytes are B = 66, a = 97, b = 98 and 0xC4 = 196. Compared as signed chars, 0xC4 would
// be -60 and come before them all.
TEST(LoadRomDialog, SortsByUnsignedBytesWithTiesByGame) {
    EnsureQt();
    App app;
    LoadRomDialog dialog(&app, nullptr);
    QTreeWidget* list = dialog.List();
    list->clear();
    struct Row {
        const char* game;
        const char* romset;
    };
    // "\xC4\x80" is a letter beyond Latin-1: its bytes sort after every ASCII text.
    for (const Row& row : {Row{"b", "x"}, Row{"\xC4\x80", "x"}, Row{"B", "y"}, Row{"a", "x"}}) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, QString::fromUtf8(row.game));
        item->setText(1, row.romset);
    }
    dialog.SortByColumn(0);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"B", "a", "b", "\xC4\x80"}));
    // The three "x" rows tie and fall back to the game's order, a, b, "\xC4\x80"; B comes last
    // because its romset is "y".
    dialog.SortByColumn(1);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"a", "b", "\xC4\x80", "B"}));
}

// Sends the event synchronously, so its effects can be checked on return and the event can live on
// the stack. On release the left button is still the cause but no longer among those held, hence
// NoButton.
void MouseAt(QWidget* widget, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(LoadRomDialog, EmptySpaceKeepsTheNameAndADoubleClickThereStillLoadsIt) {
    EnsureQt();
    App app;
    app.session->SetRomSetName("evosocc");
    LoadRomDialog dialog(&app, nullptr);
    dialog.show();
    // Item views take their mouse events on the viewport, not on the list itself. The dialog is
    // shown first so that the viewport has its laid-out height.
    QWidget* viewport = dialog.List()->viewport();
    QPoint empty(10, viewport->height() - 4);
    // Guards the rest: if a row reached this point, the clicks below would pick a game.
    ASSERT_EQ(dialog.List()->itemAt(empty), nullptr);

    MouseAt(viewport, QEvent::MouseButtonPress, empty);
    MouseAt(viewport, QEvent::MouseButtonRelease, empty);
    EXPECT_EQ(app.session->RomSetName(), "evosocc");
    EXPECT_EQ(app.session->PumpMessages(), PrivateMessage::None);

    MouseAt(viewport, QEvent::MouseButtonDblClick, empty);
    EXPECT_EQ(app.session->RomSetName(), "evosocc");
    EXPECT_EQ(app.session->PumpMessages(), PrivateMessage::Load);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(MainWindow, MenuMarksFollowTheSettingsAndTheCommands) {
    EnsureQt();
    App app;
    app.session->SetFullMode(1);
    app.session->SetSoundEnabled(1);
    app.window = std::make_unique<MainWindow>(&app);
    BuildMainMenu(app.window.get(), &app);
    app.RefreshWindowState();
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_RESOLUTION_800));
    EXPECT_FALSE(MenuItemChecked(app.window.get(), ID_RESOLUTION_640));
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_ENABLE_SOUND));

    // No RefreshWindowState follows, so the command itself has to move the mark. Mode 1 was 800
    // and mode 2 is 1024.
    TriggerMenuItem(app.window.get(), ID_RESOLUTION_1024);
    EXPECT_EQ(app.session->FullMode(), 2);
    for (int id : {ID_RESOLUTION_640, ID_RESOLUTION_800, ID_RESOLUTION_1280})
        EXPECT_FALSE(MenuItemChecked(app.window.get(), id)) << id;
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_RESOLUTION_1024));

    TriggerMenuItem(app.window.get(), ID_ENABLE_SOUND);
    EXPECT_EQ(app.session->SoundEnabled(), 0);
    EXPECT_FALSE(MenuItemChecked(app.window.get(), ID_ENABLE_SOUND));

    // Idle: what can do nothing is greyed out, and does nothing.
    const int runningOnly[] = {ID_UNLOAD_ROM, ID_SWITCH_FULLSCREEN, ID_CONFIGURE_CONTROLS, ID_PAUSE,
                               ID_RESET,      ID_THROTTLE};
    for (int id : runningOnly) {
        EXPECT_FALSE(MenuItemEnabled(app.window.get(), id)) << id;
        // Triggering a greyed item must leave no trace: fullscreen stays 0 and no message is
        // queued.
        TriggerMenuItem(app.window.get(), id);
    }
    EXPECT_EQ(app.session->Fullscreen(), 0);
    EXPECT_EQ(app.session->PumpMessages(), PrivateMessage::None);
    EXPECT_TRUE(MenuItemEnabled(app.window.get(), ID_LOAD_ROM));

    // Running: they come back, with the marks of the running machine.
    auto machine = std::make_unique<FakeMachine>();
    // Taken before the move: ownership passes to the session but the object keeps its address. Do
    // not use it after the unload below.
    FakeMachine& running = *machine;
    SessionProbe(*app.session).machine = std::move(machine);
    SessionProbe(*app.session).gameActive = true;
    app.session->SetThrottle(1);
    // The probe changes the session behind the App's back, so the window has to be refreshed by
    // hand.
    app.RefreshWindowState();
    for (int id : runningOnly) EXPECT_TRUE(MenuItemEnabled(app.window.get(), id)) << id;
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_THROTTLE));
    EXPECT_FALSE(MenuItemChecked(app.window.get(), ID_PAUSE));
    TriggerMenuItem(app.window.get(), ID_PAUSE);
    EXPECT_EQ(running.paused, 1);
    EXPECT_TRUE(MenuItemChecked(app.window.get(), ID_PAUSE));
    TriggerMenuItem(app.window.get(), ID_RESET);
    EXPECT_EQ(running.resets, 1);
    TriggerMenuItem(app.window.get(), ID_UNLOAD_ROM);
    EXPECT_EQ(app.session->PumpMessages(), PrivateMessage::Unload);
    EXPECT_EQ(app.session->Running(), 0);
    SessionProbe(*app.session).machine.reset();
}

// The window's title names the romset and what keeps it from running at its speed.
TEST(MainWindow, TheTitleShowsTheRomsetAndWhatHoldsIt) {
    EnsureQt();
    App app;
    app.window = std::make_unique<MainWindow>(&app);
    BuildMainMenu(app.window.get(), &app);
    // Refreshes before reading, so each check sees the title worked out from the session's present
    // state.
    auto title = [&] {
        app.RefreshWindowState();
        return app.window->windowTitle().toStdString();
    };
    EXPECT_EQ(title(), "Velkor System Emulator");
    app.SetTitle("Velkor System Bios");
    SessionProbe(*app.session).machine = std::make_unique<FakeMachine>();
    SessionProbe(*app.session).gameActive = true;
    app.session->SetThrottle(1);
    EXPECT_EQ(title(), "Velkor System Bios");
    app.session->LoadedMachine()->paused = 1;
    EXPECT_EQ(title(), "Velkor System Bios - Paused");
    app.session->SetThrottle(0);
    // Paused and unthrottled together show only "Paused"; the throttle is named once the pause
    // ends.
    EXPECT_EQ(title(), "Velkor System Bios - Paused");
    app.session->LoadedMachine()->paused = 0;
    EXPECT_EQ(title(), "Velkor System Bios - Throttle off");
    SessionProbe(*app.session).machine.reset();
    SessionProbe(*app.session).gameActive = false;
    app.SetTitle("Velkor System Emulator");
    // Throttle is still 0 here, so the bare title shows that the suffix needs a running game.
    EXPECT_EQ(title(), "Velkor System Emulator");
}

TEST(MainWindow, AltAloneNeverOpensTheMenuBar) {
    EnsureQt();
    App app;
    app.window = std::make_unique<MainWindow>(&app);
    BuildMainMenu(app.window.get(), &app);
    app.window->show();
    app.window->activateWindow();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Alt, type == QEvent::KeyPress ? Qt::AltModifier : Qt::NoModifier);
        QApplication::sendEvent(app.window.get(), &key);
    }
    // Lets anything queued by the two key events run before the menu bar is checked.
    QApplication::processEvents();
    EXPECT_EQ(app.window->menuBar()->activeAction(), nullptr);
    EXPECT_FALSE(app.window->menuBar()->hasFocus());
}

TEST(MainWindow, ClosingTheWindowAsksToQuit) {
    EnsureQt();
    App app;
    app.window = std::make_unique<MainWindow>(&app);
    app.window->show();
    // Closing does not end the program by itself: it sets the quit request, and the Quit message
    // follows from the next pump.
    app.window->close();
    EXPECT_EQ(app.session->QuitRequested(), 1);
    EXPECT_EQ(app.session->PumpMessages(), PrivateMessage::Quit);
    EXPECT_EQ(app.window->windowTitle().toStdString(), "Velkor System Emulator");
}

}  // namespace
