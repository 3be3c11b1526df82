#pragma once

// For the sanitizer build's leak checker: allocations that system libraries keep for the life
// of the process. The program's main and the tests' main both hand this list over.
inline constexpr const char* kLeakSuppressions =
    "leak:libfontconfig\nleak:libdbus\nleak:libSDL2\nleak:libxkbcommon\n";
