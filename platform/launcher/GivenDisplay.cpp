#include "platform/launcher/GivenDisplay.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/launcher/ChildProcess.h"

namespace ov::launcher {

namespace {

// What the asking child ends with beside the library's own error codes (1 to 7).
constexpr int kAnswered = 0, kNoLibrary = 100;
// The library's codes this launcher tells apart (xcb.h).
constexpr int kParseError = 5, kInvalidScreen = 6;

// Connects to display and closes the connection: kAnswered, the library's error code, or
// kNoLibrary. The library writes the server's reason for a refusal to standard error. The
// library is loaded here, not linked: only runs given a display need it, and the build needs
// none of its headers.
int AskDisplay(const std::string& display) {
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (xcb == nullptr) return kNoLibrary;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  if (connect == nullptr || hasError == nullptr || disconnect == nullptr) return kNoLibrary;
  int screen = 0;
  void* connection = connect(display.c_str(), &screen);
  const int error = hasError(connection);
  disconnect(connection);
  return error;
}

// What the asking child wrote, without its last line break.
std::string ReadWords(int fd) {
  std::string words;
  char buffer[512];
  for (ssize_t n; words.size() < 4096 && (n = read(fd, buffer, sizeof buffer)) > 0;) words.append(buffer, std::size_t(n));
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.pop_back();
  return words;
}

}  // namespace

bool DisplayAnswers(const std::string& display, double seconds, std::string* why) {
  why->clear();
  int words[2];
  if (pipe2(words, O_CLOEXEC | O_NONBLOCK) != 0) return true;
  // Asked in a child of its own: a server that accepts the connection and never answers (one
  // held stopped) would hold the asker for good.
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(kNoLibrary);
    dup2(words[1], 2);
    _exit(AskDisplay(display));
  }
  close(words[1]);
  if (child < 0) {
    close(words[0]);
    return true;
  }
  Ended how = Ended::kExited;
  const int status = AwaitChild(child, seconds, 1, &how);
  const std::string reason = ReadWords(words[0]);
  close(words[0]);
  if (how == Ended::kStopped) return false;
  if (how == Ended::kExited && (status == kAnswered || status == kNoLibrary)) return true;
  const std::string named = "the display " + display + " (DISPLAY)";
  char bound[32];
  std::snprintf(bound, sizeof bound, "%g", seconds);
  if (how == Ended::kTimedOut)
    *why = named + " did not answer within " + bound + " s";
  else if (status == kParseError)
    *why = named + " is not a display name Wine can use";
  else if (status == kInvalidScreen)
    *why = named + " has no such screen";
  else
    *why = named + " does not answer: no X server holds it, or it refused this user" +
           (reason.empty() ? std::string() : " (" + reason + ")");
  return false;
}

}  // namespace ov::launcher
