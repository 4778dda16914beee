// The session's private display: an Xvfb started by a keeper, a small process of its own
// (ovlaunch keep-display) in a session of its own, so that no signal meant for the run that
// started it reaches it, and which the display dies with. The keeper ends the display once no
// run of the session is left, a killed one included, so no display outlives its session for
// more than a few seconds, whoever started it and however its runs ended.
#pragma once

#include <sys/types.h>

#include <string>

namespace ov::launcher {

struct SessionPaths;

// The session's display as its record (SessionPaths::display) names it: the display's number,
// its keeper's process and that process's start time (empty when the record has none).
struct DisplayRecord {
  std::string number;
  pid_t keeper = 0;
  std::string start;
};
// False when there is no record, or it names no display and keeper.
bool ReadDisplayRecord(const SessionPaths& paths, DisplayRecord* record);
// The display the record names, when its keeper still runs: the keeper's start time tells it
// from a later process given the same number, so a record without one names no display.
bool RecordedDisplay(const SessionPaths& paths, DisplayRecord* record);

// A display's number as Xvfb and the keeper tell it, a line of digits read from fd within
// seconds (none when 0 or less); empty when none came, the writer went, the line is no number,
// or the launcher was told to stop.
std::string ReadDisplayNumber(int fd, double seconds);

// Starts a keeper and its display; the display's number and the keeper's process. False with
// why when the display did not report its number within 30 s (the keeper is then ended), when
// it ended first (the words say so when Xvfb is not found), or when the launcher was told to
// stop meanwhile.
bool StartSessionDisplay(const SessionPaths& paths, std::string* number, pid_t* keeper, std::string* error);

// The keeper's own work (ovlaunch keep-display <prefix>): starts Xvfb, writes its display's
// number to standard output and closes it, then ends the display once the session has had no
// run for two looks in a row, a second apart. Its exit status.
int KeepDisplay(const std::string& prefix);

}  // namespace ov::launcher
