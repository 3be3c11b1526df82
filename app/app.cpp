#include "app/app.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

#include "app/debug_tools.h"
#include "app/log_window.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/play_menu.h"
#include "core/console.h"
#include "core/machine.h"
#include "core/rom_set.h"
#include "host/audio/audio_output.h"
#include "host/input/input_devices.h"
#include "host/input/joystick_subsystem.h"
#include "host/video/presenter.h"
#include "session/input_state.h"
#include "session/session.h"

namespace {

// The screen size the window is made for before a romset names its own.
constexpr int DEFAULT_SCREEN_WIDTH = 320;
constexpr int DEFAULT_SCREEN_HEIGHT = 240;

}  // namespace

App::App() : session(std::make_unique<Session>(*this)) {}

// The session goes first: its unload still reaches the presenter, the sound output and the
// joysticks.
App::~App() { session.reset(); }

bool App::Create(const RunOptions& options) {
    headless = options.headless;
    session->ReadSettings(headless);
    if (!headless) settings.Read();
    window = std::make_unique<MainWindow>(this);
    BuildMainMenu(window.get(), this);
    if (!headless) {
        // The first time: 2x when the screen has room for it.
        if (settings.windowScale == 0) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            const QRect room = screen ? screen->availableGeometry() : QRect();
            settings.windowScale = room.width() >= 2 * DEFAULT_SCREEN_WIDTH + 64 &&
                                           room.height() >= 2 * DEFAULT_SCREEN_HEIGHT + 96
                                       ? 2
                                       : 1;
        }
        // The last place, when it is still on a screen.
        if (settings.hasPosition) {
            for (const QScreen* screen : QGuiApplication::screens())
                if (screen->availableGeometry().contains(settings.position + QPoint(32, 32)))
                    window->move(settings.position);
        }
        window->show();
    }
    ResizeForScale();
    RefreshWindowState();
    return session->Start(options);
}

void App::SaveSettings() {
    if (headless || !window) return;
    const QPoint place = window->isFullScreen() ? windowedPosition : window->pos();
    if (!window->isFullScreen() || hasWindowedPosition) {
        settings.hasPosition = true;
        settings.position = place;
    }
    settings.Write();
}

void App::SettingsChanged() {
    if (presenter) presenter->picture = settings.picture;
    session->ApplyPlaySettings();
    if (!session->Fullscreen()) ResizeForScale();
    if (window) window->View()->update();
    RefreshWindowState();
    // What the dialog set is kept at once, not only at exit.
    session->WriteSettings();
    SaveSettings();
}

void App::RequestQuit() { session->RequestQuit(); }

bool App::CanAsk() const { return window && !headless && session->Options().frames == 0; }

void App::RequestLoad(const std::string& shortName, const std::string& folder) {
    if (shortName.empty()) return;
    if (session->GameActive() && session->LoadedMachine() && session->CurrentRomSet()) {
        if (CanAsk()) {
            const QString question =
                QString("Unload %1 and load %2?")
                    .arg(session->CurrentRomSet()->description, QString::fromStdString(shortName));
            if (QMessageBox::question(window.get(), "Load Rom", question) != QMessageBox::Yes) return;
        }
        session->PostPrivateMessage(PrivateMessage::Unload);
    }
    session->SetRomSetName(shortName);
    session->SetFirstRomDir(folder);
    session->PostPrivateMessage(PrivateMessage::Load);
}

void App::DropRomSet(const QString& path) {
    const QFileInfo file(path);
    std::string name, folder;
    if (file.isDir()) {
        name = file.fileName().toStdString();
    } else if (file.isFile() && file.suffix().compare("zip", Qt::CaseInsensitive) == 0) {
        name = file.completeBaseName().toStdString();
    } else {
        session->ConsoleMessage("Not a romset's zip or folder: %s", path.toLocal8Bit().constData());
        return;
    }
    folder = file.absolutePath().toStdString();
    WhenNotInsideMachine([this, name, folder] { RequestLoad(name, folder); });
}

bool App::ToOwnWindow(Qt::FocusReason reason) const {
    QWidget* active = QApplication::activeWindow();
    return reason == Qt::ActiveWindowFocusReason && active && active != window.get();
}

void App::WindowActivated(bool active) {
    Machine* machine = session->LoadedMachine();
    // Another window of the program (a debugger's) is no background.
    if (!active && ToOwnWindow(Qt::ActiveWindowFocusReason)) return RefreshWindowState();
    if (!active) {
        keyboard.ReleaseAll();
        if (settings.pauseInBackground && machine && session->Running() && !machine->paused) {
            machine->paused = 1;
            pausedInBackground = true;
        }
    } else if (pausedInBackground) {
        // Only the pause the focus loss made is taken back.
        if (machine) machine->paused = 0;
        pausedInBackground = false;
    }
    RefreshWindowState();
}

