#pragma once
#include <QPoint>
#include <string>
#include <vector>

#include "host/video/picture_settings.h"
#include "platform/settings_keys.h"

// What the window program keeps in section [Emulator] of Emulator.ini, beside the session's
// [Renderer] keys: the window's scale and place, the picture, pausing in the background and
// the recent romsets. Values from the file are checked: anything unusable reads as its default.
struct AppSettings {
    static constexpr int RECENT_COUNT = settings::RECENT.count;
    static constexpr int MAX_SCALE = 4;

    int windowScale = 0;  // 1..MAX_SCALE; 0 until chosen (the program then picks one)
    bool hasPosition = false;
    QPoint position;  // the window's top left on the desktop
    PictureSettings picture;
    bool pauseInBackground = false;   // pause while the window does not have the focus
    std::vector<std::string> recent;  // romset short names, the last loaded first

    void Read();
    // Writes every key of the section; the file's other lines stay as they are.
    void Write() const;
    // `shortName` goes first; a name already listed moves up; at most RECENT_COUNT are kept.
    void AddRecent(const char* shortName);
};
