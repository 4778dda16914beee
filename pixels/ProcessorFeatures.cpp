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
};

Features Probe() {
  Features f;
#if OV_HAS_CPUID
  // __get_cpuid answers 0 on a processor without CPUID (or without leaf 1).
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    f.sse2 = ((edx >> 26) & 1u) != 0;
    f.ssse3 = ((ecx >> 9) & 1u) != 0;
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

bool PlainPathsRequested() {
  const char* value = std::getenv("OV_PLAIN_PASSES");
  return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace ov
