#pragma once

// Creates one folder; an existing one is fine. False only when it cannot be made.
bool CreateDirectory(const char* path);

// Marks the current folder as used by this process until it ends (an advisory lock on the
// folder itself, so nothing is written there and a crash leaves nothing behind). False when
// another process holds the mark already.
bool MarkFolderInUse();
