#include "pixels/ProcessorFeatures.h"

#include <cstdlib>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define OV_HAS_CPUID 1
#endif

namespace ov {
namespace {

struct Features {
  bool sse2 = false;
  bool ssse3 = false;
  bool avx2 = false;
};

#if OV_HAS_CPUID
// The register state the operating system saves on a task switch (XCR0).
unsigned long long EnabledRegisterState() {
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}
#endif

Features Probe() {
  Features f;
#if OV_HAS_CPUID
  // __get_cpuid answers 0 on a processor without CPUID (or without leaf 1).
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    f.sse2 = ((edx >> 26) & 1u) != 0;
    f.ssse3 = ((ecx >> 9) & 1u) != 0;
    // 256-bit registers are usable only when the system saves them (OSXSAVE, then the
    // SSE and AVX state bits of XCR0).
    const bool savesYmm = ((ecx >> 27) & 1u) != 0 && ((ecx >> 28) & 1u) != 0 && (EnabledRegisterState() & 6u) == 6u;
    unsigned eax7 = 0, ebx7 = 0, ecx7 = 0, edx7 = 0;
    if (savesYmm && __get_cpuid_count(7, 0, &eax7, &ebx7, &ecx7, &edx7)) f.avx2 = ((ebx7 >> 5) & 1u) != 0;
  }
#endif
#if defined(__x86_64__) || defined(_M_X64)
  f.sse2 = true;
#endif
  return f;
}

const Features& Processor() {
  static const Features features = Probe();
  return features;
}

}  // namespace

bool ProcessorHasSSE2() { return Processor().sse2; }
bool ProcessorHasSSSE3() { return Processor().ssse3; }
bool ProcessorHasAVX2() { return Processor().avx2; }

bool PlainPathsRequested() {
  const char* value = std::getenv("OV_PLAIN_PASSES");
  return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace ov
