#pragma once
#include <ctime>
#include <string>
#include <vector>

// What the ten state slots of a romset hold, for a menu that lists them: beside each state
// file STATES/<romset><slot>.sta, the picture on screen when it was saved,
// STATES/<romset><slot>.png.
constexpr int STATE_SLOT_COUNT = 10;

struct StateSlotInfo {
    int slot = 0;
    bool saved = false;       // the state file exists
    std::time_t savedAt = 0;  // its modification time, when saved
    std::string statePath;
    std::string picturePath;  // the picture's file, which may be missing
};

// The picture file of a state file: the same name with ".png" for ".sta".
std::string StatePicturePath(const std::string& statePath);
// Slots 0-9 of the romset, in order; empty when the romset's name makes no path.
std::vector<StateSlotInfo> ListStateSlots(const std::string& romSetShortName);
