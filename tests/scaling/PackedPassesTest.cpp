/*
 * Tests the choice between packed and plain passes. On 64-bit x86 the processor check must pass. A
 * value of "1" in OV_PLAIN_PASSES, once ReloadEnvironment re-reads it, turns packed passes off,
 * while an unset variable or "0" leaves the choice to the processor. Force overrides either way.
 * Each test puts the environment or the Automatic mode back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pixels/ProcessorFeatures.h"
#include "scaling/PackedPasses.h"

namespace ov {
namespace {

void SetVariable(const char* value) {
#ifdef _WIN32
  // With _putenv_s, an empty value removes the variable, so a null value and "" both unset it
  // here.
  _putenv_s("OV_PLAIN_PASSES", value ? value : "");
#else
  if (value) {
    setenv("OV_PLAIN_PASSES", value, 1);
  } else {
    unsetenv("OV_PLAIN_PASSES");
  }
#endif
}

TEST(PackedPasses, X86ProcessorsOfSixtyFourBitsAlwaysHaveThem) {
#if defined(__x86_64__) || defined(_M_X64)
  EXPECT_TRUE(ProcessorHasSSE2());
  EXPECT_TRUE(CanRunPackedPasses());
#endif
}

TEST(PackedPasses, TheEnvironmentVariableForcesThePlainPasses) {
  // The pointer getenv returns may not survive a later change to the environment, so its text is
  // copied before the variable changes.
  const char* saved = std::getenv("OV_PLAIN_PASSES");
  const std::string original = saved ? saved : "";
  const bool wasSet = saved != nullptr;

  SetVariable("1");
  packed_pass_control::ReloadEnvironment();
  EXPECT_FALSE(UsePackedPasses());

  SetVariable(nullptr);
  packed_pass_control::ReloadEnvironment();
  EXPECT_EQ(UsePackedPasses(), CanRunPackedPasses());

  SetVariable("0");
  packed_pass_control::ReloadEnvironment();
  EXPECT_EQ(UsePackedPasses(), CanRunPackedPasses());

  SetVariable(wasSet ? original.c_str() : nullptr);
  packed_pass_control::ReloadEnvironment();
}

TEST(PackedPasses, ForcingPackedPassesNeverExceedsWhatTheProcessorRuns) {
  packed_pass_control::Force(packed_pass_control::Mode::Packed);
  // Forcing Packed on a processor that cannot run them still gives the plain passes.
  EXPECT_EQ(UsePackedPasses(), CanRunPackedPasses());
  packed_pass_control::Force(packed_pass_control::Mode::Plain);
  EXPECT_FALSE(UsePackedPasses());
  // Automatic is restored so later tests see the default choice.
  packed_pass_control::Force(packed_pass_control::Mode::Automatic);
}

}  // namespace
}  // namespace ov
