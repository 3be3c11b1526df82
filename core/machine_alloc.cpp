/*
 * Wraps malloc and records each live block, so whatever was not freed singly can be released in
 * one sweep.
 */
#include "core/machine_alloc.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
std::vector<void*>& AllocationList() {
    // Built on first use, so allocations during static initialization work.
    static std::vector<void*> blocks;
    return blocks;
}
}  // namespace

void* MachineAlloc(size_t size) {
    // Zero bytes become one, leaving null to mean failure only.
    void* block = std::malloc(size ? size : 1);
    if (block) AllocationList().push_back(block);
    return block;
}

void MachineFree(void* block) {
    auto& blocks = AllocationList();
    auto it = std::find(blocks.begin(), blocks.end(), block);
    if (it != blocks.end()) blocks.erase(it);
    // Unlisted blocks are freed too.
    std::free(block);
}

void MachineFreeAll() {
    auto& blocks = AllocationList();
    for (void* block : blocks) std::free(block);
    blocks.clear();
}

size_t MachineAllocCount() { return AllocationList().size(); }

bool MachineAllocContains(const void* block) {
    auto& blocks = AllocationList();
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
}
