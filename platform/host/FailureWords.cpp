/*
 * Turns a plug-in failure code into words for the user and, for memory failures, into a hint.
 * OpenFailureWords tests the code against the plug-in's own codes, the codec's and fxdec32's in
 * turn, and uses SourceFacts to say more about files it cannot read; an empty result means nothing
 * to add. MemoryHint replays the requested crop and output size to see whether one side is
 * enlarged far more than the other, and otherwise suggests by speed option and crop.
 */
#include "platform/host/FailureWords.h"

#include <algorithm>

#include "codec/engine/CodecErrors.h"
#include "platform/fxdec32/Fxdec32.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/scripting/ReplayClamp.h"

namespace ov::host {

namespace {

// The plug-in's codes: its own, the native codec's and fxdec32's (kFxdecBase + status).
constexpr std::int32_t Fxdec(FxdStatus status) { return format::kFxdecBase + status; }

std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

bool IsMemoryCode(std::int32_t code) {
  // One memory code from each of the three sources.
  return code == format::kOutOfMemory || code == kCodecNoMemory || code == Fxdec(kFxdNoMemory);
}

std::string OpenFailureWords(std::int32_t code, const std::string& name, const SourceFacts& facts,
                             const std::string& tableFile) {
  const bool vxl = facts.kind == SourceFacts::Kind::kVxl, fif = facts.kind == SourceFacts::Kind::kFif;
  // Checks run from the most specific fact: an empty file, the 12-bit gray layout, a damaged
  // header of a known kind, another image kind, neither kind, then a general sentence.
  if (code == format::kCannotRead) {
    if (facts.fileBytes == 0) return name + " is empty";
    if (facts.storedLayout == format::kGray12Layout)
      return name + " holds a 12-bit gray picture, which the plug-in does not open";
    if (facts.begins == "VXL" || facts.begins == "FIF")
      return name + " begins as a " + facts.begins + " file, but its header is damaged or cut short";
    if (!facts.begins.empty())
      return name + " is a " + facts.begins + " image, neither a VXL nor a FIF file" +
             (facts.begins == "PNG" || facts.begins == "JPEG" ? " (ovhost save makes a VXL file of it)" : "");
    if (!vxl && !fif) return name + " is neither a VXL nor a FIF file";
    return name + " holds a picture the plug-in cannot read";
  }
  // The file is sound: the table asked for gives the picture no colour to map to.
  if (code == kCodecPaletteUnusable)
    return "the colour table " + (tableFile.empty() ? std::string("asked for") : tableFile) +
           " cannot be used for this picture";
  if (code == kCodecNeedMoreData) return name + " is damaged: its VXL data ends before what it declares is read";
  // The codec's range runs downward from kCodecFirst to kCodecRangeLast; memory codes are left out
  // here.
  if (code <= format::kCodecFirst && code >= format::kCodecRangeLast && !IsMemoryCode(code)) {
    if (code == kCodecCorrupt) return name + " is damaged: its VXL data does not read as VXL data";
    // Empty, so nothing is added to the plug-in's message.
    if (code == kCodecNewerVersion) return "";  // the plug-in's message names the newer encoder
    return name + " is damaged or asks what the decoder does not do (the codec's error " + std::to_string(code) + ")";
  }
  // fxdec32's codes are kFxdecBase plus its status.
  if (code == Fxdec(kFxdNotFif)) return name + " is not a FIF file";
  if (code == Fxdec(kFxdDamaged)) return name + " is damaged: its FIF stream contradicts itself or its sizes";
  if (code == Fxdec(kFxdIncomplete))
    return name + " is cut short before the coarsest level of its picture is whole: there is no picture in it yet";
  if (code == Fxdec(kFxdUnsupported)) return "fxdec32 does not serve what " + name + " asks (its status -57)";
  // The status shown is the code with kFxdecBase taken off.
  if (code <= -8001 && code >= -8099 && !IsMemoryCode(code))
    return "fxdec32 could not read " + name + " (its status " + std::to_string(code - format::kFxdecBase) + ")";
  return "";
}

std::string MemoryHint(const OpenOptions& options, const SourceFacts& facts) {
  // An empty speed counts as high quality.
  const bool hq = options.speed.empty() || options.speed == "hq", turbo = options.speed == "turbo";
  if (facts.width > 0 && facts.height > 0) {
    // The enlargement on each side is the output size over the crop size after the replayed values
    // are applied.
    const format::ReplayedRequest r = format::ApplyReplayedValues(facts.width, facts.height, options.replayed);
    const double across = double(r.outputWidth) / double(r.cropRight - r.cropLeft);
    const double down = double(r.outputHeight) / double(r.cropBottom - r.cropTop);
    const double more = std::max(across, down), less = std::min(across, down);
    // High quality and fast enlarge by doubling the picture on both sides until the side
    // enlarged most fits: one side enlarged many times costs what enlarging both does.
    // Turbo enlarges to the size asked in one pass.
    if (more >= 4 && more >= 4 * less) {
      // A 100 x 100 crop asked at 800 x 150 gives across 8 and down 1.5; 8 is at least 4 and at
      // least 6, so this hint applies, and doublings stops at 3, since 1 << 3 is not below 8.
      int doublings = 0;
      while (double(1 << doublings) < more && doublings < 30) ++doublings;
      // The side with the larger factor names the side to ask less of.
      const bool wide = across > down;
      return Size(r.outputWidth, r.outputHeight) + " enlarges the " + (wide ? "width" : "height") + " of " +
             Size(r.cropRight - r.cropLeft, r.cropBottom - r.cropTop) + " " + std::to_string(int(more + 0.5)) +
             " times: enlarging doubles both sides together (" + std::to_string(1 << doublings) +
             " times here), so it takes the memory of enlarging both; ask for less " + (wide ? "width" : "height") +
             (turbo ? "" : ", or give --speed turbo, which enlarges to the size asked in one pass");
    }
  }
  // High quality (the default) enlarges whole tiles, the other methods only what a crop needs.
  if (options.replayed.cropLeft.present && hq)
    return "a smaller size takes less, and --speed fast or turbo enlarge only what the crop needs";
  // A fast open with a crop is pointed to turbo; a turbo open gets no speed suggestion.
  if (options.replayed.cropLeft.present && !turbo)
    return "a smaller size takes less, and --speed turbo enlarges to the size asked in one pass";
  // Without a crop, only a smaller size is suggested.
  return "a smaller size takes less";
}

}  // namespace ov::host
