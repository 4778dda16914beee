// Which vector versions of the search kernels this compiler can build, and the attributes
// that compile a function for them whatever the build's baseline instruction set.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define OV_SEARCH_SSE2 1
#define OV_SEARCH_AVX2 1
#define OV_SSE2_TARGET __attribute__((target("sse2")))
#define OV_AVX2_TARGET __attribute__((target("avx2")))
#else
#define OV_SEARCH_SSE2 0
#define OV_SEARCH_AVX2 0
#endif
