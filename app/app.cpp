#include "app/app.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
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
#include "platform/clock.h"
#include "platform/directories.h"
#include "platform/process_signals.h"
#include "platform/settings.h"
#include "session/input_state.h"
#include "session/session.h"

namespace {

// The screen size the window is made for before a romset names its own.
constexpr int DEFAULT_SCREEN_WIDTH = 320;
constexpr int DEFAULT_SCREEN_HEIGHT = 240;
// How much of a title bar above the window's inside must be on a screen for a saved place to
// be used: enough to take it with the mouse.
constexpr int TITLE_ROOM = 16;

}  // namespace

App::App() : session(std::make_unique<Session>(*this)) {}

// The session goes first: its unload still reaches the presenter, the sound output and the
// joysticks.
App::~App() { session.reset(); }

bool App::Create(const RunOptions& options) {
    headless = options.headless;
    session->ReadSettings(headless);
    if (!headless) settings.Read(session->SettingsFile());
    window = std::make_unique<MainWindow>(this);
    BuildMainMenu(window.get(), this);
    WakeOnLeaveSignal();
    if (!headless) {
        // Whoever closes last would write the settings it changed over the other's.
        if (!MarkFolderInUse())
            session->ConsoleMessage(
                "Another velkor uses this folder: each keeps the settings it changes, "
                "the last to close writes its own");
        // The first time: 2x when the screen has room for it.
        if (settings.windowScale == 0) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            const QRect room = screen ? screen->availableGeometry() : QRect();
            settings.windowScale = room.width() >= 2 * DEFAULT_SCREEN_WIDTH + 64 &&
                                           room.height() >= 2 * DEFAULT_SCREEN_HEIGHT + 96
                                       ? 2
                                       : 1;
        }
        ResizeForScale();
        PlaceWindow();
        window->show();
    }
    ResizeForScale();
    session->SetResume(settings.resume);
    RefreshWindowState();
    return session->Start(options);
}

// The last place, when the window's top and its title bar above it are on a screen; else
// centred on the main screen. The place is the inside's, below the title bar (which the
// window manager adds), so a window opens exactly where it was left.
void App::PlaceWindow() {
    const QSize size = window->size();
    if (settings.hasPosition) {
        const QPoint at = settings.position;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect room = screen->availableGeometry();
            if (room.contains(at - QPoint(0, TITLE_ROOM)) && room.contains(at + QPoint(64, 48))) {
                window->setGeometry(QRect(at, size));
                return;
            }
        }
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    window->setGeometry(QRect(room.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void App::SaveSettings() {
    if (headless || !window) return;
    // In full screen the place is the one the window goes back to.
    const bool full = window->isFullScreen();
    if (!full || hasWindowedGeometry) {
        settings.hasPosition = true;
        settings.position = full ? windowedGeometry.topLeft() : window->geometry().topLeft();
    }
    // While a romset's own picture is in force, the global one is what Emulator.ini keeps.
    const PictureSettings inForce = settings.picture;
    if (globalPicture) settings.picture = *globalPicture;
    if (!settings.Write(session->SettingsFile()))
        session->ConsoleMessage("Unable to write %s: the window's settings are not kept",
                                session->SettingsFile().c_str());
    settings.picture = inForce;
}

void App::OwnSettingsChanged(const std::string& path) {
    if (path.empty()) {
        if (globalPicture) settings.picture = *globalPicture;
        globalPicture.reset();
    } else {
        if (!globalPicture) globalPicture = settings.picture;
        settings.picture = AppSettings::ReadPicture(path.c_str(), settings.picture);
    }
    ownSettingsPath = path;
    if (presenter) presenter->picture = settings.picture;
    if (window) window->View()->update();
}

void App::SettingsChanged() {
    if (presenter) presenter->picture = settings.picture;
    session->ApplyPlaySettings();
    session->SetResume(settings.resume);
    // A window sized by hand keeps its size unless the scale itself was changed.
    if (!session->Fullscreen() && settings.windowScale != scaleApplied) ResizeForScale();
    if (window) window->View()->update();
    RefreshWindowState();
    // What the dialog set is kept at once, not only at exit: in the romset's own file what
    // it keeps of its own.
    session->WriteSettings();
    SaveSettings();
    if (!ownSettingsPath.empty() && session->WriteOwnSettings() &&
        !AppSettings::WritePicture(ownSettingsPath.c_str(), settings.picture))
        session->ConsoleMessage("Unable to write %s: the picture settings are not kept",
                                ownSettingsPath.c_str());
}

void App::RequestQuit() { session->RequestQuit(); }

// The session takes the signal at its next pump; what matters here is that the event loop
// wakes for it, and that the dialogs open (each running its own loop inside a menu command)
// are cancelled, so that the pump is reached.
void App::WakeOnLeaveSignal() {
    if (LeaveSignalDescriptor() < 0) return;
    auto* notifier = new QSocketNotifier(LeaveSignalDescriptor(), QSocketNotifier::Read, window.get());
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier] {
        notifier->setEnabled(false);  // once: a second signal ends the program at once
        for (QWidget* modal = QApplication::activeModalWidget(); modal;) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            QWidget* next = QApplication::activeModalWidget();
            modal = next != modal ? next : nullptr;
        }
    });
}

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

