// The launcher's side of the host's requests to its output gate (see OutputGate.h and
// platform/imagefile/GateMessages.h): the host appends each request to a file of the run's and
// waits for the answer on its standard input, a pipe from the launcher. The service is woken
// when the file grows, and answers every whole request in turn.
#pragma once

#include <string>

#include "platform/launcher/OutputGate.h"

namespace ov::launcher {

class GateService {
 public:
  // requests: the file the host appends to (made empty here); answers: the pipe's end the
  // host reads, which the service owns.
  GateService(std::string requests, int answers, OutputGate* gate);
  ~GateService();
  GateService(const GateService&) = delete;
  GateService& operator=(const GateService&) = delete;

  // False with why when the file cannot be made or watched.
  bool Ready(std::string* error) const;
  // A descriptor that becomes readable when the file has grown.
  int fd() const { return watch_; }
  // Reads what the host added and answers each whole request.
  void Serve();

 private:
  std::string path_;
  int answers_, watch_ = -1;
  OutputGate* gate_;
  std::string pending_;
  long long read_ = 0;
  bool broken_ = false;
};

}  // namespace ov::launcher
