#pragma once
#include <string>

#include "core/console.h"
#include "platform/run_folders.h"
#include "session/run_options.h"

// Where the program keeps its files (platform/run_folders.h), chosen before anything else. For
// the user's folders the settings file is named there (the program gives it to its session)
// and the data folder becomes the current directory, the command line being read again so
// that its relative paths stay those of the folder it was given in; and a run without a
// romset starts the BIOS set. A folder that cannot be used is a console line, and the run is
// portable.
RunFolders UseRunFolders(const char* program, int argc, const char* const* argv, RunOptions& options,
                         Console& console);
// --print-folders, and the About box: which folders are in use, one a line, the ROM folders
// searched (with the --rom-dir folder) last.
std::string FolderLines(const RunFolders& folders, const std::string& romDir);

// What a program does to its run folder (the current directory) next: makes NVDATA/, and
// removes the temporary files that a write cut short by a crash left beside the states,
// NVRAM, mapping files and the settings file.
void PrepareRunFolder(const std::string& settingsFile);
