// The row kernels for SSE2, which every x86-64 processor has.
#if defined(__x86_64__)
#include "video/span_kernels_generic.h"
#include "video/sse2_ops.h"

constinit const SpanKernels SPAN_KERNELS_SSE2 = span_kernels::MakeSpanKernels<Sse2Ops>();
#endif
