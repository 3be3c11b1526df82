#pragma once
#include <string>

// The scriptable options of the command line (app/command_line.h).
struct AppOptions {
    bool headless = false;
    bool unthrottled = false;
    int frames = 0;         // 0: run until the window closes
    int loadSlot = -1;      // -1: none
    int exitSaveSlot = -1;  // -1: none
    std::string screenshot;
    std::string recordAudio;
    std::string inputScript;
    std::string romSet;     // positional argument
};
