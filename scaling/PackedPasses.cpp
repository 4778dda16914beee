#include "scaling/PackedPasses.h"

#include <cstdlib>
#include <cstring>

#include "scaling/PackedFilterKernels.h"

#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

namespace ov {
namespace {

bool ProbeSSE2() {
#if defined(__x86_64__) || defined(_M_X64)
  return true;
#elif defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
  // __get_cpuid answers 0 on a processor without CPUID (or without leaf 1).
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return ((edx >> 26) & 1u) != 0;
#else
  return false;
#endif
}

bool PlainPassesRequested() {
  const char* value = std::getenv("OV_PLAIN_PASSES");
  return value && *value && std::strcmp(value, "0") != 0;
}

packed_pass_control::Mode forced = packed_pass_control::Mode::Automatic;

bool& EnvironmentAsksForPlain() {
  static bool plain = PlainPassesRequested();
  return plain;
}

}  // namespace

bool HasSSE2() {
  static const bool answer = ProbeSSE2();
  return answer;
}

bool CanRunPackedPasses() { return kPackedKernelsBuilt && HasSSE2(); }

bool UsePackedPasses() {
  const bool possible = CanRunPackedPasses();
  switch (forced) {
    case packed_pass_control::Mode::Plain: return false;
    case packed_pass_control::Mode::Packed: return possible;
    default: return possible && !EnvironmentAsksForPlain();
  }
}

namespace packed_pass_control {
void Force(Mode mode) { forced = mode; }
void ReloadEnvironment() { EnvironmentAsksForPlain() = PlainPassesRequested(); }
}  // namespace packed_pass_control

}  // namespace ov
