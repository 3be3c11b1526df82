#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_settings.h"
#include "host/audio/audio_output.h"
#include "platform/run_folders.h"
#include "session/frontend.h"
#include "session/keyboard_state.h"
#include "session/play_settings.h"
#include "session/run_options.h"

class BoardMachine;
class DebugTools;
class JoystickSubsystem;
class LogWindow;
class Machine;
class MainWindow;
class PictureView;
class Presenter;
class Session;

// The Qt program: the main window with its menus and dialogs, the presenter, the SDL sound
// output and joysticks, and the window's keyboard, as the front end of one session for the
// whole run. Menu commands and dropped romsets that arrive while the sound output waits
// inside a machine operation are kept and run by the next pump, once the operation has
// returned. The title, the menu's marks and its greyed items follow the session's state.
class App : public Frontend, public AudioPacing {
public:
    App();
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    bool headless = false;
    RunFolders folders;  // where the settings and the files are, which the About box says
    // The window's keyboard, by DirectInput key code: what the polls of the input state read.
    KeyboardState keyboard;
    std::unique_ptr<MainWindow> window;
    // Per load: made by the session's load sequence, released at unload.
    std::unique_ptr<Presenter> presenter;
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<JoystickSubsystem> joysticks;
    std::unique_ptr<Session> session;
    AppSettings settings;
    // Made on the first console line of a window session; a child of the window, it goes
    // before it (declared after).
    std::unique_ptr<LogWindow> log;
    // The Tools menu's windows, made when the first opens (children of the window as well).
    std::unique_ptr<DebugTools> debugTools;

    // Settings, the window with its menu, then the session's command line; false with the
    // exit status in the session when the command line cannot be used.
    bool Create(const RunOptions& options);
    // At exit, after the session's: the window's own settings (not in a headless run).
    void SaveSettings();

    // A command of the main menu (ids in app/main_menu.h).
    void MenuCommand(int id);
    // The menu bar shown or hidden (the menu then opens from the picture's right button, or
    // the Menu hotkey): ToggleMenuBar below.
    // The main menu as a pop-up at the top of the window, whether the menu bar shows or not.
    void OpenMenuPopup();
    // The pointer moved over the picture (at `at` in the window): it shows again, and in full
    // screen the menu bar shows while it is at the top.
    void PointerMoved(QPoint at);
    void OpenControlsDialog();
    void OpenOptionsDialog();
    // A window of the Tools menu; they show the board running, if any.
    void OpenDebugTool(int id);
    BoardMachine* RunningBoard() const;
    // The settings as they now are, in the window, the picture and the menu; then in
    // Emulator.ini (the session's, the window's), so that what the Options dialog set is kept.
    void SettingsChanged();
    // Closing the window and Emulator > Exit: the running romset is unloaded as at every
    // exit, then the program ends.
    void RequestQuit();
    // Loads `shortName`, searching `folder` first when given; while a romset runs, after the
    // user agreed to unload it (no question in a headless or --frames run). The session
    // unloads it only once every file of the new one was found.
    void RequestLoad(const std::string& shortName, const std::string& folder = {});
    // A file or folder dropped on the window: "<dir>/<romset>.zip" or "<dir>/<romset>/".
    void DropRomSet(const QString& path);
    // The window gained or lost the focus.
    void WindowActivated(bool active);
    // The title, the marks and the greyed items, when the state they show changed.
    void RefreshWindowState();
    int WindowScale() const;
    void SetWindowScale(int scale);
    // What a console line adds: the log window, and the lines of the load under way.
    void ConsoleLine(const char* line) override;
    void AddRecent(const char* shortName);
    void ClearRecent();
    // The console lines of the last load given up.
    const QStringList& FailedLoadLines() const { return loadLines; }

    // The sound output's wait for room: the window system runs, menu commands are kept for
    // the next pump, and the private messages that arrived are taken as the session says.
    void PumpWhileWaiting() override;
    // Writing stream 0 waits while the session is paced by the sound (throttle on, no
    // fast-forward).
    bool Throttled() const override;
    // The wait goes on while that holds and nobody closed the window or unloaded.
    bool KeepWaiting() const override;

