// A stand-in of the browser for OvLink's tests: registered as the handler of https addresses
// in the test prefix, it appends its show value and its argument to urlrecorder.log beside
// itself, then sets the event "OvLinkUrlRecorder" so the test knows it has run.
#include <windows.h>

#include <string>

namespace {

// The command line after the program's own name, one pair of quotes around it removed.
std::string Argument() {
  std::string line = GetCommandLineA();
  std::size_t at = 0;
  if (!line.empty() && line[0] == '"') {
    at = line.find('"', 1);
    at = at == std::string::npos ? line.size() : at + 1;
  } else {
    at = line.find(' ');
    if (at == std::string::npos) at = line.size();
  }
  while (at < line.size() && line[at] == ' ') ++at;
  std::string argument = line.substr(at);
  if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
    argument = argument.substr(1, argument.size() - 2);
  return argument;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;

  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string log(path, length);
  log = log.substr(0, log.find_last_of('\\') + 1) + "urlrecorder.log";

  const std::string entry = std::to_string(show) + " " + Argument() + "\n";
  HANDLE file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, entry.data(), DWORD(entry.size()), &written, nullptr);
    CloseHandle(file);
  }
  HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, "OvLinkUrlRecorder");
  if (done != nullptr) {
    SetEvent(done);
    CloseHandle(done);
  }
  return 0;
}