// A stored 0 means that no scale was chosen yet, and counts as 1 here.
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
    scaleApplied = settings.windowScale;
    sizeApplied = window->size();
}

// The scale the window was last sized for, 0 once it was resized by hand since.
int App::ShownScale() const {
    if (!window || session->Fullscreen()) return WindowScale();
    return window->size() == sizeApplied ? WindowScale() : 0;
}

void App::ToggleMenuBar() {
    if (!window) return;
    if (session->Fullscreen()) {
        // In full screen it comes and goes with the pointer; the choice is the window's.
        menuShownByPointer = !window->menuBar()->isVisible();
        window->menuBar()->setVisible(menuShownByPointer);
        return;
    }
    menuBarWanted = !menuBarWanted;
    // The picture keeps its size: the window grows or shrinks by the bar.
    const QSize view = window->View()->size();
    const bool scaled = ShownScale() != 0;
    window->menuBar()->setVisible(menuBarWanted);
    window->ResizeClient(view.width(), view.height());
    if (scaled) sizeApplied = window->size();
    RefreshWindowState();
}

void App::OpenMenuPopup() {
    if (!window) return;
    QMenu popup(window.get());
    for (QAction* menu : window->menuBar()->actions()) popup.addAction(menu);
    popup.exec(window->mapToGlobal(window->View()->geometry().topLeft()));
}

void App::PointerMoved(QPoint at) {
    if (!window) return;
    pointerMovedAt = PerformanceCounter();
    // Shown again when moved, in full screen too (where it starts hidden).
    if (pointerHidden || window->View()->cursor().shape() == Qt::BlankCursor) {
        window->View()->setCursor(Qt::ArrowCursor);
        pointerHidden = false;
    }
    if (!session->Fullscreen()) return;
    // The bar shows while the pointer is at the screen's top, and goes once it has left it.
    QMenuBar* bar = window->menuBar();
    if (at.y() <= 1 && !bar->isVisible()) {
        bar->show();
        menuShownByPointer = true;
    } else if (menuShownByPointer && at.y() > bar->height() + 24 && !bar->activeAction()) {
        bar->hide();
        menuShownByPointer = false;
    }
}

void App::HideRestingPointer() {
    constexpr double RESTING_SECONDS = 3.0;
    if (!window || pointerHidden || !presenter || headless || !window->View()->underMouse()) return;
    const double frequency = static_cast<double>(PerformanceFrequency());
    if (static_cast<double>(PerformanceCounter() - pointerMovedAt) < RESTING_SECONDS * frequency) return;
    window->View()->setCursor(Qt::BlankCursor);
    pointerHidden = true;
}

// The log window shows the session's lines (not in a headless run, which has no window).
void App::ConsoleLine(const char* line) {
    if (headless || !window) return;
    const QString text = QString::fromLocal8Bit(line);
    // Collected apart from the log window, for the box LoadEnds() shows when the load fails.
    if (loading) loadLines.append(text);
    const bool first = !log;
    if (first) log = std::make_unique<LogWindow>(window.get());
    log->AddLine(text);
    // Opened on the first line, without taking the keyboard from the game.
    if (first) log->ShowQuietly();
}

void App::AddRecent(const char* shortName) {
    settings.AddRecent(shortName);
    // The snapshot compares this number, not the list itself; without the step the recent menu
    // would keep its old entries.
    ++recentVersion;
    RefreshWindowState();
}

void App::ClearRecent() {
    settings.recent.clear();
    ++recentVersion;
    RefreshWindowState();
}

// The flag covers just the event processing, when clicks and drops come in. The queue is not run
// here, because the machine operation that is waiting has not returned; the next ProcessEvents()
// does it. Private messages, in contrast, are handed to the session at once, so an unload can end
// the wait.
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
    HideRestingPointer();
    if (!QCoreApplication::instance()) return false;
    // Headless, nobody can pick a romset, close the window or let a held frame go: a wait
    // would never end, so there is none, as in velkor-run.
    if (wait && headless) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return false;
    }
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
        // Taken off the queue before it runs: a command may open a dialog whose event loop leads
        // back here or adds further commands, and must neither run twice nor be moved while
        // running.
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
    state.rewinding = session->Rewinding();
    state.fastToggled = session->FastForwardToggled();
    state.canUndoLoad = session->CanUndoLoadState();
    state.canUndoSave = session->CanUndoSaveState();
    for (int i = 0; i < HOTKEY_COUNT; ++i) state.hotkeys[i] = session->Play().bindings[i].Value();
    state.fullMode = session->FullMode();
    state.scale = ShownScale();
    state.menuBar = window && window->menuBar()->isVisible();
    state.recentVersion = recentVersion;
    state.titleVersion = titleVersion;
    return state;
}