    // The session's front end.
    void SetTitle(const char* title) override;
    void ShowWarning(const char* text) override;
    void ResizeScreen(int width, int height) override;
    void LoadBegins() override;
    void LoadEnds(bool loaded) override;
    bool OpenVideo(int width, int height) override;
    void CloseVideo() override;
    void DrawFrame(FrameTexture* texture) override;
    bool ReadsFrameSource() const override { return true; }
    void DrawText(const char* text, int x, int y) override;
    void DrawGameSpeed(double framesPerSecond, double percent, int y) override;
    void ToggleMenuBar() override;
    void OpenMenu() override;
    void OwnSettingsChanged(const std::string& path) override;
    void EndFrame() override;
    void SwitchScreen(bool fullscreen, int width, int height) override;
    bool OpenAudio(int bufferFrames, int sampleRate, float framesPerSecond) override;
    void CloseAudio() override;
    int32_t CreateSoundStream(int stream, int pan) override;
    void ReleaseSoundStream(int stream) override;
    void WriteSoundStream(int stream, const void* samples, int32_t bytes) override;
    void SetVolume(int percent) override;
    void SetAudioLatency(int frames) override;
    bool OpenInput(InputState& state) override;
    void CloseInput(InputState& state) override;
    void PollInput(InputState& state) override;
    void KeyEvent(uint8_t key, bool pressed) override;
    bool ProcessEvents(bool wait) override;
    void MachineStopped(const char* why) override;
    bool ShowsHeldPicture() const override { return true; }
    // Whether the main window lost the focus (for `reason`) to another window of the program.
    bool ToOwnWindow(Qt::FocusReason reason) const;

    // A user is there to answer a question or pick a file: a window shown, no --frames.
    bool CanAsk() const;

private:
    // What the title, marks and greyed items show; compared each pump.
    struct WindowState {
        bool running = false, paused = false, stopped = false, throttle = false, sound = false, fps = false;
        bool fast = false, fastToggled = false, canUndoLoad = false, canUndoSave = false, menuBar = true;
        bool rewinding = false;
        std::array<uint32_t, HOTKEY_COUNT> hotkeys{};  // the bindings the menu shows
        int fullMode = 0, scale = 0;
        int recentVersion = 0;
        int titleVersion = 0;
        bool operator==(const WindowState&) const = default;
    };
    // MenuCommand by menu; each false for an id that is not its own.
    bool EmulatorCommand(int id);
    bool VideoCommand(int id);
    bool GameCommand(int id);
    bool HelpCommand(int id);
    Machine* RunningMachine() const;
    // The pointer hidden once it has rested over the picture a while (checked at each pump).
    void HideRestingPointer();
    int ShownScale() const;
    WindowState CurrentWindowState() const;
    void ApplyWindowState(const WindowState& state);
    // Runs `what` now, or after the machine operation under way.
    void WhenNotInsideMachine(std::function<void()> what);
    void RunDeferredCommands();
    void ResizeForScale();
    void PlaceWindow();
    // The main window's screen view, where the presenter shows the picture; null without one.
    PictureView* PictureViewOf() const;

    std::deque<std::function<void()>> deferredCommands;
    bool deferCommands = false;
    bool loading = false;
    QStringList loadLines;
    std::string baseTitle = "Velkor System Emulator";
    int titleVersion = 0;   // counts the changes of baseTitle
    int recentVersion = 0;  // and of the recent list
    WindowState shownState;
    bool stateShown = false;
    bool pausedInBackground = false;
    QRect windowedGeometry;  // the window's place and size before full screen
    bool hasWindowedGeometry = false;
    int scaleApplied = 0;  // the scale the window was last sized for, and its size then
    QSize sizeApplied;
    bool menuBarWanted = true;        // the user's choice of the menu bar in the window
    bool menuShownByPointer = false;  // full screen: the pointer at the top shows it
    int64_t pointerMovedAt = 0;       // counter value of the pointer's last move
    bool pointerHidden = false;
    // While the running romset's own settings are in force: their file, and the global picture.
    std::string ownSettingsPath;
    std::optional<PictureSettings> globalPicture;
};
