// What the user reads when a step fails: the composed message for each failure code, the
// note after a long read is cancelled, and the clock rule that decides that note. Free of
// Windows calls; times are in 100-nanosecond units as the system clock gives them.
#pragma once

#include <cstdint>
#include <string>

namespace ov::format {

// "Orvanta Message:\n\nFailed because " + the reason for the code + " (code)".
// ownFileName: the plug-in's own file name, named by the installation failure.
std::string FailureText(std::int16_t code, const char* ownFileName);

// The note shown instead of nothing when a read is cancelled after a long time.
std::string CancelNoteText(const char* homePageUrl);

// A read that runs longer than this before it is cancelled gets the note: 8 minutes.
constexpr std::int64_t kCancelNoteAfter = 4'800'000'000;

// The read-continue flag and the time the current read-continue call began.
class ReadContinueClock {
 public:
  void Start(std::int64_t now) {
    running_ = true;
    start_ = now;
  }
  void Clear() { running_ = false; }
  bool Running() const { return running_; }
  // For a cancel: true, once per read-continue call, when the call has run longer than
  // kCancelNoteAfter by now. Clears the flag either way.
  bool TakeCancelNote(std::int64_t now);

 private:
  bool running_ = false;
  std::int64_t start_ = 0;
};

}  // namespace ov::format
