#include "platform/launcher/ServerWatch.h"

#include <algorithm>
#include <iterator>

#include "platform/launcher/ChildProcess.h"
#include "platform/launcher/ProcessTable.h"
#include "platform/launcher/WineSession.h"

namespace ov::launcher {

namespace {

constexpr double kStartSeconds = 2, kStartEvery = 0.1, kEvery = 1;
constexpr double kGoneSeconds = 2, kNoneSeconds = 5;

bool SharePipe(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  std::vector<unsigned long> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return !both.empty();
}

}  // namespace

ServerWatch::ServerWatch(const SessionPaths& paths, pid_t program)
    : paths_(paths), program_(program), started_(Now()), next_(started_) {}

double ServerWatch::Due() const { return std::max(0.0, next_ - Now()); }

std::vector<pid_t> ServerWatch::Servers() const {
  std::vector<pid_t> servers;
  for (pid_t pid : WinePrograms(paths_))
    if (ProcessProgram(pid).compare(0, 10, "wineserver") == 0) servers.push_back(pid);
  return servers;
}

bool ServerWatch::Gone() const {
  if (!connected_ || (server_ != 0 && ProcessIs(server_, serverStart_))) return false;
  // The one found last may have been the short-lived process that starts a server, or a
  // server that ended as the program started, while the program talked to the next.
  return Servers().empty();
}

bool ServerWatch::Lost() {
  const double now = Now();
  if (now < next_) return false;
  next_ = now + (now - started_ < kStartSeconds ? kStartEvery : kEvery);
  const std::vector<unsigned long> pipes = ProcessPipes(program_);
  // The server found last still holds one of the program's pipes: nothing more to look at.
  if (server_ != 0 && ProcessIs(server_, serverStart_) && SharePipe(pipes, ProcessPipes(server_))) {
    unheldSince_ = -1;
    return false;
  }
  // Otherwise any server of the prefix that holds one: a program that starts as a server ends
  // may be found first beside the server it leaves (or beside the short-lived process that
  // starts a server) and then talk to the next. The processes of the system are read whole
  // once a second, and at once when the server found last no longer holds one.
  const bool lostOne = server_ != 0;
  server_ = 0;
  if (lostOne || servers_.empty() || now - lastFullLook_ >= kEvery) {
    servers_ = Servers();
    lastFullLook_ = now;
  }
  bool any = false;
  for (pid_t server : servers_) {
    const std::string start = ProcessStart(server);
    if (!ProcessIs(server, start)) continue;
    any = true;
    if (!pipes.empty() && SharePipe(pipes, ProcessPipes(server))) {
      server_ = server;
      serverStart_ = start;
      connected_ = true;
      unheldSince_ = -1;
      return false;
    }
  }
  if (any) noneSince_ = -1;
  else if (noneSince_ < 0) noneSince_ = now;
  if (unheldSince_ < 0) unheldSince_ = now;
  if (connected_) return now - unheldSince_ >= kGoneSeconds;
  return noneSince_ >= 0 && now - noneSince_ >= kNoneSeconds;
}

int AwaitWineProgram(const SessionPaths& paths, pid_t pid, double seconds, double graceSeconds, Ended* how, bool* lost) {
  *lost = false;
  const double deadline = DeadlineIn(seconds);
  ServerWatch watch(paths, pid);
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) {
      *how = Ended::kTimedOut;
      return EndChild(pid, graceSeconds);
    }
    // A bound of at least a millisecond: none would wait without one.
    const ChildEnd end = WaitChild(pid, std::max(0.001, std::min(left, watch.Due())));
    if (end.how == Ended::kExited || end.how == Ended::kStopped) {
      *how = end.how;
      *lost = watch.Gone();
      return end.how == Ended::kExited ? end.status : EndChild(pid, 2);
    }
    if (watch.Lost()) {
      *lost = true;
      *how = Ended::kExited;
      return EndChild(pid, 2);
    }
  }
}

int RunWineProgram(const SessionPaths& paths, const std::vector<std::string>& argv, const SpawnOptions& options,
                   double seconds, Ended* how, bool* lost, std::string* error) {
  *how = Ended::kExited;
  *lost = false;
  SpawnOptions fixed = options;
  fixed.fixedLayout = true;
  const pid_t pid = Spawn(argv, fixed, error);
  return pid == 0 ? 127 : AwaitWineProgram(paths, pid, seconds, 5, how, lost);
}

}  // namespace ov::launcher
