#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "app/app.h"
#include "app/controls_dialog.h"
#include "app/debug_tools.h"
#include "app/load_rom_dialog.h"
#include "app/log_window.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/play_menu.h"
#include "board/board_machine.h"
#include "core/machine.h"
#include "session/run_folder.h"
#include "session/session.h"

namespace {
const char* kWebsite = "https://velkor.example.org/";
}

void App::MenuCommand(int id) {
    // Inside a machine operation (the sound output's wait) nothing runs: no dialog, no switch.
    if (deferCommands) {
        deferredCommands.push_back([this, id] { MenuCommand(id); });
        return;
    }
    Machine* machine = session->GameActive() ? session->LoadedMachine() : nullptr;
    switch (id) {
    case ID_LOAD_ROM: {
        LoadRomDialog dialog(this, window.get());
        dialog.exec();
        break;
    }
    case ID_UNLOAD_ROM:
        session->PostPrivateMessage(PrivateMessage::Unload);
        break;
    case ID_OPTIONS:
        OpenOptionsDialog();
        break;
    case ID_EXIT:
        // As closing the window: the unload with its NVRAM, the exit options, the settings.
        RequestQuit();
        break;
    case ID_RESOLUTION_SCREEN:
        session->SetFullMode(Session::FULL_MODE_SCREEN);
        break;
    case ID_RESOLUTION_640:
    case ID_RESOLUTION_800:
    case ID_RESOLUTION_1024:
    case ID_RESOLUTION_1280:
        // Takes effect at the next switch to full screen.
        session->SetFullMode(id - ID_RESOLUTION_640);
        break;
    case ID_SWITCH_FULLSCREEN:
        if (machine) session->ToggleFullscreen();
        break;
    case ID_ENABLE_SOUND:
        session->SetSoundEnabled(!session->SoundEnabled());
        break;
    case ID_SHOW_FPS:
        session->SetShowFps(!session->ShowFps());
        break;
    case ID_PAUSE:
        if (machine) machine->paused = !machine->paused;
        break;
    case ID_RESET:
        if (machine) session->ResetMachine();
        break;
    case ID_THROTTLE:
        if (machine) session->SetThrottle(!session->Throttle());
        break;
    case ID_CONFIGURE_CONTROLS:
        if (session->GameActive()) OpenControlsDialog();
        break;
    case ID_SHOW_LOG:
        if (!log) log = std::make_unique<LogWindow>(window.get());
        log->show();
        log->raise();
        break;
    case ID_RECENT_CLEAR:
        ClearRecent();
        break;
    case ID_ABOUT:
        QMessageBox::about(
            window.get(), "About...",
            QString("Velkor System Emulator. v1.2.\nBuilt by the Velkor emulator developers.\n") + kWebsite +
                "\n\n" + QString::fromStdString(FolderLines(folders, session->Options().romDir)).trimmed());
        break;
    case ID_WEBSITE:
        QDesktopServices::openUrl(QUrl(kWebsite));
        break;
    default:
        if (id >= ID_WINDOW_SCALE_1 && id <= ID_WINDOW_SCALE_4) SetWindowScale(id - ID_WINDOW_SCALE_1 + 1);
        if (id >= ID_TOOL_DEBUGGER && id <= ID_TOOL_DEVICES) OpenDebugTool(id);
        if (id >= ID_RECENT_FIRST && id < ID_RECENT_CLEAR) {
            const size_t index = static_cast<size_t>(id - ID_RECENT_FIRST);
            if (index < settings.recent.size()) RequestLoad(settings.recent[index]);
        }
        RunPlayMenuCommand(*this, id);
        break;
    }
    // The marks show the state, whatever a checkable item did to itself.
    stateShown = false;
    RefreshWindowState();
}

// Modal: the emulation loop waits in here, so the new mapping counts from the next frame.
void App::OpenControlsDialog() {
    if (!session->Input()) return;
    ControlsDialog dialog(session->Input(), session->QuitFlag(), window.get(), &session->Play());
    dialog.exec();
}

void App::OpenDebugTool(int id) {
    if (!debugTools)
        debugTools = std::make_unique<DebugTools>([this] { return RunningBoard(); }, window.get(),
                                                  [this](bool toHit, std::string& why) {
                                                      return toHit ? session->ReverseContinue(why)
                                                                   : session->StepBackInstruction(why);
                                                  });
    debugTools->Open(id);
}

BoardMachine* App::RunningBoard() const {
    if (!session || !session->Running()) return nullptr;
    return dynamic_cast<BoardMachine*>(session->LoadedMachine());
}

void App::OpenOptionsDialog() {
    OptionsDialog dialog(OptionRows(*this), window.get());
    if (dialog.exec() == QDialog::Accepted) SettingsChanged();
}
