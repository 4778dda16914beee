/*
 * Routes output placement through a launcher process. UseLauncherGate installs a LauncherPlacer as
 * the file placer only when OVHOST_GATE is set and its file can be opened for appending. Begin,
 * Place and Abandon each send one request, serialized by GateMessage and appended to that file,
 * and then read one answer from standard input. A mutex keeps each request and its answer
 * together, and any bytes read past one answer stay buffered in answers_ for the next request.
 */
#include "platform/host/GateClient.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host/CommandLine.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/GateMessages.h"
#include "platform/imagefile/OutputFile.h"

namespace ov::host {

namespace {

class LauncherPlacer : public ov::FilePlacer {
 public:
  explicit LauncherPlacer(std::wstring requests) : requests_(std::move(requests)) {}

  // The names the launcher resolved: this system's, in the folders it found.
  bool Covers(const std::string& name) const override { return ov::ResolveName(name).covered; }

  // Succeeds only on an exact three-part answer: "made", the ticket, then the temporary name. Any
  // other shape, including the empty answer of a launcher that did not reply, becomes the refusal
  // text in error.
  bool Begin(const std::string& name, std::string* temporary, std::string* ticket, std::string* error) override {
    const std::vector<std::string> answer = Ask({"begin", name});
    if (answer.size() == 3 && answer[0] == "made") {
      *ticket = answer[1];
      *temporary = answer[2];
      return true;
    }
    *error = Refusal(answer, name);
    return false;
  }

  // Sends one "place" request for all files: the replace flag as "1" or "0", then each file's
  // ticket followed by its name. Files and names are read by the same index. Any words after
  // "placed" are appended to notes when notes is given.
  bool Place(const std::vector<ov::OutputFile*>& files, const std::vector<std::string>& names, bool replace,
             std::string* error, std::vector<std::string>* notes) override {
    std::vector<std::string> request = {"place", replace ? "1" : "0"};
    for (std::size_t n = 0; n < files.size(); ++n) {
      request.push_back(files[n]->ticket());
      request.push_back(names[n]);
    }
    const std::vector<std::string> answer = Ask(request);
    if (!answer.empty() && answer[0] == "placed") {
      if (notes) notes->insert(notes->end(), answer.begin() + 1, answer.end());
      return true;
    }
    *error = Refusal(answer, names.empty() ? "" : names[0]);
    return false;
  }

  // The answer is read and discarded, so an abandon that fails is not reported to the caller.
  void Abandon(const std::string&, const std::string& ticket) override { Ask({"abandon", ticket}); }

 private:
  // One request and its answer; empty when the launcher did not answer, and {"unread", why}
  // when its answer could not be read.
  std::vector<std::string> Ask(const std::vector<std::string>& request) {
    // The lock is held across both the send and the read, so one caller cannot take another's
    // answer from the shared input.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string bytes = ov::GateMessage(request);
    std::FILE* file = _wfopen(requests_.c_str(), L"ab");
    const bool sent = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // A failed close counts as no answer, even when the write itself succeeded.
    if (file != nullptr && std::fclose(file) != 0) return {};
    if (!sent) return {};
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::vector<std::string> answer;
    for (;;) {
      std::size_t at = 0;
      // Tries to cut one whole message from the bytes buffered so far before reading more; at
      // receives how many bytes that message used.
      const ov::GateTake took = ov::TakeGateMessage(answers_, &at, &answer);
      if (took == ov::GateTake::kWhole) {
        // Only the consumed bytes are dropped; anything after them is kept as the start of the
        // next answer.
        answers_.erase(0, at);
        return answer;
      }
      // A malformed buffer gives no answer and is left in place.
      if (took == ov::GateTake::kBad) return {};
      char buffer[4096];
      DWORD read = 0;
      if (!ReadFile(in, buffer, sizeof buffer, &read, nullptr)) {
        // A pipe the launcher has let go of ends the answers; anything else failed the read
        // itself (a fault that came to the host as it waited there, which Wine gives the call).
        const DWORD why = GetLastError();
        if (why != ERROR_BROKEN_PIPE && why != ERROR_HANDLE_EOF) {
          char code[16];
          std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(why));
          return {"unread", code};
        }
        return {};
      }
      // A successful read of zero bytes is end of input and is treated as no answer.
      if (read == 0) return {};
      answers_.append(buffer, read);
    }
  }

  static std::string Refusal(const std::vector<std::string>& answer, const std::string& name) {
    // The launcher's own words are used for "refused"; "unread" gives a message carrying the hex
    // code of the failed read, and anything else counts as no answer.
    if (answer.size() == 2 && answer[0] == "refused") return answer[1];
    if (answer.size() == 2 && answer[0] == "unread")
      return "cannot write " + name + ": the host could not read the answer of ./ovhost's launcher, which puts the "
             "files in place (its read failed with " + answer[1] + ")";
    return "cannot write " + name + ": ./ovhost's launcher, which puts the files in place, did not answer";
  }

  std::wstring requests_;
  std::string answers_;
  std::mutex mutex_;
};

}  // namespace

bool UseLauncherGate(std::string* error) {
  const wchar_t* requests = _wgetenv(L"OVHOST_GATE");
  // When the variable is unset or empty, the current placer is kept and the call succeeds.
  if (requests == nullptr || *requests == L'\0') return true;
  // Opening the file once checks that requests can be appended before the placer is installed. The
  // file is closed at once, and each request reopens it.
  std::FILE* file = _wfopen(requests, L"ab");
  if (file == nullptr) {
    *error = "the launcher's file of requests (OVHOST_GATE, " + Utf8Text(requests) + ") cannot be written";
    return false;
  }
  std::fclose(file);
  ov::SetFilePlacer(std::make_shared<LauncherPlacer>(requests));
  return true;
}

}  // namespace ov::host
