// A Wine program's hold on its Wine server. Wine's threads that wait for the server read a
// pipe whose other end the program holds itself, so a program whose server was ended under it
// may wait for good; the run that waits for the program ends it instead. The server a program
// talks to is the one that holds one of its pipes: the server keeps an end of each pipe of a
// program's requests and replies.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/launcher/ChildProcess.h"

namespace ov::launcher {

struct SessionPaths;

class ServerWatch {
 public:
  ServerWatch(const SessionPaths& paths, pid_t program);

  // Seconds until the next look is due (ten a second while the program starts, then one).
  double Due() const;
  // Looks when a look is due: whether the program has lost its server. It has once no server
  // of the prefix has held one of its pipes for 2 s since one did (a program that notices ends
  // by itself first), or, when none ever did, once no server of the prefix has run for 5 s.
  bool Lost();
  // At the program's end: whether it had lost its server. It was found to talk to one, the one
  // found last has gone, and no server of the prefix runs any longer.
  bool Gone() const;

 private:
  std::vector<pid_t> Servers() const;  // the prefix's servers now

  const SessionPaths& paths_;
  pid_t program_;
  pid_t server_ = 0;  // the server found last to hold one of the program's pipes
  std::string serverStart_;
  bool connected_ = false;  // a server was ever found to hold one
  std::vector<pid_t> servers_;  // the prefix's servers at the last full look
  double started_, next_, lastFullLook_ = -1;
  // The first look of those in a row that found no server holding one of the program's pipes,
  // and the first that found no server of the prefix running.
  double unheldSince_ = -1, noneSince_ = -1;
};

// Waits for a Wine program of the session as AwaitChild does (no bound when seconds is 0 or
// less), and ends it (2 s of grace) when it has lost its Wine server. *lost says whether its
// server had gone when it ended, whoever ended it.
int AwaitWineProgram(const SessionPaths& paths, pid_t pid, double seconds, double graceSeconds, Ended* how, bool* lost);
// Runs a Wine program to its end within seconds, as AwaitWineProgram with 5 s of grace; 127
// with why when it cannot be started.
int RunWineProgram(const SessionPaths& paths, const std::vector<std::string>& argv, const SpawnOptions& options,
                   double seconds, Ended* how, bool* lost, std::string* error);

}  // namespace ov::launcher
