#include "host/input/input_script.h"

// Stand-in until scripted input lands.
bool LoadInputScript(const char*) { return true; }
void ApplyInputScript(int64_t) {}
