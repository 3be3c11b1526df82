#pragma once
#include <cstdint>
#include <ctime>
#include <string>

struct FrameTexture;
struct InputState;

// What a session needs of the program it runs in: a picture and text to show, two sound
// streams to play, the keyboard and joysticks to poll, a window to title and size, and an
// event loop to run. Each front end implements it (the Qt window, the headless runner,
// the tests); every operation has a default that does nothing or succeeds, so a front end
// without a window, a keyboard or a sound card implements only what it has.
class Frontend {
public:
    virtual ~Frontend() = default;

    // The window: its title, a warning box, and its size for a romset's screen (the window
    // is brought to the top).
    virtual void SetTitle(const char* title);
    virtual void ShowWarning(const char* text);
    virtual void ResizeScreen(int width, int height);
    // Each error line of the session and its machine, after it went to standard error (a
    // window shows it in a log).
    virtual void ConsoleLine(const char* line);
    // Around each run of the load sequence: the console lines between the two are that
    // load's; `loaded` false when it was given up.
    virtual void LoadBegins();
    virtual void LoadEnds(bool loaded);

    // Video, made per load for the romset's screen and released at unload (the screen is
    // black then). Each rendered frame draws the frame texture over the screen, then the
    // status lines (x and y in pixels of a 256x256 overlay), then ends.
    virtual bool OpenVideo(int width, int height);
    virtual void CloseVideo();
    virtual void DrawFrame(FrameTexture* texture);
    // True for a front end that takes the picture from the texture's `source` (the machine's
    // own framebuffer) and never from the texture's pixels, or shows none: the machine then
    // does not fill them.
    virtual bool ReadsFrameSource() const;
    virtual void DrawText(const char* text, int x, int y);
    // With the FPS line: the frames per second the game runs at and that as a percentage of
    // its real speed, for a front end that shows them (at line y of the overlay).
    virtual void DrawGameSpeed(double framesPerSecond, double percent, int y);
    virtual void EndFrame();
    // Full screen on or off: the window and the video at their new size (in full screen the
    // largest picture, 0 x 0 for the screen's own size). The session closes the machine's
    // video before and opens it again after.
    virtual void SwitchScreen(bool fullscreen, int width, int height);

    // Sound: the output for a romset, then its two mono 16-bit streams (0 left, 1 right);
    // creating one gives the bytes of one frame of it, 0 when there is none. Writing stream 0
    // may wait for room while the session's throttle is set; that wait is the front end's,
    // and so is anything it lets the window system do meanwhile.
    virtual bool OpenAudio(int bufferFrames, int sampleRate, float framesPerSecond);
    virtual void CloseAudio();
    virtual int32_t CreateSoundStream(int stream, int pan);
    virtual void ReleaseSoundStream(int stream);
    virtual void WriteSoundStream(int stream, const void* samples, int32_t bytes);
    // The loudness of what is played, 0-100 %; the mixed frames (and the recording of them)
    // are not changed by it.
    virtual void SetVolume(int percent);
    // How many frames of sound are written ahead of the device (the play setting); what is
    // mixed does not change with it.
    virtual void SetAudioLatency(int frames);

    // Input devices for a romset's input state; polling fills its keys and joystick records.
    virtual bool OpenInput(InputState& state);
    virtual void CloseInput(InputState& state);
    virtual void PollInput(InputState& state);
    // A key event of the input script, in DirectInput key codes, for the keyboard that
    // PollInput reports.
    virtual void KeyEvent(uint8_t key, bool pressed);

    // A romset's own settings came in force from the settings file at `path`, or (empty) the
    // global ones came back: a front end with settings of its own kept per romset reads them
    // there (and writes them there when they change).
    virtual void OwnSettingsChanged(const std::string& path);
    // The hotkeys of the window: its menu bar shown or hidden, the menu opened (after the
    // input update, not inside it).
    virtual void ToggleMenuBar();
    virtual void OpenMenu();

    // A debugger stopped the machine (a new stop, `why` as its status line says it): a front end
    // with a debugger window shows it.
    virtual void MachineStopped(const char* why);
    // True for a front end that shows the picture again, with the status lines and what holds
    // the machine, while a debugger holds it (a window; not a recorder of the frames shown).
    virtual bool ShowsHeldPicture() const;
    // Lets the window system run; with `wait`, until something happened. False when no event
    // can ever arrive (nothing to wait for).
    virtual bool ProcessEvents(bool wait);

    // The local date and time, for the machine's clock and the names of screenshots: the
    // computer's by default.
    virtual void LocalTime(std::tm& out);
};
