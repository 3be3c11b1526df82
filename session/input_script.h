#pragma once
#include <cstdint>

// Scripted keyboard input (--input): "FRAME KEY down" or "FRAME KEY up" per line.
// False, after a console line, when the file cannot be read or a line is malformed.
bool LoadInputScript(const char* path);
// Applies the events of `frame` to the keyboard state before the input update that
// precedes that emulated frame.
void ApplyInputScript(int64_t frame);
