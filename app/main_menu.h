#pragma once

class App;
class MainWindow;

// Command ids of the main menu.
enum MenuCommand : int {
    ID_LOAD_ROM = 40001,
    ID_UNLOAD_ROM = 40002,
    ID_OPTIONS = 40003,
    ID_EXIT = 40004,
    ID_RESOLUTION_640 = 40006,
    ID_RESOLUTION_800 = 40007,
    ID_RESOLUTION_1024 = 40008,
    ID_RESOLUTION_1280 = 40009,
    ID_SWITCH_FULLSCREEN = 40010,
    ID_ENABLE_SOUND = 40011,
    ID_CONFIGURE_CONTROLS = 40012,
    ID_ABOUT = 40013,
    ID_WEBSITE = 40014,
};

// Builds the menu bar of the window; every item calls App::MenuCommand.
void BuildMainMenu(MainWindow* window, App* app);
void CheckMenuItem(MainWindow* window, int id, bool checked);
bool MenuItemChecked(MainWindow* window, int id);
// A fresh menu carries no check marks.
void ClearMenuChecks(MainWindow* window);
// Runs the menu command `id` as if the user had chosen it.
void TriggerMenuItem(MainWindow* window, int id);
