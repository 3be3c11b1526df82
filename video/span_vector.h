#pragma once
#include <cstdint>

#include "video/span_kernels.h"

struct DrawContext;

// The vector span loops: textured draws whose steps are axis-aligned (u moves along the row
// only, v down the rows only, by any step) and fills, with the row kernels of the best
// instruction set this processor has. Their pictures equal the scalar loops' bit for bit;
// the scalar loops stay the reference and draw what these do not take.

enum class VectorLevel : uint8_t { NONE, SSE2, SSSE3, AVX2 };

// The best level of this processor and build, detected once on first use.
VectorLevel DetectedVectorLevel();
const char* VectorLevelName(VectorLevel level);
// The kernels of a level; nullptr for NONE or a level this build or processor lacks.
const SpanKernels* KernelsFor(VectorLevel level);

// Draws a textured span (format 3 draws as 2); false, with nothing drawn, when its steps
// rotate or shear.
bool DrawSpanVector(const SpanKernels& kernels, const DrawContext& c, bool tiled, int mode, int format);
void FillRectVector(const SpanKernels& kernels, const DrawContext& c);
