// The recording stand-in of fxenc32 that the export plug-in's Windows tests install beside
// it under the real name: the eleven functions the plug-in imports, at their ordinals, each
// logged with its arguments, any one made to fail, and a CompressToBuffer that copies the
// pixels it is given, reports a scripted list of percentages and writes a stream that shows
// what it saw. Tests reach it through the functions below, by name.
#pragma once

#include <cstdint>

#include "platform/hostapi/CallingConvention.h"

struct FakeFxScript {
  std::int32_t major = 6;
  std::int32_t minor = 0;
  std::int32_t failOrdinal = 0;  // the call of this ordinal answers failStatus
  std::int32_t failStatus = 0;
  std::uint32_t bound = 4096;        // what GetMaxFIFSize answers
  std::uint32_t streamLength = 100;  // the stream's length (a length past the bound is reported as it is)
  std::int32_t percents[16] = {};    // reported in this order
  std::int32_t percentCount = 0;
  bool ignoreCancel = false;  // report every percentage even after a non-zero answer
  // Called after each progress report with the percentage and the plug-in's answer.
  void(OV_CDECL* afterReport)(std::int32_t percent, std::int32_t answer) = nullptr;
};

constexpr std::int32_t kFakeFxHandle = 7;

typedef void(OV_CDECL* FakeFxResetFn)(const FakeFxScript* script);
typedef const char*(OV_CDECL* FakeFxLogFn)();  // one line per call
typedef const std::uint8_t*(OV_CDECL* FakeFxBytesFn)(std::uint32_t* size);  // FakeFxImage, FakeFxStream
typedef const std::int32_t*(OV_CDECL* FakeFxAnswersFn)(std::int32_t* count);  // the plug-in's answers
