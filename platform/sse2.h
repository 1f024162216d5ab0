#pragma once
// TREE_SSE2 is 1 where SSE2 intrinsics may be used: every x86-64 build, and 32-bit builds
// compiled for SSE2. Elsewhere the byte loops beside each vector path do the work.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TREE_SSE2 1
#include <emmintrin.h>
#else
#define TREE_SSE2 0
#endif
