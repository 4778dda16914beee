// Marks the functions compiled for a vector instruction set whatever the build's
// baseline. On 32-bit x86 the build does not assume SSE2: only functions marked so are
// compiled for it (or for AVX2), and they run only after the processor check has
// answered yes.
#pragma once

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define OV_HAS_SSE2_FUNCTIONS 1
#endif

#if (defined(__GNUC__) || defined(__clang__)) && defined(__i386__)
#define OV_SSE2_FUNCTION __attribute__((target("sse2")))
#else
#define OV_SSE2_FUNCTION
#endif

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define OV_HAS_AVX2_FUNCTIONS 1
#define OV_AVX2_FUNCTION __attribute__((target("avx2")))
#endif
