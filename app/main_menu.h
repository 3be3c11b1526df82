#pragma once
#include <string>
#include <vector>

class App;
class MainWindow;
class QAction;
class QMenu;
class QString;
struct PlaySettings;

// Command ids of the main menu.
enum MenuCommand : int {
    ID_LOAD_ROM = 40001,
    ID_UNLOAD_ROM = 40002,
    ID_OPTIONS = 40003,
    ID_EXIT = 40004,
    ID_RESOLUTION_SCREEN = 40005,
    ID_RESOLUTION_640 = 40006,
    ID_RESOLUTION_800 = 40007,
    ID_RESOLUTION_1024 = 40008,
    ID_RESOLUTION_1280 = 40009,
    ID_SWITCH_FULLSCREEN = 40010,
    ID_ENABLE_SOUND = 40011,
    ID_CONFIGURE_CONTROLS = 40012,
    ID_ABOUT = 40013,
    ID_WEBSITE = 40014,
    ID_SHOW_LOG = 40015,
    ID_WINDOW_SCALE_1 = 40021,  // ... ID_WINDOW_SCALE_1 + 3 for 4x
    ID_WINDOW_SCALE_4 = 40024,
    ID_PAUSE = 40030,
    ID_RESET = 40031,
    ID_THROTTLE = 40032,
    ID_SHOW_FPS = 40033,
    ID_SHOW_MENU_BAR = 40034,
    ID_RECENT_FIRST = 40040,  // ... one per recent romset
    ID_RECENT_CLEAR = 40059,
    // The Tools menu: the debugger and the viewers (40060-40089 are the play menu's).
    ID_TOOL_DEBUGGER = 40090,
    ID_TOOL_MEMORY = 40091,
    ID_TOOL_TEXTURES = 40092,
    ID_TOOL_DRAW_LIST = 40093,
    ID_TOOL_SOUND = 40094,
    ID_TOOL_DEVICES = 40095,
};

// Builds the menu bar of the window; every item calls App::MenuCommand. Items that stand for
// a hotkey show it, as text only: the keys still reach the game.
void BuildMainMenu(MainWindow* window, App* app);
// An item of menu that runs App::MenuCommand(id); "text\tkeys" shows the keys beside the text
// without making them a shortcut.
QAction* AddMenuItem(QMenu* menu, App* app, const QString& text, int id, bool checkable = false);
// The window's item of command id, or null.
QAction* FindMenuItem(MainWindow* window, int id);
// The Recent Romsets items: one per short name, newest first, by the romset's description.
void SetRecentMenu(MainWindow* window, App* app, const std::vector<std::string>& shortNames);
// The keys of the hotkeys beside the items that do what they do, as they are now bound.
void ShowHotkeysInMenu(MainWindow* window, const PlaySettings& play);
void CheckMenuItem(MainWindow* window, int id, bool checked);
bool MenuItemChecked(MainWindow* window, int id);
void EnableMenuItem(MainWindow* window, int id, bool enabled);
bool MenuItemEnabled(MainWindow* window, int id);
// Runs the menu command `id` as if the user had chosen it (nothing when it is greyed out).
void TriggerMenuItem(MainWindow* window, int id);
