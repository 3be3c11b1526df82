#pragma once
#include <cstdint>
#include <vector>

#include "video/blitter.h"

// The records that one RenderFrame walked through the ring, as they were then, for a viewer
// of the drawing list: the ring index of the first, and the framebuffer they drew into (its
// byte offset in frame memory).
struct DrawListCopy {
    std::vector<DrawCommand> records;
    uint32_t firstIndex = 0;
    uint32_t framebufferOffset = 0;
};