int App::WindowScale() const { return std::clamp(settings.windowScale, 1, AppSettings::MAX_SCALE); }

void App::SetWindowScale(int scale) {
    settings.windowScale = std::clamp(scale, 1, AppSettings::MAX_SCALE);
    // In full screen it counts from the return to the window.
    if (!session->Fullscreen()) ResizeForScale();
    RefreshWindowState();
}

void App::ResizeForScale() {
    if (!window || session->Fullscreen()) return;
    const RomSet* set = session->LoadedMachine() ? session->CurrentRomSet() : nullptr;
    const int w = set ? static_cast<int>(set->screenWidth) : DEFAULT_SCREEN_WIDTH;
    const int h = set ? static_cast<int>(set->screenHeight) : DEFAULT_SCREEN_HEIGHT;
    window->ResizeClient(w * WindowScale(), h * WindowScale());
}

// The log window shows the session's lines (not in a headless run, which has no window).
void App::ConsoleLine(const char* line) {
    if (headless || !window) return;
    const QString text = QString::fromLocal8Bit(line);
    if (loading) loadLines.append(text);
    const bool first = !log;
    if (first) log = std::make_unique<LogWindow>(window.get());
    log->AddLine(text);
    // Opened on the first line, without taking the keyboard from the game.
    if (first) log->ShowQuietly();
}

void App::AddRecent(const char* shortName) {
    settings.AddRecent(shortName);
    ++recentVersion;
    RefreshWindowState();
}

void App::ClearRecent() {
    settings.recent.clear();
    ++recentVersion;
    RefreshWindowState();
}

void App::PumpWhileWaiting() {
    deferCommands = true;
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    deferCommands = false;
    session->ConsumePrivateMessages();
}

bool App::Throttled() const { return session->AudioPaced(); }

bool App::KeepWaiting() const {
    return session->AudioPaced() && !session->QuitRequested() && session->Running();
}

bool App::ProcessEvents(bool wait) {
    RunDeferredCommands();
    RefreshWindowState();
    if (!QCoreApplication::instance()) return false;
    QCoreApplication::processEvents(wait ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                         : QEventLoop::AllEvents);
    return true;
}

// A stop shows itself: the Debugger window comes up (opened if it was closed) and the title
// says the program is stopped.
void App::MachineStopped(const char*) {
    if (window && !headless) OpenDebugTool(ID_TOOL_DEBUGGER);
    RefreshWindowState();
}

void App::WhenNotInsideMachine(std::function<void()> what) {
    if (deferCommands)
        deferredCommands.push_back(std::move(what));
    else
        what();
}

void App::RunDeferredCommands() {
    while (!deferredCommands.empty()) {
        std::function<void()> what = std::move(deferredCommands.front());
        deferredCommands.pop_front();
        what();
    }
}

App::WindowState App::CurrentWindowState() const {
    WindowState state;
    const Machine* machine = session->LoadedMachine();
    state.running = session->GameActive() && machine;
    state.paused = machine && machine->paused;
    state.stopped = state.running && session->FrameHeld();
    state.throttle = session->Throttle();
    state.sound = session->SoundEnabled();
    state.fps = session->ShowFps();
    state.fast = session->FastForwarding();
    state.fastToggled = session->FastForwardToggled();
    state.canUndoLoad = session->CanUndoLoadState();
    state.canUndoSave = session->CanUndoSaveState();
    state.fastKey = session->Play().fastForwardKey;
    state.screenshotKey = session->Play().screenshotKey;
    state.fullMode = session->FullMode();
    state.scale = WindowScale();
    state.recentVersion = recentVersion;
    state.titleVersion = titleVersion;
    return state;
}

void App::RefreshWindowState() {
    if (!window) return;
    const WindowState state = CurrentWindowState();
    if (stateShown && state == shownState) return;
    ApplyWindowState(state);
    shownState = state;
    stateShown = true;
}

