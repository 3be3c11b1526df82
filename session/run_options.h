#pragma once
#include <cstdint>
#include <string>

// What the command line asks of one run of a front end (see session/command_line.h).
struct RunOptions {
    bool headless = false;
    bool unthrottled = false;
    int frames = 0;         // 0: run until the window closes
    int loadSlot = -1;      // -1: none
    int exitSaveSlot = -1;  // -1: none
    std::string screenshot;
    std::string recordAudio;
    std::string inputScript;
    std::string trace;          // every executed instruction, one line each
    int traceFirst = 1;         // --trace-frames: the first frame traced (1-based, as frames counts)
    int traceLast = 0;          // and the last; 0: to the end
    std::string recordMovie;    // an input movie recorded from the start of the run
    std::string playMovie;      // an input movie played, on the romset it names when none is given
    bool clockPinned = false;   // --clock: the board's clock starts at clockStart
    int64_t clockStart = 0;     // seconds of the board's calendar (core/calendar.h)
    std::string romDir;         // one more ROM folder, searched after those of the settings
    std::string defaultRomSet;  // started when no ROMSET argument is given
    std::string romSet;         // the romset to start at once: the ROMSET argument, else defaultRomSet
    bool portable = false;      // the current folder, never the user's folders (session/run_folder.h)
    bool printFolders = false;  // say which folders are in use, and start nothing
};
