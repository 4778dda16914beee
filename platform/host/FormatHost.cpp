/*
 * Drives an image-format plug-in through its selector calls to read, write, describe or filter
 * files. Read opens the file, lets the plug-in announce the image's shape, allocates the samples
 * and copies each rectangle the plug-in hands over into a HostDocument. Write opens the
 * OutputFile's temporary file, fills the record with the document's shape, then runs the options,
 * estimate and write phases, and puts the file in place only if all succeed. Every call shares
 * record_, which PrepareRecord rebuilds at the start of each operation. reading_, writing_ and
 * services_.onAdvanceState are set only while a Read or Write runs, and the transfer methods
 * depend on them.
 */
#include "platform/host/FormatHost.h"

#include <cstring>
#include <new>

#include "platform/host/CommandLine.h"
#include "platform/host/TransferCheck.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/OutputFile.h"

namespace ov::host {

namespace {

// A document larger than this is refused as out of memory rather than attempted.
constexpr std::int64_t kMaxDocumentBytes = std::int64_t(1) << 30;
// A plug-in that keeps asking to continue is stopped after this many calls.
constexpr int kMaxContinueCalls = 1 << 16;

}  // namespace

// The record is prepared here so that Call has a valid record even before the first operation.
FormatHost::FormatHost(PluginModule& plugin, HostServices& services) : plugin_(plugin), services_(services) {
  PrepareRecord();
}

// Starts with no open file: dataFork holds the invalid handle. fileSpec points at the host's own
// spec, so a later NameFile changes what the plug-in sees without rebuilding the record. maxData
// is 64 << 20 = 67,108,864 bytes.
HostFormatRecord NewFormatRecord(HostServices& services, HostFileSpec* fileSpec) {
  HostFormatRecord record{};
  record.abortProc = HostServices::AbortProc();
  record.progressProc = HostServices::ProgressProc();
  record.maxData = 64 << 20;
  record.advanceState = services.AdvanceStateProc();
  record.canUseIccProfiles = services.faults.canUseIccProfiles ? 1 : 0;
  record.dataFork = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  record.fileSpec = fileSpec;
  record.platformData = services.PlatformData();
  record.bufferProcs = services.BufferProcs();
  record.handleProcs = services.HandleProcs();
  record.descriptorParameters = services.DescriptorParameters();
  record.displayPixels = HostServices::DisplayPixelsProc();
  record.colorServices = services.ColorServicesProc();
  record.processEvent = HostServices::ProcessEventProc();
  return record;
}

// Rebuilding the whole record drops the data pointer, image shape and handles left by an earlier
// operation.
void FormatHost::PrepareRecord() { record_ = NewFormatRecord(services_, &fileSpec_); }

// A null record means the shared record_. The result stays 0 unless the plug-in writes one, and
// each call is logged with its result.
std::int16_t FormatHost::Call(std::int16_t selector, void* record) {
  std::int16_t result = 0;
  plugin_.entry()(selector, record != nullptr ? record : &record_, &plugin_.dataWord(), &result);
  services_.log.Addf("selector %d -> %d", selector, result);
  return result;
}

// The file is opened read-only, and other readers may share it.
bool FormatHost::OpenFile(const std::wstring& path, HANDLE* file) {
  *file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*file == INVALID_HANDLE_VALUE) return false;
  NameFile(path);
  return true;
}

void FormatHost::NameFile(const std::wstring& path) {
  // The plug-in names the file by a length-prefixed path of at most 255 bytes in the system
  // code page; it reads and writes through the open file, so a name it cannot be given
  // stays empty.
  std::string ansi;
  // The spec is reset first, so a name that cannot be given leaves it empty rather than holding
  // the previous file's name.
  fileSpec_ = HostFileSpec{};
  if (!CodePageText(path, &ansi) || ansi.empty() || ansi.size() > 255) return;
  // The first byte is the length: for example, an 8-byte path gives name[0] = 8, followed by those
  // 8 bytes.
  fileSpec_.name[0] = std::uint8_t(ansi.size());
  std::memcpy(fileSpec_.name + 1, ansi.data(), ansi.size());
}

