#pragma once
#include <QPoint>
#include <optional>
#include <string>
#include <vector>

#include "host/video/picture_settings.h"
#include "platform/settings_keys.h"

// The values of AppSettings, as they are and as the file held them.
struct WindowSettingsValues {
    int windowScale = 0;  // 1..MAX_SCALE; 0 until chosen (the program then picks one)
    bool hasPosition = false;
    QPoint position;  // the top left of the window's inside (below its title bar) on the desktop
    PictureSettings picture;
    bool pauseInBackground = false;   // pause while the window does not have the focus
    bool resume = false;              // keep the running game at exit and go on from there next time
    std::vector<std::string> recent;  // romset short names, the last loaded first

    bool operator==(const WindowSettingsValues&) const = default;
};

// What the window program keeps in section [Emulator] of Emulator.ini, beside the session's
// [Renderer] keys: the window's scale and place, the picture, pausing in the background,
// resuming and the recent romsets. Values from the file are checked: anything unusable reads
// as its default. Only what this program changed is written back, so two of them in one
// folder keep each other's settings.
struct AppSettings : WindowSettingsValues {
    static constexpr int RECENT_COUNT = settings::RECENT.count;
    static constexpr int MAX_SCALE = 4;

    // From the settings file `file`, and back to it: Write writes each key whose value differs
    // from what the file held when read (or last written), every key when nothing was read; the
    // file's other lines stay as they are. False when the file could not be written.
    void Read(const std::string& file);
    bool Write(const std::string& file);
    // The picture's keys of a settings file (a romset's own, say), each absent or unusable one
    // as in `defaults`; and written there.
    static PictureSettings ReadPicture(const char* path, const PictureSettings& defaults);
    static bool WritePicture(const char* path, const PictureSettings& picture);
    // `shortName` goes first; a name already listed moves up; at most RECENT_COUNT are kept.
    void AddRecent(const char* shortName);

private:
    std::optional<WindowSettingsValues> asRead;
};
