/*
 * Composes the failure and cancel texts and applies the clock rule for the cancel note, with no
 * Windows calls. FailureText joins a fixed opening, the reason Reason picks for the code, and the
 * code itself in brackets. For example, -30501 reaches the default case and ends in "of a problem
 * with the program. (-30501)".
 */
#include "plugin/format/failure/FailureText.h"

#include <cstdio>

#include "plugin/format/failure/FailureCodes.h"

namespace ov::format {

namespace {

const char* const kHangHint = "\n\n(If the editor locks up, press CTRL-ALT-DEL, select the editor and then 'EndTask')";

std::string Reason(std::int16_t code, const char* ownFileName) {
  switch (code) {
    case kInstallation:
      return std::string("the plug-in filename was incorrect. Re-install or ensure that the name of the file is ") +
             ownFileName;
    case kNoModeForPixelType:
      return "of a problem with the image file.";
    case kNewerEncoder:
    case kCodecNewerVersion:
      return "this image was created with an unsupported future version of the image encoder.";
    case kOlderEncoder:
      return "this image was created with an unsupported version of the image encoder.";
    case kBadException:
      return std::string("of a bad exception.") + kHangHint;
    case kUnexpectedException:
      return std::string("of an exception error.") + kHangHint;
    case kOutOfMemory:
    case kCodecOutOfMemory:
      return "there is not enough RAM available.";
    case kCodecInvalidOutputMode:
      return "an output color mode was specified which was invalid for the color mode of the file.";
    default:
      break;
  }
  // Codes from -18000 down to -18200 are the codec's own. For example, -18010 gives the
  // encoder/decoder reason, while -30501 lies outside the range and gives the program reason.
  if (code <= kCodecFirst && code >= kCodecRangeLast) return "of a problem with the image encoder/decoder.";
  return "of a problem with the program.";
}

}  // namespace

std::string FailureText(std::int16_t code, const char* ownFileName) {
  char number[16];
  // The 16-byte buffer fits any int16: the longest form, " (-32768)", is nine characters plus the
  // terminator.
  std::snprintf(number, sizeof number, " (%d)", int(code));
  return "Orvanta Message:\n\nFailed because " + Reason(code, ownFileName) + number;
}

std::string CancelNoteText(const char* homePageUrl) {
  return std::string(
             "User Abort.\n\nNOTE:\n\nIf it takes too long to open and scale, see 'Windows Virtual Memory Notes' in "
             "Frequently Asked Questions at ") +
         homePageUrl;
}

bool ReadContinueClock::TakeCancelNote(std::int64_t now) {
  if (!running_) return false;
  // The flag is cleared even when the elapsed time is short, so only the first cancel within one
  // read-continue call can get the note.
  running_ = false;
  return now - start_ > kCancelNoteAfter;
}

}  // namespace ov::format
