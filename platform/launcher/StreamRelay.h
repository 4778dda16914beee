// The output of a Wine program run in the session (ovlaunch run --wine), passed on as it comes
// but for Wine's own messages: Wine is let tell its errors and the modules its loader loads,
// and those lines are kept aside, to be told only when the program ends with a failure before
// it printed anything (it died in Wine's start, or before its own first words). The program's
// standard output and error go through pipes the launcher reads, one pipe for both when they
// are the same file here (a test's log), so that their order is kept. A program whose output
// or error is a terminal keeps it, and Wine stays quiet: there it would see pipes instead.
#pragma once

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace ov::launcher {

// Whether a line (without its line break) is one of Wine's debug channels' ("0024:err:module:
// import_dll Library ...": the thread, the class, the channel, the function; a line written
// before the thread is set up has no thread).
bool WineChannelLine(const std::string& line);

// What Wine is told to say (WINEDEBUG) while its lines are kept aside: its errors, and the
// modules its loader loads, which show how far a program's start got.
constexpr char kKeptWineDebug[] = "-all,err+all,+loaddll";

class StreamRelay {
 public:
  // Relays only when wanted (a run under Wine's loader).
  explicit StreamRelay(bool wanted);
  ~StreamRelay();
  StreamRelay(const StreamRelay&) = delete;
  StreamRelay& operator=(const StreamRelay&) = delete;

  // Whether it relays (neither stream is a terminal, and its pipes could be made).
  bool active() const { return active_; }
  // The ends the program is given as its standard output and error (-1 when it relays none).
  int output() const { return given_[0]; }
  int error() const { return given_[1]; }
  // Once the program has started: lets go of the given ends and relays from now on.
  void Start();
  // Once the program has ended: passes on what came by now and stops. It does not wait for
  // processes the program started that hold the streams on (Wine's desktop).
  void Finish();

  // After Finish: whether anything came but Wine's own lines, and Wine's kept lines (the last
  // kKeptLines), with how many earlier ones were left out.
  bool printed() const { return printed_; }
  const std::vector<std::string>& messages() const { return messages_; }
  std::size_t leftOut() const { return leftOut_; }

  static constexpr std::size_t kKeptLines = 200;

 private:
  struct Stream {
    int from = -1;         // the reading end
    int to = -1;           // where its bytes go here
    std::string line;      // the start of a line not yet told apart
    bool passing = false;  // the current line is the program's: passed on as it comes
    bool open = true;
  };
  void LetGo();
  void Relay();
  void Take(Stream* s, const char* bytes, std::size_t n);
  void EndLine(Stream* s);
  void Keep(std::string line);
  static void Put(Stream* s, const std::string& bytes);

  bool active_ = false;
  int given_[2] = {-1, -1};
  int stop_[2] = {-1, -1};
  std::vector<Stream> streams_;
  std::thread thread_;
  bool finished_ = false;
  bool printed_ = false;
  std::vector<std::string> messages_;
  std::size_t leftOut_ = 0;
};

// The words on a program that ended before it printed anything, seconds after it started,
// with Wine's own lines of the run.
std::string EndedSilentWords(const std::string& program, double seconds, const StreamRelay& relay);

}  // namespace ov::launcher
