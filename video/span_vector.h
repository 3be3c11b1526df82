#pragma once
#include <cstdint>

#include "video/span_kernels.h"

struct DrawContext;

// The vector span loops: textured draws of any steps (axis-aligned, rotated, sheared) and
// fills, with the row kernels of the best instruction set this processor has. Their pictures
// equal the scalar loops' bit for bit; the scalar loops stay the reference, and draw everything
// where a build has no vector level.

enum class VectorLevel : uint8_t { NONE, SSE2, SSSE3, AVX2 };

// The best level of this processor and build, detected once on first use.
VectorLevel DetectedVectorLevel();
const char* VectorLevelName(VectorLevel level);
// The kernels of a level; nullptr for NONE or a level this build or processor lacks.
const SpanKernels* KernelsFor(VectorLevel level);

// Draws a textured span (format 3 draws as 2).
void DrawSpanVector(const SpanKernels& kernels, const DrawContext& c, bool tiled, int mode, int format);
void FillRectVector(const SpanKernels& kernels, const DrawContext& c);
