#include "platform/launcher/StreamRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace ov::launcher {

namespace {

constexpr const char* kClasses[] = {"err:", "warn:", "fixme:", "trace:"};
// Wine's loader's own words (not a channel's), which come whatever it is told: they are not
// the program's, and pass on as they come.
constexpr const char* kLoaderStarts[] = {"wine: ", "wine client error:"};

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// Where a channel line's class begins: after the thread ("0024:"), which a line Wine writes
// before the thread is set up lacks.
std::size_t ClassAt(const std::string& text) {
  const std::size_t colon = text.find_first_not_of("0123456789abcdef");
  return colon != std::string::npos && colon >= 4 && text[colon] == ':' ? colon + 1 : 0;
}

// Whether text, the start of a line, may still turn out to be one of Wine's lines.
bool MayBeWine(const std::string& text) {
  for (const char* start : kLoaderStarts)
    if (StartsWith(start, text) || StartsWith(text, start)) return true;
  if (text.find_first_not_of("0123456789abcdef") == std::string::npos) return true;  // the thread, so far
  const std::string rest = text.substr(ClassAt(text));
  for (const char* c : kClasses)
    if (StartsWith(c, rest) || StartsWith(rest, c)) return true;
  return false;
}

bool LoaderLine(const std::string& line) {
  for (const char* start : kLoaderStarts)
    if (StartsWith(line, start)) return true;
  return false;
}

}  // namespace

bool WineChannelLine(const std::string& line) {
  const std::string rest = line.substr(ClassAt(line));
  for (const char* c : kClasses) {
    const std::size_t name = std::strlen(c);
    if (!StartsWith(rest, c)) continue;
    // the channel and the function, each a word, and their colon between
    const std::size_t colon = rest.find(':', name);
    const std::size_t end = rest.find_first_of(" \r", colon == std::string::npos ? name : colon + 1);
    auto word = [&](std::size_t from, std::size_t to) {
      return to > from && rest.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", from) >= to;
    };
    return colon != std::string::npos && word(name, colon) && word(colon + 1, end == std::string::npos ? rest.size() : end);
  }
  return false;
}

StreamRelay::StreamRelay(bool wanted) {
  struct stat out {}, err {};
  if (!wanted || isatty(1) || isatty(2) || fstat(1, &out) != 0 || fstat(2, &err) != 0) return;
  // One pipe for both when they are one file here: the order of their lines is kept.
  const bool same = out.st_dev == err.st_dev && out.st_ino == err.st_ino;
  const int count = same ? 1 : 2;
  int ends[2][2] = {{-1, -1}, {-1, -1}};
  bool made = pipe2(stop_, O_CLOEXEC | O_NONBLOCK) == 0;
  for (int i = 0; made && i < count; ++i)
    made = pipe2(ends[i], O_CLOEXEC) == 0 && fcntl(ends[i][0], F_SETFL, O_NONBLOCK) == 0;
  if (!made) {
    for (auto& pair : ends)
      for (int fd : pair)
        if (fd >= 0) close(fd);
    for (int& fd : stop_)
      if (fd >= 0) close(fd);
    stop_[0] = stop_[1] = -1;
    return;
  }
  for (int i = 0; i < count; ++i) {
    Stream s;
    s.from = ends[i][0];
    s.to = i == 0 ? 1 : 2;
    streams_.push_back(s);
  }
  given_[0] = ends[0][1];
  given_[1] = same ? ends[0][1] : ends[1][1];
  active_ = true;
}

StreamRelay::~StreamRelay() {
  Finish();
  LetGo();
  for (Stream& s : streams_)
    if (s.from >= 0) close(s.from);
  for (int fd : stop_)
    if (fd >= 0) close(fd);
}

void StreamRelay::LetGo() {
  if (given_[0] >= 0) close(given_[0]);
  if (given_[1] >= 0 && given_[1] != given_[0]) close(given_[1]);
  given_[0] = given_[1] = -1;
}

