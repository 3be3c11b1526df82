#pragma once
#include <cstddef>

// The machine allocation list: the large blocks of a loaded machine, all released together
// at unload by MachineFreeAll.
void* MachineAlloc(size_t size);
void MachineFree(void* block);
void MachineFreeAll();
size_t MachineAllocCount();
bool MachineAllocContains(const void* block);
