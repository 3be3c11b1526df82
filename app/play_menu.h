#pragma once

class App;
class MainWindow;
class QMenu;

// Command ids of the play features' menu items.
enum PlayMenuCommand : int {
    ID_SAVE_SLOT_0 = 40060,  // ... ID_SAVE_SLOT_0 + 9
    ID_LOAD_SLOT_0 = 40070,  // ... ID_LOAD_SLOT_0 + 9
    ID_UNDO_LOAD_STATE = 40080,
    ID_UNDO_SAVE_STATE = 40081,
    ID_FAST_FORWARD = 40082,
    ID_SCREENSHOT = 40083,
    ID_RECORD_MOVIE = 40084,
    ID_STOP_MOVIE = 40085,
    ID_PLAY_MOVIE = 40086,
};

// Adds to the Game menu: Fast Forward (a switch), Save State and Load State (the ten slots,
// each with the date and time it was saved and a small picture of its screen, or marked
// empty, as the files are when the submenu opens), Undo Load State, Undo Save State,
// Screenshot, and the input movies: Record Movie... (a file, then from power-on or from now),
// Stop Movie and Play Movie....
void BuildPlayMenu(QMenu* game, App* app);
// The items as the session is now: greyed when they can do nothing, the switch's mark, the
// hotkeys' names; part of what the App shows of its state.
void RefreshPlayMenu(MainWindow* window, App* app);
// Runs one of the commands above; false for an id that is not one of them.
bool RunPlayMenuCommand(App& app, int id);
