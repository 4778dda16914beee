/*
 * Decides at run time whether the resamplers take the packed passes, from build support, the
 * processor's SSE2 flag, a forced mode and the environment.
 */
#include "scaling/PackedPasses.h"

#include "pixels/ProcessorFeatures.h"
#include "scaling/PackedFilterKernels.h"

namespace ov {
namespace {

packed_pass_control::Mode forced = packed_pass_control::Mode::Automatic;

bool& EnvironmentAsksForPlain() {
  // Read once, on first call; ReloadEnvironment overwrites it through the returned reference.
  static bool plain = PlainPathsRequested();
  return plain;
}

}  // namespace

bool CanRunPackedPasses() { return kPackedKernelsBuilt && ProcessorHasSSE2(); }

bool UsePackedPasses() {
  const bool possible = CanRunPackedPasses();
  switch (forced) {
    case packed_pass_control::Mode::Plain: return false;
    case packed_pass_control::Mode::Packed: return possible;
    // Automatic mode: the environment can only turn the packed passes off.
    default: return possible && !EnvironmentAsksForPlain();
  }
}

namespace packed_pass_control {
void Force(Mode mode) { forced = mode; }
void ReloadEnvironment() { EnvironmentAsksForPlain() = PlainPathsRequested(); }
}  // namespace packed_pass_control

}  // namespace ov