void App::ApplyWindowState(const WindowState& state) {
    MainWindow* w = window.get();
    // The title: the romset, and what holds it from running at its speed.
    QString title = QString::fromStdString(baseTitle);
    if (state.stopped)
        title += " - Stopped";
    else if (state.running && state.paused)
        title += " - Paused";
    else if (state.running && state.fast)
        title += " - Fast";
    else if (state.running && !state.throttle)
        title += " - Throttle off";
    w->setWindowTitle(title);

    for (int id :
         {ID_UNLOAD_ROM, ID_SWITCH_FULLSCREEN, ID_CONFIGURE_CONTROLS, ID_PAUSE, ID_RESET, ID_THROTTLE})
        EnableMenuItem(w, id, state.running);
    const int fullModeId = state.fullMode >= 0 && state.fullMode <= 3 ? ID_RESOLUTION_640 + state.fullMode
                                                                      : ID_RESOLUTION_SCREEN;
    CheckMenuItem(w, fullModeId, true);
    CheckMenuItem(w, ID_WINDOW_SCALE_1 + state.scale - 1, true);
    CheckMenuItem(w, ID_ENABLE_SOUND, state.sound);
    CheckMenuItem(w, ID_PAUSE, state.running && state.paused);
    CheckMenuItem(w, ID_THROTTLE, state.running && state.throttle);
    CheckMenuItem(w, ID_SHOW_FPS, state.fps);
    RefreshPlayMenu(w, this);
    if (!stateShown || state.recentVersion != shownState.recentVersion)
        SetRecentMenu(w, this, settings.recent);
}

void App::SetTitle(const char* title) {
    baseTitle = title ? title : "";
    ++titleVersion;
    RefreshWindowState();
}

void App::ShowWarning(const char* text) {
    if (window && !headless) QMessageBox::warning(window.get(), "Warning", text);
}

void App::ResizeScreen(int, int) {
    if (!window) return;
    ResizeForScale();
    window->raise();
}

void App::LoadBegins() {
    loading = true;
    loadLines.clear();
}

void App::LoadEnds(bool loaded) {
    loading = false;
    if (loaded) {
        if (!headless && session->CurrentRomSet()) AddRecent(session->CurrentRomSet()->shortName);
        RefreshWindowState();
        return;
    }
    // Scripts must not wait on a box: the lines are on standard error.
    if (!CanAsk()) return;
    QString text = QString("The romset %1 could not be loaded.")
                       .arg(QString::fromLocal8Bit(session->RomSetName().c_str()));
    if (!loadLines.isEmpty()) text += "\n\n" + loadLines.join("\n");
    QMessageBox::warning(window.get(), "Unable to load", text);
}

bool App::OpenVideo(int width, int height) {
    presenter = std::make_unique<Presenter>();
    presenter->picture = settings.picture;
    presenter->visible = !headless;
    return presenter->CreateDevice(width, height, PictureViewOf(), false);
}

PictureView* App::PictureViewOf() const { return window ? window->View() : nullptr; }

void App::CloseVideo() {
    presenter.reset();
    if (!window) return;
    window->View()->Clear();
    // A romset unloaded in full screen leaves the window as it was before.
    if (window->isFullScreen()) {
        window->menuBar()->show();
        window->showNormal();
    }
}

void App::DrawFrame(FrameTexture* texture) {
    if (presenter) presenter->DrawTexture(texture);
}

void App::DrawText(const char* text, int x, int y) {
    if (presenter) presenter->DrawText(text, x, y);
}

void App::EndFrame() {
    if (presenter) presenter->EndFrame();
}

void App::SwitchScreen(bool fullscreen, int width, int height) {
    if (!window || !presenter) return;
    if (fullscreen) {
        windowedPosition = window->pos();
        hasWindowedPosition = true;
        window->menuBar()->hide();
        if (!headless) window->showFullScreen();
    } else {
        window->menuBar()->show();
        if (!headless) window->showNormal();
        ResizeForScale();
    }
    presenter->RecreateDevice(width, height, PictureViewOf(), fullscreen);
}

bool App::OpenAudio(int bufferFrames, int sampleRate, float framesPerSecond) {
    audio = std::make_unique<AudioOutput>();
    return audio->OpenStreams(this, bufferFrames, sampleRate, framesPerSecond);
}

void App::CloseAudio() { audio.reset(); }

int32_t App::CreateSoundStream(int stream, int pan) { return audio ? audio->CreateStream(stream, pan) : 0; }

void App::ReleaseSoundStream(int stream) {
    if (audio) audio->ReleaseStream(stream);
}

void App::WriteSoundStream(int stream, const void* samples, int32_t bytes) {
    if (audio) audio->WriteStream(stream, samples, bytes);
}

void App::SetVolume(int percent) {
    if (audio) audio->SetVolume(percent);
}

void App::SetAudioLatency(int frames) {
    if (audio) audio->SetLatency(frames);
}

bool App::OpenInput(InputState& state) {
    state.keyboard = &keyboard;
    joysticks = std::make_unique<JoystickSubsystem>(state);
    return true;
}

void App::CloseInput(InputState&) { joysticks.reset(); }

// Joysticks plugged in or pulled out are taken up or dropped before the poll, each with a
// message naming it.
void App::PollInput(InputState& state) {
    if (joysticks)
        for (const std::string& line : joysticks->Update()) session->ShowMessage(line.c_str(), 120);
    ::PollInput(&state);
}

void App::KeyEvent(uint8_t key, bool pressed) { keyboard.Set(key, pressed); }
