// The format plug-in's failure codes. Each failure reaches the host's result word negated (a
// positive number: already reported to the user); the host's own codes pass on unchanged.
#pragma once

#include <cstdint>

namespace ov::format {

constexpr std::int16_t kOutOfMemory = -108;     // the host's code
constexpr std::int16_t kUserCancel = -128;      // the host's code; never shown as a failure
constexpr std::int16_t kBadParameter = -30500;  // a selector outside 0 to 17, a mode that cannot be written
constexpr std::int16_t kCannotRead = -30501;    // empty, unreadable or unrecognised file
constexpr std::int16_t kCannotWrite = -30502;   // the file could not be written completely
constexpr std::int16_t kMissingHostProcs = -8500;
constexpr std::int16_t kUnexpectedException = -8501;
constexpr std::int16_t kBadException = -8502;
constexpr std::int16_t kOlderEncoder = -8503;
constexpr std::int16_t kNewerEncoder = -8504;
constexpr std::int16_t kNoModeForPixelType = -8505;
constexpr std::int16_t kInstallation = -8507;  // a resource or decoder library missing, or the plug-in renamed
constexpr std::int16_t kFxdecBase = -8000;     // fxdec32 status r gives -8000 + r

// The native codec's codes.
constexpr std::int16_t kCodecFirst = -18000;
constexpr std::int16_t kCodecOutOfMemory = -18004;
constexpr std::int16_t kCodecInvalidOutputMode = -18006;
constexpr std::int16_t kCodecNewerVersion = -18053;
constexpr std::int16_t kCodecRangeLast = -18200;  // codes down to here read as the codec's

}  // namespace ov::format
