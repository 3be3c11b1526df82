#pragma once

class Machine;

// Writes the picture on screen as a 320x240 PNG; false when the file cannot be written.
bool SaveScreenshot(Machine* machine, const char* path);
