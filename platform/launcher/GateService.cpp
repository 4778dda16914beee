/*
 * Answers the host's requests, which the host appends to a file, by writing each answer to a pipe
 * the host reads. The constructor empties the file and watches it with inotify. The caller waits
 * on fd() and calls Serve when it is readable; Serve reads only the newly added bytes and answers
 * each whole request through the OutputGate, in order, keeping a cut-off request for the next
 * call.
 */
#include "platform/launcher/GateService.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "platform/imagefile/GateMessages.h"
#include "platform/launcher/SmallFiles.h"

namespace ov::launcher {

GateService::GateService(std::string requests, int answers, OutputGate* gate)
    : path_(std::move(requests)), answers_(answers), gate_(gate) {
  // Emptying the file first makes read_ offsets start at 0; if that fails, no watch is made and
  // Ready says so.
  if (!WriteFileBytes(path_, "")) return;
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ >= 0 && inotify_add_watch(watch_, path_.c_str(), IN_MODIFY) < 0) {
    close(watch_);
    watch_ = -1;
  }
}

GateService::~GateService() {
  if (watch_ >= 0) close(watch_);
  if (answers_ >= 0) close(answers_);
}

bool GateService::Ready(std::string* error) const {
  if (watch_ >= 0) return true;
  *error = "cannot watch the run's file of requests " + path_;
  return false;
}

void GateService::Serve() {
  char events[4096];
  // The watch does not block, so the queued events are drained until read fails and the descriptor
  // stops being readable. Their contents are not needed, since the file itself is read.
  while (watch_ >= 0 && read(watch_, events, sizeof events) > 0) {
  }
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[1 << 16];
  // Reading from read_, the offset already reached, means bytes already taken are never read
  // again.
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, read_)) > 0;) {
    pending_.append(buffer, std::size_t(n));
    read_ += n;
  }
  close(fd);
  std::size_t at = 0;
  std::vector<std::string> request;
  while (!broken_) {
    const GateTake took = TakeGateMessage(pending_, &at, &request);
    if (took == GateTake::kPart) break;
    // Bytes that are no request cannot be read past: the host is answered, and asks no more.
    std::vector<std::string> answer =
        took == GateTake::kWhole ? gate_->Answer(request)
                                 : std::vector<std::string>{"refused", "the launcher could not read the host's request"};
    // After bytes that are not a request, no further request is answered, in this call or any
    // later one.
    if (took == GateTake::kBad) broken_ = true;
    const std::string bytes = GateMessage(answer);
    // A pipe may take only part of the answer in one write, so the rest is written in a loop, and
    // EINTR is retried.
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t w = write(answers_, bytes.data() + done, bytes.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;  // the host has gone
      done += std::size_t(w);
    }
  }
  // Drops only the requests taken, so a partial one stays in pending_ for the next call.
  pending_.erase(0, at);
}

}  // namespace ov::launcher
