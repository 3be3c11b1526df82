#pragma once

// What a program does to its run folder (the current directory) before anything else: makes
// NVDATA/, and removes the temporary files that a write cut short by a crash left beside
// the states, NVRAM, mapping files and settings.
void PrepareRunFolder();