// Cheap enough for each pump, since an unchanged snapshot ends it. Clearing stateShown forces the
// next call to apply everything. shownState is replaced only after ApplyWindowState(), which still
// needs the old recentVersion to see whether the recent menu must be rebuilt.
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
    else if (state.running && state.rewinding)
        title += " - Rewinding";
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
    // After a resize by hand no scale is marked.
    for (int scale = 1; scale <= AppSettings::MAX_SCALE; ++scale)
        CheckMenuItem(w, ID_WINDOW_SCALE_1 + scale - 1, scale == state.scale);
    CheckMenuItem(w, ID_SHOW_MENU_BAR, state.menuBar);
    CheckMenuItem(w, ID_ENABLE_SOUND, state.sound);
    CheckMenuItem(w, ID_PAUSE, state.running && state.paused);
    CheckMenuItem(w, ID_THROTTLE, state.running && state.throttle);
    CheckMenuItem(w, ID_SHOW_FPS, state.fps);
    RefreshPlayMenu(w, this);
    ShowHotkeysInMenu(w, session->Play());
    if (!stateShown || state.recentVersion != shownState.recentVersion)
        SetRecentMenu(w, this, settings.recent);
}

void App::SetTitle(const char* title) {
    // A null title becomes an empty one. The number counted up below is what makes the refresh
    // notice the change.
    baseTitle = title ? title : "";
    ++titleVersion;
    RefreshWindowState();
}

void App::ShowWarning(const char* text) {
    if (window && !headless) QMessageBox::warning(window.get(), "Warning", text);
}

// The size handed in is not used: ResizeForScale() takes it from the session's romset and applies
// the window scale.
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
        menuShownByPointer = false;
        window->menuBar()->setVisible(menuBarWanted);
        window->showNormal();
        if (hasWindowedGeometry) window->setGeometry(windowedGeometry);
    }
}

void App::DrawFrame(FrameTexture* texture) {
    if (presenter) presenter->DrawTexture(texture);
}

void App::DrawText(const char* text, int x, int y) {
    if (presenter) presenter->DrawText(text, x, y);
}

void App::DrawGameSpeed(double framesPerSecond, double percent, int y) {
    char line[64];
    std::snprintf(line, sizeof line, "Game: %.1f frames/s, %.0f %%", framesPerSecond, percent);
    DrawText(line, 0, y);
}

// The hotkey's menu opens once the input update is over, as a menu command would run.
void App::OpenMenu() {
    deferredCommands.push_back([this] { OpenMenuPopup(); });
}

void App::EndFrame() {
    if (presenter) presenter->EndFrame();
}

void App::SwitchScreen(bool fullscreen, int width, int height) {
    if (!window || !presenter) return;
    if (fullscreen) {
        windowedGeometry = window->geometry();
        hasWindowedGeometry = true;
        window->menuBar()->hide();
        if (!headless) window->showFullScreen();
    } else {
        menuShownByPointer = false;
        window->menuBar()->setVisible(menuBarWanted);
        if (!headless) window->showNormal();
        // Back where it was: a window manager may otherwise put it at the screen's corner,
        // its title bar off the screen.
        if (hasWindowedGeometry) window->setGeometry(windowedGeometry);
        ResizeForScale();
    }
    presenter->RecreateDevice(width, height, PictureViewOf(), fullscreen);
}

bool App::OpenAudio(int bufferFrames, int sampleRate, float framesPerSecond) {
    // The output is given this App because it waits for room through PumpWhileWaiting() and
    // KeepWaiting().
    audio = std::make_unique<AudioOutput>();
    return audio->OpenStreams(this, bufferFrames, sampleRate, framesPerSecond);
}

void App::CloseAudio() { audio.reset(); }

// Without an open sound output the result is 0, and writes and releases are ignored, so the
// session can run silent.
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
    // The global PollInput is called by its qualified name below; unqualified, this method would
    // find itself.
    if (joysticks)
        for (const std::string& line : joysticks->Update()) session->ShowMessage(line.c_str(), 120);
    ::PollInput(&state);
}

void App::KeyEvent(uint8_t key, bool pressed) { keyboard.Set(key, pressed); }
