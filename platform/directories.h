#pragma once

// Creates one folder; an existing one is fine. False only when it cannot be made.
bool CreateDirectory(const char* path);
