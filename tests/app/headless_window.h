#pragma once
#include <memory>

#include "app/app.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "tests/qt_application.h"

// Gives a test's App its main window and menu, headless (no message box ever waits).
inline void OpenHeadlessWindow(App& app) {
    EnsureQApplication();
    app.headless = true;
    app.window = std::make_unique<MainWindow>(&app);
    BuildMainMenu(app.window.get(), &app);
}
