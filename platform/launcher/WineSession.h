// The Wine session of a prefix: the runs side by side (./ovhost's, the test programs', the
// test and demo commands) share the prefix's one Wine server and, when they need one, one
// private display. Wine's own processes (the desktop among them) stay bound to the display
// they started under, so no run may end the server or that display under another. The state
// lies in a folder beside the prefix (wine-session), which no caller's setting moves:
//   lock        held while a run joins or leaves (and while the first run sets the prefix up)
//   runs/<pid>/ one folder a run: start, the start time of the run's process (which tells it
//               from a later process of the same number), and the files of ./ovhost's host
//               (its report, error stream and names); the next run that looks removes the
//               folder of a run whose process is gone
//   display     the private display's number, and its keeper's process and start time
//   tmp/        the TMPDIR Wine is given, where its server keeps its folder: every run reaches
//               the one server there, whatever TMPDIR its caller had
// A session ends when its last run leaves, which ends the server and the display. Nothing a
// killed run leaves can outlive it for long: the server, started persistent for a few
// seconds only, ends that long after its last program; the display's keeper ends the display
// once no run of the session is left; and a run that finds itself the session's first ends
// whatever of the session still runs before it starts anything. The session ends only what it
// can tell is its own: Wine's programs of the prefix and the display its keeper marks, never
// another program, nor a display that only has the prefix in its environment. A prefix counts
// as set up only once its set-up has finished whole (the stamp ov-prefix-set-up in it is
// written last, once Wine's server has written the registry out, and names what Wine starts on
// a program's fault, this launcher); the session's first run makes anew a prefix that holds
// anything without that stamp, before it takes the display. No debugger is started in the
// prefix: a program that faults is noted and ends at once (see CrashNotes.h).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ov::launcher {

struct SessionPaths {
  explicit SessionPaths(const std::string& prefix);
  std::string prefix, session, runs, tmp, lock, display, run;
  std::string stamp;     // in the prefix: its set-up finished
  std::string settingUp;  // in the session: a set-up of the prefix was started
};

// Wine's programs of the session's prefix found running: a wine program (its server, its
// loader) with WINEPREFIX in its environment.
std::vector<pid_t> WinePrograms(const SessionPaths& paths);
// Those and the session's display and its keeper, which carry the keeper's mark.
std::vector<pid_t> PrefixProcesses(const SessionPaths& paths);

// Whether a run other than the one of process self is in the session. With the session's
// lock held, the folders of runs that are gone are removed (removeGone), and with them the
// temporary files their reports name, where a run was killed before its host finished.
bool OtherRuns(const SessionPaths& paths, pid_t self, bool removeGone = true);

// The environment entry that marks the session's display and its keeper.
std::string DisplayMark(const SessionPaths& paths);

// The last step of a prefix's set-up: asks Wine's server of the session to end and write its
// registry out, and waits up to 30 s for it to end. True once the registry's files hold what
// the set-up made (its last value in its key, and the machine's and the defaults' files not
// empty); false with words that tell how each step ended, when the wait ran out, when the
// server had ended without writing it (killed, or failed) before it was asked, and when a
// server started anew wrote the set-up's value but the rest was never written (empty words
// when the run was told to stop).
bool WriteOutRegistry(const SessionPaths& paths, std::string* error);

class WineSession {
 public:
  explicit WineSession(const std::string& prefix) : paths_(prefix) {}
  ~WineSession() { Leave(); }
  WineSession(const WineSession&) = delete;
  WineSession& operator=(const WineSession&) = delete;

  // Joins: marks this run; takes the session's display when useDisplay (starting it when
  // there is none); when this is the session's first run, ends what a killed session left,
  // starts the Wine server and sets the prefix up where it needs it. Exports the environment
  // Wine's programs need. False with why (words, or empty when stopped by a signal).
  bool Join(bool useDisplay, std::string* error);
  // Leaves; the last run to leave ends the Wine server and the session's display. Once.
  void Leave();

  const SessionPaths& paths() const { return paths_; }
  // The Wine loader to run programs with.
  const std::string& wine() const { return wine_; }

  // Takes the session's lock, waiting up to seconds (none when 0 or less) for the run that
  // holds it, or, when stoppable, until the run is told to stop. False with why in *error
  // (empty when it timed out or the run was stopped).
  bool Lock(double seconds, bool stoppable, std::string* error);
  void Unlock();

 private:
  bool TakeDisplay(std::string* error);
  bool PreparePrefix(bool first, std::string* error);
  bool StartWine(double seconds, std::string* error);
  // StartWine, and when it fails, once more after ending what it started (a fresh prefix made
  // anew meanwhile).
  bool StartWineOnceMore(double bound, bool fresh, std::string* error);
  // Ends Wine's programs of the prefix, and the session's display too when withDisplay.
  void EndPrefixProcesses(bool withDisplay);
  // The stamp of a prefix set up by this launcher, and whether the prefix bears it.
  std::string SetUpStamp() const;
  bool SetUp() const;

  SessionPaths paths_;
  std::string wine_ = "wine";
  int lock_ = -1;
  bool joined_ = false;
  bool usesDisplay_ = false;  // the run has the session's display
};

}  // namespace ov::launcher
