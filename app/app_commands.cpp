#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <cstdlib>

#include "app/app.h"
#include "app/controls_dialog.h"
#include "app/load_rom_dialog.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/play_menu.h"
#include "session/session.h"

namespace {
const char* kWebsite = "https://velkor.example.org/";
}

void App::MenuCommand(int id) {
    // Inside a machine operation (the sound output's wait) nothing runs: no dialog, no switch.
    if (deferCommands) {
        deferredCommands.push_back(id);
        return;
    }
    switch (id) {
    case ID_LOAD_ROM: {
        LoadRomDialog dialog(session.get(), window.get());
        dialog.exec();
        break;
    }
    case ID_UNLOAD_ROM:
        session->PostPrivateMessage(WM_EMU_UNLOAD);
        break;
    case ID_OPTIONS:
        break;
    case ID_EXIT:
        // Leaves at once: no NVRAM and no settings are written.
        std::_Exit(0);
    case ID_RESOLUTION_640:
    case ID_RESOLUTION_800:
    case ID_RESOLUTION_1024:
    case ID_RESOLUTION_1280:
        for (int other = ID_RESOLUTION_640; other <= ID_RESOLUTION_1280; ++other)
            CheckMenuItem(window.get(), other, other == id);
        session->fullMode = id - ID_RESOLUTION_640;
        break;
    case ID_SWITCH_FULLSCREEN:
        if (session->gameActive && session->machine) session->ToggleFullscreen();
        break;
    case ID_ENABLE_SOUND:
        session->soundEnabled = !session->soundEnabled;
        CheckMenuItem(window.get(), ID_ENABLE_SOUND, session->soundEnabled != 0);
        break;
    case ID_CONFIGURE_CONTROLS:
        if (session->gameActive == 1) OpenControlsDialog();
        break;
    case ID_ABOUT:
        QMessageBox::about(
            window.get(), "About...",
            QString("Velkor System Emulator. v1.2.\nBuilt by the Velkor emulator developers.\n") + kWebsite);
        break;
    case ID_WEBSITE:
        QDesktopServices::openUrl(QUrl(kWebsite));
        break;
    default:
        RunPlayMenuCommand(*this, id);
        break;
    }
}

void App::SetMenuMarks() {
    MainWindow* w = window.get();
    const int32_t fullMode = session->fullMode;
    for (int id = ID_RESOLUTION_640; id <= ID_RESOLUTION_1280; ++id) CheckMenuItem(w, id, false);
    CheckMenuItem(w, ID_ENABLE_SOUND, false);
    if (fullMode >= 0 && fullMode <= 3) CheckMenuItem(w, ID_RESOLUTION_640 + fullMode, true);
    if (session->soundEnabled) CheckMenuItem(w, ID_ENABLE_SOUND, true);
}

// Modal: the emulation loop waits in here, so the new mapping counts from the next frame.
void App::OpenControlsDialog() {
    if (!session->input) return;
    ControlsDialog dialog(session->input.get(), &session->quitRequested, window.get(), &session->play);
    dialog.exec();
}
