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
#include "core/console.h"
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
    if (!EmulatorCommand(id) && !VideoCommand(id) && !GameCommand(id) && !HelpCommand(id))
        RunPlayMenuCommand(*this, id);
    // The marks show the state, whatever a checkable item did to itself.
    stateShown = false;
    RefreshWindowState();
}

// Emulator: loading and unloading, Options, Exit, the recent romsets.
bool App::EmulatorCommand(int id) {
    switch (id) {
    case ID_LOAD_ROM: {
        LoadRomDialog dialog(this, window.get());
        dialog.exec();
        return true;
    }
    case ID_UNLOAD_ROM:
        session->PostPrivateMessage(PrivateMessage::Unload);
        return true;
    case ID_OPTIONS:
        OpenOptionsDialog();
        return true;
    case ID_EXIT:
        // As closing the window: the unload with its NVRAM, the exit options, the settings.
        RequestQuit();
        return true;
    case ID_RECENT_CLEAR:
        ClearRecent();
        return true;
    default:
        break;
    }
    if (id < ID_RECENT_FIRST || id >= ID_RECENT_CLEAR) return false;
    const size_t index = static_cast<size_t>(id - ID_RECENT_FIRST);
    if (index < settings.recent.size()) RequestLoad(settings.recent[index]);
    return true;
}

// Video: the full-screen resolution and switch, the window's scale, the FPS line; Audio.
bool App::VideoCommand(int id) {
    switch (id) {
    case ID_RESOLUTION_SCREEN:
        session->SetFullMode(Session::FULL_MODE_SCREEN);
        return true;
    case ID_RESOLUTION_640:
    case ID_RESOLUTION_800:
    case ID_RESOLUTION_1024:
    case ID_RESOLUTION_1280:
        // Takes effect at the next switch to full screen.
        session->SetFullMode(id - ID_RESOLUTION_640);
        return true;
    case ID_SWITCH_FULLSCREEN:
        if (RunningMachine()) session->ToggleFullscreen();
        return true;
    case ID_SHOW_MENU_BAR:
        ToggleMenuBar();
        return true;
    case ID_SHOW_FPS:
        session->SetShowFps(!session->ShowFps());
        return true;
    case ID_ENABLE_SOUND:
        session->SetSoundEnabled(!session->SoundEnabled());
        return true;
    default:
        break;
    }
    if (id < ID_WINDOW_SCALE_1 || id > ID_WINDOW_SCALE_4) return false;
    SetWindowScale(id - ID_WINDOW_SCALE_1 + 1);
    return true;
}

// Game: pause, reset, throttle, the controls; the Tools windows.
bool App::GameCommand(int id) {
    Machine* machine = RunningMachine();
    switch (id) {
    case ID_PAUSE:
        if (machine) machine->paused = !machine->paused;
        return true;
    case ID_RESET:
        if (machine) session->ResetMachine();
        return true;
    case ID_THROTTLE:
        if (machine) session->SetThrottle(!session->Throttle());
        return true;
    case ID_CONFIGURE_CONTROLS:
        if (session->GameActive()) OpenControlsDialog();
        return true;
    default:
        break;
    }
    if (id < ID_TOOL_DEBUGGER || id > ID_TOOL_DEVICES) return false;
    OpenDebugTool(id);
    return true;
}

// Help: the log, the website, About.
bool App::HelpCommand(int id) {
    switch (id) {
    case ID_SHOW_LOG:
        if (!log) log = std::make_unique<LogWindow>(window.get());
        log->show();
        log->raise();
        return true;
    case ID_ABOUT:
        QMessageBox::about(
            window.get(), "About...",
            QString("Velkor System Emulator. v1.2.\nBuilt by the Velkor emulator developers.\n") + kWebsite +
                "\n\n" + QString::fromStdString(FolderLines(folders, session->Options().romDir)).trimmed());
        return true;
    case ID_WEBSITE:
        // Without a browser nothing opens: the address is said instead.
        if (!QDesktopServices::openUrl(QUrl(kWebsite))) {
            session->ConsoleMessage("No web browser could be started for %s", kWebsite);
            if (!headless)
                QMessageBox::information(
                    window.get(), "Orvane Website",
                    QString("No web browser could be started. The website is at\n") + kWebsite);
        }
        return true;
    default:
        return false;
    }
}

Machine* App::RunningMachine() const { return session->GameActive() ? session->LoadedMachine() : nullptr; }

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
    // Only an accepted dialog has its settings applied and written.
    if (dialog.exec() == QDialog::Accepted) SettingsChanged();
}
