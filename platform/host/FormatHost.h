// The stand-in host driving a format plug-in through its selectors as an image editor does:
// reading a file into a document, writing a document into a file, the About and filter
// requests. Every advance-state request is checked against the document before any byte
// moves. Windows only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/CommandLine.h"
#include "platform/host/HostDocument.h"
#include "platform/host/HostServices.h"
#include "platform/host/PluginModule.h"
#include "platform/host/TransferCheck.h"
#include "platform/hostapi/HostApi.h"
#include "platform/imagefile/OutputFile.h"

namespace ov::host {

// Host results of the stand-in host itself.
constexpr HostErr kHostFileNotFound = -43;
constexpr HostErr kHostBadFileName = -37;
constexpr HostErr kHostIoError = -36;

// A format record wired to the host's suites as the faults allow, with no image yet.
HostFormatRecord NewFormatRecord(HostServices& services, HostFileSpec* fileSpec);

class FormatHost {
 public:
  FormatHost(PluginModule& plugin, HostServices& services);

  // One entry call with the current record (or the given one), logged with its result.
  std::int16_t Call(std::int16_t selector, void* record = nullptr);

  // Selectors 1 to 4: the file becomes the document (left as it was on failure). The result
  // of the first failing call, else 0.
  std::int16_t Read(const std::wstring& path, HostDocument* document);
  // Selectors 5 to 16 on the document, written into the temporary file of an output begun
  // for it (see OutputFile.h), which takes its name only when the plug-in has finished and
  // succeeded, through the gate every output passes: a failed write leaves a file already
  // there as it was, and removes what it wrote. A link under the name stays, and the file it
  // leads to is replaced (a name the gate refuses is refused, -36). A document larger than the
  // record carries is refused (-50) before anything is written. The plug-in is told the
  // output's full name.
  std::int16_t Write(const HostDocument& document, ov::OutputFile& output);
  // The same, its output begun here under name (UTF-8, as typed).
  std::int16_t Write(const HostDocument& document, const std::string& name);
  std::int16_t Write(const HostDocument& document, const std::wstring& path) { return Write(document, Utf8Text(path)); }
  // Why the file written could not be made or take its name (naming it), after a Write that
  // failed so (-36); else empty.
  const std::string& placeError() const { return placeError_; }
  // The bytes the last Write that succeeded wrote.
  std::int64_t writtenBytes() const { return writtenBytes_; }
  std::int16_t About();
  std::int16_t FilterFile(const std::wstring& path);

  HostFormatRecord& record() { return record_; }
  // Advance-state requests that broke the rules (each also answered -50).
  const std::vector<std::string>& transferProblems() const { return transferProblems_; }

 private:
  void PrepareRecord();
  // The file named path for reading, named to the plug-in.
  bool OpenFile(const std::wstring& path, HANDLE* file);
  // The plug-in is told path as the file's name.
  void NameFile(const std::wstring& path);
  void CloseFile(HANDLE file);
  // Takes the record's transfer request and checks it against the document: false (logged
  // and kept as a problem) when it breaks the rules.
  bool AcceptTransfer(const HostDocument& document, TransferRequest* request);
  HostErr ReadTransfer();
  HostErr WriteTransfer();
  // Runs start, then continue while the plug-in leaves a buffer, then finish; finish also
  // after a failed start or continue when the faults allow it.
  std::int16_t RunPhase(std::int16_t start, std::int16_t continueSelector, std::int16_t finish);

  PluginModule& plugin_;
  HostServices& services_;
  HostFormatRecord record_{};
  HostFileSpec fileSpec_{};
  HostDocument* reading_ = nullptr;
  const HostDocument* writing_ = nullptr;
  std::vector<std::string> transferProblems_;
  std::string placeError_;
  std::int64_t writtenBytes_ = 0;
};

}  // namespace ov::host