void StreamRelay::Start() {
  LetGo();
  if (!active_ || thread_.joinable() || finished_) return;
  try {
    thread_ = std::thread([this] { Relay(); });
  } catch (const std::system_error&) {
    // Without a thread nothing would read the pipes, and a program that fills one would wait
    // for good: they are closed, and what the program writes is dropped.
    for (Stream& s : streams_) {
      close(s.from);
      s.from = -1;
      s.open = false;
    }
  }
}

void StreamRelay::Finish() {
  if (!thread_.joinable()) return;
  (void)!write(stop_[1], "", 1);
  thread_.join();
  finished_ = true;
}

void StreamRelay::Relay() {
  std::vector<pollfd> fds;
  char buffer[65536];
  for (bool stopping = false;;) {
    fds.clear();
    for (const Stream& s : streams_) fds.push_back({s.open ? s.from : -1, POLLIN, 0});
    fds.push_back({stop_[0], POLLIN, 0});
    if (!stopping && poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) stopping = true;
    stopping = stopping || fds.back().revents != 0;
    // Read what each stream holds now; once stopping, all it holds.
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      Stream& s = streams_[i];
      if (!s.open || (!stopping && fds[i].revents == 0)) continue;
      for (;;) {
        const ssize_t n = read(s.from, buffer, sizeof buffer);
        if (n > 0) {
          Take(&s, buffer, std::size_t(n));
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) s.open = false;  // every writer has gone
        break;
      }
    }
    if (stopping) {
      for (Stream& s : streams_) EndLine(&s);
      return;
    }
  }
}

void StreamRelay::Take(Stream* s, const char* bytes, std::size_t n) {
  for (std::size_t at = 0; at < n;) {
    const char* end = static_cast<const char*>(std::memchr(bytes + at, '\n', n - at));
    const std::size_t upto = end == nullptr ? n : std::size_t(end - bytes) + 1;
    if (s->passing) {
      Put(s, std::string(bytes + at, upto - at));
    } else {
      s->line.append(bytes + at, upto - at);
      if (end != nullptr) {
        EndLine(s);
      } else if (!MayBeWine(s->line)) {
        // The program's own line: on at once, not held back until it ends.
        printed_ = true;
        s->passing = true;
        Put(s, s->line);
        s->line.clear();
      }
    }
    if (end != nullptr) s->passing = false;
    at = upto;
  }
}

void StreamRelay::EndLine(Stream* s) {
  if (s->line.empty()) return;
  std::string bare = s->line;
  while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
  if (WineChannelLine(bare)) {
    Keep(bare);
  } else {
    if (!LoaderLine(bare)) printed_ = true;
    Put(s, s->line);
  }
  s->line.clear();
}

void StreamRelay::Keep(std::string line) {
  messages_.push_back(std::move(line));
  if (messages_.size() > kKeptLines) {
    messages_.erase(messages_.begin());
    ++leftOut_;
  }
}

void StreamRelay::Put(Stream* s, const std::string& bytes) {
  for (std::size_t at = 0; s->to >= 0 && at < bytes.size();) {
    const ssize_t n = write(s->to, bytes.data() + at, bytes.size() - at);
    if (n > 0) {
      at += std::size_t(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A stream its reader set not to wait: it waits here instead, as the program would have.
      pollfd ready{s->to, POLLOUT, 0};
      poll(&ready, 1, -1);
    } else if (n < 0 && errno != EINTR) {
      s->to = -1;  // nobody reads it any longer: what comes is dropped, the program goes on
    }
  }
}

std::string EndedSilentWords(const std::string& program, double seconds, const StreamRelay& relay) {
  char when[32];
  std::snprintf(when, sizeof when, "%.3f", seconds);
  std::string words = program + " ended " + when + " s after it started, before it printed anything; ";
  if (relay.messages().empty())
    return words + "Wine told nothing of its own (no error, and no module loaded: Wine's loader had not started it)";
  words += "Wine's own messages of the run (its errors, and the modules its loader loaded up to the end)";
  if (relay.leftOut() > 0)
    words += ", the last " + std::to_string(relay.messages().size()) + " (" + std::to_string(relay.leftOut()) +
             " before them left out)";
  words += ":";
  for (const std::string& line : relay.messages()) words += "\n" + line;
  return words;
}

}  // namespace ov::launcher