void FormatHost::CloseFile(HANDLE file) {
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  // The record no longer carries a handle that has just been closed.
  record_.dataFork = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

// Copies the plug-in's request out of the record and checks it against the document's bounds. A
// refusal is logged and kept in transferProblems_. Both copy loops below rely on this check
// passing.
bool FormatHost::AcceptTransfer(const HostDocument& d, TransferRequest* r) {
  *r = TransferRequest{record_.data,     record_.theRect,  record_.loPlane,  record_.hiPlane,
                       record_.colBytes, record_.rowBytes, record_.planeBytes};
  const std::string problem = CheckTransfer(*r, d.width, d.height, d.planes);
  services_.log.Addf("advance state rect %d,%d,%d,%d planes %d..%d col %d row %d%s%s", r->rect.top, r->rect.left,
                     r->rect.bottom, r->rect.right, r->loPlane, r->hiPlane, r->colBytes, r->rowBytes,
                     problem.empty() ? "" : " refused: ", problem.c_str());
  if (!problem.empty()) transferProblems_.push_back(problem);
  return problem.empty();
}

HostErr FormatHost::ReadTransfer() {
  HostDocument& d = *reading_;
  TransferRequest r;
  if (!AcceptTransfer(d, &r)) return kHostParameterError;
  // For example, loPlane 1 and hiPlane 3 copy 3 bytes per pixel, starting at byte 1 of the
  // document's pixel.
  const int planes = r.hiPlane - r.loPlane + 1;
  for (int y = r.rect.top; y < r.rect.bottom; ++y) {
    // Rows are counted from the rectangle's top and columns advance by colBytes. With top 10, y 12
    // and rowBytes 300, the row starts 600 bytes into the plug-in's buffer.
    const auto* row = static_cast<const std::uint8_t*>(r.data) + std::ptrdiff_t(y - r.rect.top) * r.rowBytes;
    for (int x = r.rect.left; x < r.rect.right; ++x)
      std::memcpy(d.Pixel(x, y) + r.loPlane, row + std::ptrdiff_t(x - r.rect.left) * r.colBytes, std::size_t(planes));
  }
  return kHostNoError;
}

HostErr FormatHost::WriteTransfer() {
  const HostDocument& d = *writing_;
  TransferRequest r;
  if (!AcceptTransfer(d, &r)) return kHostParameterError;
  const int planes = r.hiPlane - r.loPlane + 1;
  for (int y = r.rect.top; y < r.rect.bottom; ++y) {
    // The direction is reversed here: the document's pixels go into the buffer the plug-in named
    // in record_.data.
    auto* row = static_cast<std::uint8_t*>(record_.data) + std::ptrdiff_t(y - r.rect.top) * r.rowBytes;
    for (int x = r.rect.left; x < r.rect.right; ++x)
      std::memcpy(row + std::ptrdiff_t(x - r.rect.left) * r.colBytes, d.Pixel(x, y) + r.loPlane, std::size_t(planes));
  }
  return kHostNoError;
}

std::int16_t FormatHost::RunPhase(std::int16_t start, std::int16_t continueSelector, std::int16_t finish) {
  // data is cleared before the start call, so a leftover pointer cannot trigger a continue.
  record_.data = nullptr;
  std::int16_t result = Call(start);
  // The plug-in asks to continue by leaving data non-null after a successful call. After 65,536
  // continues the phase fails with a parameter error.
  for (int calls = 0; result == 0 && record_.data != nullptr; ++calls) {
    if (calls == kMaxContinueCalls) {
      services_.log.Add("the plug-in never stopped asking to continue");
      result = kHostParameterError;
      break;
    }
    result = Call(continueSelector);
  }
  if (result != 0) {
    // After a failure, finish is called only when the faults ask for it, and the failure's result
    // is kept.
    if (services_.faults.finishAfterFailure) Call(finish);
    return result;
  }
  return Call(finish);
}

// The document is built in a local and moved into *document only on success, so a failure leaves
// the caller's document untouched.
std::int16_t FormatHost::Read(const std::wstring& path, HostDocument* document) {
  PrepareRecord();
  HANDLE file;
  if (!OpenFile(path, &file)) {
    services_.log.Add("cannot open the file to read");
    return kHostFileNotFound;
  }
  record_.dataFork = reinterpret_cast<std::intptr_t>(file);
  HostDocument d;
  reading_ = &d;
  // While this is set, each advance-state call the plug-in makes copies its rectangle into d.
  services_.onAdvanceState = [this] { return ReadTransfer(); };

  std::int16_t result = Call(kFormatReadPrepare);
  if (result == 0) {
    record_.data = nullptr;
    result = Call(kFormatReadStart);
    if (result == 0) {
      // The document takes the shape the plug-in announced.
      d.mode = record_.imageMode;
      d.width = record_.imageWidth;
      d.height = record_.imageHeight;
      d.planes = record_.planes;
      d.horizontalResolution = record_.imageHRes;
      d.verticalResolution = record_.imageVRes;
      std::memcpy(d.red, record_.redLUT, 256);
      std::memcpy(d.green, record_.greenLUT, 256);
      std::memcpy(d.blue, record_.blueLUT, 256);
      // The size is computed in 64 bits, so 20000 × 20000 × 3 = 1.2e9 does not overflow. It
      // exceeds 1 << 30 = 1,073,741,824 and is refused as out of memory.
      const std::int64_t bytes = std::int64_t(d.width) * d.height * d.planes;
      if (d.width <= 0 || d.height <= 0 || d.planes <= 0 || record_.depth != 8) {
        services_.log.Add("the plug-in announced no readable image");
        result = kHostParameterError;
      } else if (bytes > kMaxDocumentBytes) {
        result = kHostOutOfMemory;
      } else {
        try {
          // A requested fault takes the same path as a real allocation failure.
          if (services_.faults.failDocumentAllocation) throw std::bad_alloc();
          d.samples.assign(std::size_t(bytes), 0);
        } catch (const std::bad_alloc&) {
          services_.log.Add("no memory for the document");
          result = kHostOutOfMemory;
        }
      }
      // Runs only while everything has succeeded. data is cleared before each call, and the loop
      // ends on an error, when the plug-in leaves data null, or at the cap.
      for (int calls = 0; result == 0; ++calls) {
        if (calls == kMaxContinueCalls) {
          result = kHostParameterError;
          break;
        }
        record_.data = nullptr;
        result = Call(kFormatReadContinue);
        if (record_.data == nullptr) break;
      }
      // What the plug-in handed over now belongs to the host.
      if (record_.imageResources != nullptr) {
        d.imageResources = services_.HandleBytes(record_.imageResources);
        services_.DisposeHandle(record_.imageResources);
        record_.imageResources = nullptr;
      }
      if (record_.iccProfileData != nullptr) {
        d.iccProfile = services_.HandleBytes(record_.iccProfileData);
        services_.DisposeHandle(record_.iccProfileData);
        record_.iccProfileData = nullptr;
      }
    }
    // Only a successful read has finish's result replace its own.
    if (result == 0 || services_.faults.finishAfterFailure) {
      const std::int16_t finished = Call(kFormatReadFinish);
      if (result == 0) result = finished;
    }
  }
  // The callback is cleared before d is moved or goes out of scope.
  services_.onAdvanceState = nullptr;
  reading_ = nullptr;
  CloseFile(file);
  if (result == 0) *document = std::move(d);
  return result;
}

std::int16_t FormatHost::Write(const HostDocument& document, const std::string& name) {
  ov::OutputFile output;
  placeError_.clear();
  // Begin makes the temporary file, and any reason it fails is left in placeError_.
  if (!output.Begin(name, &placeError_)) {
    services_.log.Add("cannot make the file to write");
    return kHostIoError;
  }
  return Write(document, output);
}

// Every failure after the output has begun abandons it, so no temporary file is left behind.
// writtenBytes_ stays 0 unless the file was written and put in place.
std::int16_t FormatHost::Write(const HostDocument& document, ov::OutputFile& output) {
  PrepareRecord();
  placeError_.clear();
  writtenBytes_ = 0;
  // A document that FitsRecords rejects is refused before the temporary file is opened.
  if (!FitsRecords(document)) {
    services_.log.Add("the document is larger than the record carries");
    output.Abandon();
    return kHostParameterError;
  }
  // The plug-in writes into the output's temporary file (beside the named one, or beside the
  // file a link under the name leads to), which takes that name only when the plug-in has
  // finished and succeeded; the name it is given is the file's own.
  const std::wstring path = FullPath(output.name());
  // TRUNCATE_EXISTING requires the temporary file made by Begin to exist already. A share mode of
  // 0 keeps others out while the plug-in writes.
  HANDLE file = output.begun() ? CreateFileW(ov::FilePath(output.temporary()).c_str(), GENERIC_WRITE, 0, nullptr,
                                             TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                               : INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) {
    services_.log.Add("cannot open the file to write");
    placeError_ = "cannot write " + output.name() + ": its file cannot be opened";
    output.Abandon();
    return kHostIoError;
  }
  // The plug-in is given the full path of the final name, not the temporary's.
  NameFile(path);
  record_.dataFork = reinterpret_cast<std::intptr_t>(file);
  record_.imageMode = document.mode;
  record_.imageWidth = std::int16_t(document.width);
  record_.imageHeight = std::int16_t(document.height);
  record_.depth = 8;
  record_.planes = document.planes;
  record_.imageHRes = document.horizontalResolution;
  record_.imageVRes = document.verticalResolution;
  std::memcpy(record_.redLUT, document.red, 256);
  std::memcpy(record_.greenLUT, document.green, 256);
  std::memcpy(record_.blueLUT, document.blue, 256);
  // An empty block leaves its handle null. The handles made here are disposed after the phases,
  // whatever their outcome.
  if (!document.imageResources.empty()) {
    record_.imageResources = services_.NewHandle(document.imageResources);
    record_.imageResourcesSize = std::int32_t(document.imageResources.size());
  }
  if (!document.iccProfile.empty()) {
    record_.iccProfileData = services_.NewHandle(document.iccProfile);
    record_.iccProfileSize = std::int32_t(document.iccProfile.size());
  }
  writing_ = &document;
  services_.onAdvanceState = [this] { return WriteTransfer(); };

  std::int16_t result = 0;
  // The phases run in order: options, estimate, then write. Each runs prepare first and then
  // RunPhase, and the first failure skips the phases after it.
  const std::int16_t phases[3][4] = {{kFormatOptionsPrepare, kFormatOptionsStart, kFormatOptionsContinue, kFormatOptionsFinish},
                                     {kFormatEstimatePrepare, kFormatEstimateStart, kFormatEstimateContinue, kFormatEstimateFinish},
                                     {kFormatWritePrepare, kFormatWriteStart, kFormatWriteContinue, kFormatWriteFinish}};
  for (const auto& phase : phases) {
    result = Call(phase[0]);
    if (result == 0) result = RunPhase(phase[1], phase[2], phase[3]);
    if (result != 0) break;
  }
  services_.onAdvanceState = nullptr;
  writing_ = nullptr;
  services_.DisposeHandle(record_.imageResources);
  services_.DisposeHandle(record_.iccProfileData);
  // Both handles are nulled so the record holds no disposed handle.
  record_.imageResources = record_.iccProfileData = nullptr;
  LARGE_INTEGER size{};
  // The size is read from the still-open handle, and only when every phase succeeded.
  if (result == 0 && GetFileSizeEx(file, &size)) writtenBytes_ = size.QuadPart;
  CloseFile(file);
  if (result != 0) {
    output.Abandon();
    return result;
  }
  // Only here does the temporary file take the name. If it cannot, placeError_ carries the reason
  // and no bytes count as written.
  if (!ov::PutInPlace(output, &placeError_)) {
    services_.log.Add("cannot put the written file in place");
    writtenBytes_ = 0;
    return kHostIoError;
  }
  return 0;
}

std::int16_t FormatHost::About() {
  // About uses its own record, which carries only the platform data, not record_.
  HostAboutRecord about{services_.PlatformData()};
  return Call(kFormatAbout, &about);
}

std::int16_t FormatHost::FilterFile(const std::wstring& path) {
  // The record is rebuilt so the plug-in sees only the opened file. A file that cannot be opened
  // gives kHostFileNotFound without calling the plug-in.
  PrepareRecord();
  HANDLE file;
  if (!OpenFile(path, &file)) return kHostFileNotFound;
  record_.dataFork = reinterpret_cast<std::intptr_t>(file);
  const std::int16_t result = Call(kFormatFilterFile);
  CloseFile(file);
  return result;
}

}  // namespace ov::host
