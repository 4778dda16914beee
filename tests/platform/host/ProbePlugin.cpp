// A plug-in for testing the stand-in host: on request it behaves as a sound format or export
// module, or makes one of the mistakes the host must catch. The test picks the behaviour
// with ProbeControl (or, for a host run as a user runs it, OV_PROBE_SCENARIO in the
// environment) and reads what the probe saw through the other exports; ProbeFileCall makes
// any file call a plug-in may make, with the test's names.
#include <windows.h>

#include <fcntl.h>
#include <direct.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/hostapi/HostApi.h"
#include "platform/hostapi/HostKit.h"

namespace {

// The behaviour the test picked, compared by exact name in every handler; empty means the sound
// format behaviour. ProbeControl sets it, or ENTRYPOINT takes it once from the environment, and
// any name that begins with "export" sends every selector to Export instead of Format.
std::string g_scenario;
// The system time at the latest read start, as one 64-bit FILETIME count, answered by
// ProbeLastTime.
std::int64_t g_lastTime = 0;
// -1 means no entry call since the last ProbeControl; ENTRYPOINT then keeps the first data word
// the host passes.
HostDataWord g_seenDataWord = -1;
// The block the "own-memory" scenario takes from the system allocator, not the host's procs, at
// read start; ReadFinish frees it.
HGLOBAL g_ownBlock = nullptr;
std::vector<std::uint8_t> g_exported;  // the export's rows, top-down RGB
// Export state set at export start: the image size, the top row of the last band received (the
// next band ends there), how many rows fit in the host's maxData, and the rows copied so far, for
// progress.
std::int32_t g_exportWidth = 0, g_exportHeight = 0, g_nextTop = 0, g_rowsPerBand = 0, g_rowsDone = 0;
// The three components the host's colour service answered in the "colour" scenario, for
// ProbeColour.
std::int16_t g_colour[3] = {};
// Set in the "descriptors" scenario from the last alias read: whether its handle's last byte is a
// NUL.
bool g_aliasEndsInNul = false;

// The picture the probe reads: 5 x 4 RGB.
constexpr int kWidth = 5, kHeight = 4, kPlanes = 3;
// The value of pixel x, y in plane c. The largest, x 4, y 3, c 2, is 160 + 21 + 6 = 187, so no
// value of the 5 x 4 picture wraps past 255.
std::uint8_t Sample(int x, int y, int c) { return std::uint8_t(x * 40 + y * 7 + c * 3); }

// Fills a local buffer with rows top to bottom - 1 and only the planes lo to hi, points the record
// at it and hands it over through advanceState. The buffer ends with this call, so r->data is good
// only until it returns.
HostErr DeliverPlanes(HostFormatRecord* r, int top, int bottom, int lo, int hi) {
  // One buffer per call, holding only the planes lo to hi.
  const int planes = hi - lo + 1;
  // For example rows 0 to 1 with planes 0 to 1: 2 * 5 * 2 = 20 bytes.
  std::vector<std::uint8_t> buffer(std::size_t(bottom - top) * kWidth * planes);
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = lo; c <= hi; ++c) buffer[std::size_t((y - top) * kWidth + x) * planes + (c - lo)] = Sample(x, y, c);
  r->data = buffer.data();
  r->theRect = HostRect16{std::int16_t(top), 0, std::int16_t(bottom), kWidth};
  r->loPlane = std::int16_t(lo);
  r->hiPlane = std::int16_t(hi);
  // colBytes is the plane count so the pixels are packed, rowBytes is one row of them, and
  // planeBytes 1 puts a pixel's planes side by side.
  r->colBytes = std::int16_t(planes);
  r->rowBytes = kWidth * planes;
  r->planeBytes = 1;
  return r->advanceState();
}

// Puts rows top to bottom - 1 with all three planes into the caller's buffer, row top first, and
// hands them over. In "split-planes" the same rows go in two requests from their own buffers,
// planes 0 to 1 and then plane 2, the second only if the first answered 0, and the caller's buffer
// is not used.
HostErr Deliver(HostFormatRecord* r, int top, int bottom, std::uint8_t* buffer) {
  if (g_scenario == "split-planes") {
    const HostErr err = DeliverPlanes(r, top, bottom, 0, 1);
    return err != 0 ? err : DeliverPlanes(r, top, bottom, 2, 2);
  }
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < kPlanes; ++c) buffer[(y - top) * kWidth * kPlanes + x * kPlanes + c] = Sample(x, y, c);
  r->data = buffer;
  r->theRect = HostRect16{std::int16_t(top), 0, std::int16_t(bottom), kWidth};
  r->loPlane = 0;
  r->hiPlane = kPlanes - 1;
  r->colBytes = kPlanes;
  r->rowBytes = kWidth * kPlanes;
  r->planeBytes = 1;
  // "bad-rect": the second band claims to reach row 5, past the picture's 4 rows, though the
  // buffer holds only rows 2 and 3, for the host to catch.
  if (g_scenario == "bad-rect" && top > 0) r->theRect.bottom = kHeight + 1;
  return r->advanceState();
}

// Notes the time, then runs the chosen scenario before describing the picture. A scenario that
// answers an error returns before the image fields are set, so the host sees no picture from that
// start.
HostErr ReadStart(HostFormatRecord* r) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The high word shifted up by 32 and the low word ORed in.
  g_lastTime = std::int64_t((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  if (g_scenario == "fail-start") return -1234;
  if (g_scenario == "own-memory") {
    // Taken from the system allocator, so the host's own accounting does not see it; ReadFinish
    // gives it back.
    g_ownBlock = GlobalAlloc(GMEM_MOVEABLE, 1000);
    if (g_ownBlock == nullptr) return kHostOutOfMemory;
  }
  if (g_scenario == "leak-buffer") {
    // "leak-buffer": a host buffer is allocated, its answer ignored, and never freed, one of the
    // mistakes for the host to catch.
    HostBufferId id = nullptr;
    r->bufferProcs->allocate(100, &id);
  }
  if (g_scenario == "double-free") {
    // "double-free": one handle is disposed twice, for the host to catch.
    HostHandle h = r->handleProcs->create(10);
    r->handleProcs->dispose(h);
    r->handleProcs->dispose(h);
  }
  if (g_scenario == "colour") {
    // A colour conversion of the components 200, 0, 0, 0 between the gray and RGB spaces; any
    // non-zero answer stops the read with -1, otherwise the three components the host wrote back
    // are kept.
    HostColorServicesInfo info{sizeof(HostColorServicesInfo), kHostConvertColor, kHostSpaceGray, kHostSpaceRgb,
                               {200, 0, 0, 0}, 0};
    if (r->colorServices(&info) != 0) return -1;
    std::memcpy(g_colour, info.colorComponents, sizeof g_colour);
  }
  if (g_scenario == "display") {
    // A 3 x 2 RGB picture, of which the right 2 x 2 are shown.
    static std::uint8_t pixels[2 * 9];
    // Values 0, 10, up to 170, so each byte differs and the host's drawing can be checked pixel by
    // pixel.
    for (int i = 0; i < 18; ++i) pixels[i] = std::uint8_t(10 * i);
    HostPixelMap map{};
    map.version = 1;
    // Two rows of three pixels; rowBytes 9 is three pixels of three bytes.
    map.bounds = HostRect16{0, 0, 2, 3};
    map.imageMode = kHostModeRgb;
    map.rowBytes = 9;
    map.colBytes = 3;
    map.planeBytes = 1;
    map.baseAddr = pixels;
    // Columns 1 to 3 of both rows, drawn at 5, 6. The memory device context exists only for this
    // call and is deleted whatever displayPixels answered, before its error is passed on.
    const HostRect16 shown{0, 1, 2, 3};
    HDC dc = CreateCompatibleDC(nullptr);
    const HostErr err = r->displayPixels(&map, &shown, 5, 6, dc);
    DeleteDC(dc);
    if (err != 0) return err;
  }
  if (g_scenario == "descriptors") {
    // Reads every key and writes each back as it came.
    HostDescriptorParameters* p = r->descriptorParameters;
    // Without descriptor parameters the read stops with -2; the writer is opened even when no
    // reader came back, and is always closed.
    if (!KitDescriptorParamsAvailable(p)) return -2;
    HostReadToken reader = KitOpenReadDescriptor(p, nullptr);
    HostWriteToken writer = KitOpenWriteDescriptor(p);
    HostFourCC key = 0, type = 0;
    std::int32_t flags = 0;
    // Keys of a type not listed below are not written back.
    while (reader != nullptr && p->readProcs->getKey(reader, &key, &type, &flags)) {
      if (type == kHostTypeUnitFloat) {
        HostFourCC unit = 0;
        double v = 0;
        p->readProcs->getUnitFloat(reader, &unit, &v);
        p->writeProcs->putUnitFloat(writer, key, unit, &v);
      } else if (type == kHostTypeEnumerated) {
        HostFourCC v = 0;
        p->readProcs->getEnumerated(reader, &v);
        // The enumeration type written back is always the fixed code "ov2m", not the type that was
        // read.
        p->writeProcs->putEnumerated(writer, key, HostCode("ov2m"), v);
      } else if (type == kHostTypeAlias) {
        HostHandle alias = nullptr;
        p->readProcs->getAlias(reader, &alias);
        // An empty handle gives false without reading its bytes. The probe disposes the alias
        // after putAlias has taken it.
        const std::int32_t size = r->handleProcs->getSize(alias);
        const auto* path = static_cast<const char*>(r->handleProcs->lock(alias, 0));
        g_aliasEndsInNul = size > 0 && path[size - 1] == '\0';
        r->handleProcs->unlock(alias);
        p->writeProcs->putAlias(writer, key, alias);
        r->handleProcs->dispose(alias);
      } else if (type == kHostTypeString) {
        // getString writes into this 256-byte buffer, and putString writes from it.
        std::uint8_t text[256];
        p->readProcs->getString(reader, text);
        p->writeProcs->putString(writer, key, text);
      } else if (type == kHostTypeInteger) {
        std::int32_t v = 0;
        p->readProcs->getInteger(reader, &v);
        p->writeProcs->putInteger(writer, key, v);
      }
    }
    if (reader != nullptr) KitCloseReadDescriptor(p, r->handleProcs, &reader);
    KitCloseWriteDescriptor(p, r->handleProcs, &writer);
  }
  // The picture is 5 x 4, RGB, 8 bits a plane; each resolution is 72 shifted into the upper 16
  // bits (4718592).
  r->imageMode = kHostModeRgb;
  r->imageWidth = kWidth;
  r->imageHeight = kHeight;
  r->planes = kPlanes;
  r->depth = 8;
  r->imageHRes = r->imageVRes = 72 << 16;
  return 0;
}

// In "progress", reports 10 to 100 of 100 in ten steps and answers kHostUserCancelled at the first
// abort, before any rows. Then it delivers rows 0 to 1 and 2 to 3 from one stack buffer, the
// second band only if the first answered 0.
HostErr ReadContinue(HostFormatRecord* r) {
  if (g_scenario == "progress") {
    for (int p = 10; p <= 100; p += 10) {
      r->progressProc(p, 100);
      if (r->abortProc()) return kHostUserCancelled;
    }
  }
  std::uint8_t buffer[kWidth * kHeight * kPlanes];
  HostErr err = Deliver(r, 0, 2, buffer);
  if (err == 0) err = Deliver(r, 2, kHeight, buffer);
  // Cleared so the record does not point into the stack buffer after the call.
  r->data = nullptr;
  return err;
}

// Frees the "own-memory" block, if any; resetting the pointer keeps a later finish from freeing it
// again.
HostErr ReadFinish() {
  if (g_ownBlock != nullptr) GlobalFree(g_ownBlock);
  g_ownBlock = nullptr;
  return 0;
}

// Asks for the whole image in one rectangle, e.g. 5 x 4 x 3 = 60 bytes, and once advanceState has
// filled the buffer writes it to the data fork as a Windows file handle. Answers -36 when fewer
// bytes were written than the buffer holds.
HostErr WriteStart(HostFormatRecord* r) {
  // The whole image in one request, written to the file as it came.
  std::vector<std::uint8_t> buffer(std::size_t(r->imageWidth) * r->imageHeight * r->planes);
  r->data = buffer.data();
  r->theRect = HostRect16{0, 0, r->imageHeight, r->imageWidth};
  r->loPlane = 0;
  r->hiPlane = std::int16_t(r->planes - 1);
  r->colBytes = r->planes;
  r->rowBytes = r->imageWidth * r->planes;
  r->planeBytes = 1;
  const HostErr err = r->advanceState();
  r->data = nullptr;
  if (err != 0) return err;
  DWORD written = 0;
  if (g_scenario == "fault-writing") {
    // Half the file written, then a write through a null pointer: an unhandled fault.
    WriteFile(reinterpret_cast<HANDLE>(r->dataFork), buffer.data(), DWORD(buffer.size() / 2), &written, nullptr);
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  }
  WriteFile(reinterpret_cast<HANDLE>(r->dataFork), buffer.data(), DWORD(buffer.size()), &written, nullptr);
  return written == buffer.size() ? 0 : -36;
}

// The about selector is answered before the record is cast, as it uses no record; only "dialog"
// shows a box there.
HostErr Format(std::int16_t selector, void* record) {
  if (selector == kFormatAbout) {
    if (g_scenario == "dialog") MessageBoxA(nullptr, "A probe's message.", "Probe", MB_OK);
    return 0;
  }
  auto* r = static_cast<HostFormatRecord*>(record);
  switch (selector) {
    case kFormatReadStart: return ReadStart(r);
    case kFormatReadContinue: return ReadContinue(r);
    case kFormatReadFinish: return ReadFinish();
    case kFormatEstimateStart:
      // The least and the most are both the full image, e.g. 60 bytes for 5 x 4 x 3.
      r->minDataBytes = r->maxDataBytes = r->imageWidth * r->imageHeight * r->planes;
      r->data = nullptr;
      return 0;
    case kFormatWriteStart: return WriteStart(r);
    // Selectors not handled here answer 0.
    default: return 0;
  }
}

// The export: bands of rows from the bottom of the image upwards, gathered top-down.
void RequestBand(HostExportRecord* r) {
  // Once the bands reach row 0 an empty rectangle asks for no more. "export-stuck" never gives one
  // and asks for the bottom band every time.
  if (g_nextTop <= 0 && g_scenario != "export-stuck") {
    r->theRect = HostRect16{0, 0, 0, 0};
    return;
  }
  const int bottom = g_scenario == "export-stuck" ? g_exportHeight : g_nextTop;
  // The band ends at the last band's top and is clamped at row 0. With height 4 and 3 rows a band:
  // rows 1 to 3, then row 0, then the empty rectangle.
  const int top = bottom - g_rowsPerBand < 0 ? 0 : bottom - g_rowsPerBand;
  r->theRect = HostRect16{std::int16_t(top), 0, std::int16_t(bottom), std::int16_t(g_exportWidth)};
  r->loPlane = 0;
  r->hiPlane = 2;
}

// Export: the start sizes the gathered image and asks for the first band; each continue copies the
// band it got and asks for the next; the finish clears dirty. Unknown selectors answer -30200.
HostErr Export(std::int16_t selector, void* record) {
  if (selector == kExportAbout) return 0;
  auto* r = static_cast<HostExportRecord*>(record);
  switch (selector) {
    case kExportPrepare: return 0;
    case kExportStart:
      g_exportWidth = r->imageWidth;
      g_exportHeight = r->imageHeight;
      g_exported.assign(std::size_t(g_exportWidth) * g_exportHeight * 3, 0);
      // Whole rows of three bytes that fit in maxData: e.g. maxData 40 with width 5 gives 2 rows.
      g_rowsPerBand = r->maxData / (g_exportWidth * 3);
      g_nextTop = g_exportHeight;
      g_rowsDone = 0;
      RequestBand(r);
      return 0;
    case kExportContinue: {
      const HostRect16 band = r->theRect;
      for (int y = band.top; y < band.bottom; ++y) {
        // Rows are read at the host's rowBytes stride, which may be wider than the width * 3 bytes
        // copied, and each lands at its own row, so bands received bottom-up end top-down.
        const auto* row = static_cast<const std::uint8_t*>(r->data) + std::ptrdiff_t(y - band.top) * r->rowBytes;
        std::memcpy(&g_exported[std::size_t(y) * g_exportWidth * 3], row, std::size_t(g_exportWidth) * 3);
        // Progress counts every row, e.g. 1 to 4 of 4.
        r->progressProc(++g_rowsDone, g_exportHeight);
      }
      g_nextTop = band.top;
      RequestBand(r);
      return 0;
    }
    case kExportFinish:
      r->dirty = 0;
      return 0;
    default:
      return -30200;
  }
}

// --- File calls ---------------------------------------------------------------------------

// The library the probe imports (see ProbeLibrary.cpp).
extern "C" __declspec(dllimport) std::int32_t __cdecl ProbeLibraryWrite(const wchar_t* name, std::uint32_t* error);
// Both set *error to a reason the library gives and answer its own result.
extern "C" __declspec(dllimport) std::int32_t __cdecl ProbeLibraryLoad(const wchar_t* library, const wchar_t* name,
                                                                       std::uint32_t* error);

// One call the test has the probe make: up to three names (null: none), each also in the
// system code page for the ANSI calls, three numbers (access, disposition and flags, a mode,
// a share), and a handle the probe answered before.
struct FileCall {
  // The caller's names; null where none was given.
  const wchar_t* names[3];
  // The system-code-page copies; empty for null names.
  std::string narrow[3];
  // The caller's three numbers; each call reads only the ones it needs.
  const std::uint32_t* numbers;
  HANDLE handle;
  // Answers null for a name not given, not an empty string.
  const char* A(int n) const { return names[n] != nullptr ? narrow[n].c_str() : nullptr; }
  const wchar_t* W(int n) const { return names[n]; }
};

// INVALID_HANDLE_VALUE becomes -1; any other handle, null too, its number. Opened handles stay
// open for later calls such as WriteFile and CloseHandle.
std::int64_t Handle(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? -1 : std::int64_t(reinterpret_cast<std::intptr_t>(h));
}

// A stream or file number that opened is read to its end and closed: the bytes read.
std::int64_t ReadAndClose(std::FILE* stream) {
  // A stream that did not open answers 0.
  if (stream == nullptr) return 0;
  char buffer[256];
  std::int64_t read = 0;
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) read += std::int64_t(n);
  std::fclose(stream);
  return read;
}
std::int64_t ReadAndClose(int file) {
  // A file number that did not open answers -1, so an empty file that opened (0) is told apart; a
  // failing _read ends the loop like the end of the file.
  if (file < 0) return -1;
  char buffer[256];
  std::int64_t read = 0;
  for (int n; (n = _read(file, buffer, sizeof buffer)) > 0;) read += n;
  _close(file);
  return read;
}
// The secure forms answer an error number, or the bytes read.
std::int64_t ReadAndClose(int failed, std::FILE* stream) { return failed != 0 ? failed : ReadAndClose(stream); }
std::int64_t ReadAndClose(int failed, int file) { return failed != 0 ? failed : ReadAndClose(file); }
std::int64_t Closed(HFILE file) {
  // An opened file is closed at once and answers 1.
  if (file != HFILE_ERROR) _lclose(file);
  return file == HFILE_ERROR ? -1 : 1;
}

// The probe's own loader calls, then the loaded library writes names[1], or loads names[2]
// to write it: its answer, or -2 when it could not be loaded.
std::int64_t Loaded(HMODULE module, const FileCall& c, DWORD* error) {
  // The loader's error goes out in *error, read straight after the failed load.
  if (module == nullptr) {
    *error = GetLastError();
    return -2;
  }
  // With no names[1] the call only loads and frees the module, answering 1.
  std::int64_t answer = 1;
  if (c.names[1] != nullptr) {
    using Write = std::int32_t(__cdecl*)(const wchar_t*, std::uint32_t*);
    using Load = std::int32_t(__cdecl*)(const wchar_t*, const wchar_t*, std::uint32_t*);
    std::uint32_t why = 0;
    // With names[2] the loaded library loads names[2] to write names[1]; otherwise it writes
    // names[1]. The reason it gives replaces *error.
    if (c.names[2] != nullptr)
      answer = reinterpret_cast<Load>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeLibraryLoad")))(
          c.names[2], c.names[1], &why);
    else
      answer = reinterpret_cast<Write>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeLibraryWrite")))(
          c.names[1], &why);
    *error = why;
  }
  // Freed in every case after a load that worked.
  FreeLibrary(module);
  return answer;
}

// The functions a system library gives by name, called by the address it gives.
template <typename Fn>
Fn LookedUp(const char* library, const char* name) {
  // GetModuleHandleA only finds a library already loaded in the process; it loads none.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(library), name)));
}

using Call = std::int64_t (*)(const FileCall&, DWORD* error);

// Built once, on first use, and keyed by exact function name. An entry that leaves *error at 0
// lets ProbeFileCall take the system's last error instead.
const std::map<std::string, Call>& FileCalls() {
  // Every CreateFile form opens with read sharing only.
  constexpr DWORD kShare = FILE_SHARE_READ;
  static const std::map<std::string, Call> calls = {
      {"CreateFileA", [](const FileCall& c, DWORD*) {
         // numbers[0] is the access, numbers[1] the disposition, numbers[2] the flags.
         return Handle(CreateFileA(c.A(0), c.numbers[0], kShare, nullptr, c.numbers[1], c.numbers[2], nullptr));
       }},
      {"CreateFileW", [](const FileCall& c, DWORD*) {
         return Handle(CreateFileW(c.W(0), c.numbers[0], kShare, nullptr, c.numbers[1], c.numbers[2], nullptr));
       }},
      {"CreateFile2", [](const FileCall& c, DWORD*) {
         // CreateFile2 takes its flags through the extended parameters, whose dwSize must be set.
         CREATEFILE2_EXTENDED_PARAMETERS more{};
         more.dwSize = sizeof more;
         more.dwFileFlags = c.numbers[2];
         return Handle(CreateFile2(c.W(0), c.numbers[0], kShare, c.numbers[1], &more));
       }},
      {"ReOpenFile", [](const FileCall& c, DWORD* error) -> std::int64_t {
         constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
         // names[0] is first opened for reading with full sharing, -2 if that fails; ReOpenFile
         // then asks for numbers[0] access and numbers[2] flags. Its error is read before
         // CloseHandle can change it, and both handles are closed.
         HANDLE read = CreateFileW(c.W(0), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
         if (read == INVALID_HANDLE_VALUE) return -2;
         HANDLE again = ReOpenFile(read, c.numbers[0], kShareAll, c.numbers[2]);
         *error = GetLastError();
         if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
         CloseHandle(read);
         return again == INVALID_HANDLE_VALUE ? -1 : 1;
       }},
      {"WriteFile", [](const FileCall& c, DWORD*) -> std::int64_t {
         DWORD written = 0;
         // The bytes written are the system-code-page text of names[0], without a NUL, to the
         // handle the test passed; answers the count or -1.
         const BOOL wrote = WriteFile(c.handle, c.narrow[0].data(), DWORD(c.narrow[0].size()), &written, nullptr);
         return wrote ? std::int64_t(written) : -1;
       }},
      {"FlushFileBuffers", [](const FileCall& c, DWORD*) -> std::int64_t { return FlushFileBuffers(c.handle); }},
      {"CloseHandle", [](const FileCall& c, DWORD*) -> std::int64_t { return CloseHandle(c.handle); }},
      {"MoveFileA", [](const FileCall& c, DWORD*) -> std::int64_t { return MoveFileA(c.A(0), c.A(1)); }},
      {"MoveFileW", [](const FileCall& c, DWORD*) -> std::int64_t { return MoveFileW(c.W(0), c.W(1)); }},
      {"MoveFileExA", [](const FileCall& c, DWORD*) -> std::int64_t {
         return MoveFileExA(c.A(0), c.A(1), c.numbers[0]);
       }},
      {"MoveFileExW", [](const FileCall& c, DWORD*) -> std::int64_t {
         return MoveFileExW(c.W(0), c.W(1), c.numbers[0]);
       }},
      {"MoveFileWithProgressA", [](const FileCall& c, DWORD*) -> std::int64_t {
         return MoveFileWithProgressA(c.A(0), c.A(1), nullptr, nullptr, c.numbers[0]);
       }},
      {"MoveFileWithProgressW", [](const FileCall& c, DWORD*) -> std::int64_t {
         return MoveFileWithProgressW(c.W(0), c.W(1), nullptr, nullptr, c.numbers[0]);
       }},
      {"ReplaceFileA", [](const FileCall& c, DWORD*) -> std::int64_t {
         // names[0] is replaced by names[1], names[2] is the backup, numbers[0] the flags.
         return ReplaceFileA(c.A(0), c.A(1), c.A(2), c.numbers[0], nullptr, nullptr);
       }},
      {"ReplaceFileW", [](const FileCall& c, DWORD*) -> std::int64_t {
         return ReplaceFileW(c.W(0), c.W(1), c.W(2), c.numbers[0], nullptr, nullptr);
       }},
      {"CopyFileA", [](const FileCall& c, DWORD*) -> std::int64_t { return CopyFileA(c.A(0), c.A(1), c.numbers[0]); }},
      {"CopyFileW", [](const FileCall& c, DWORD*) -> std::int64_t { return CopyFileW(c.W(0), c.W(1), c.numbers[0]); }},
      {"CopyFileExA", [](const FileCall& c, DWORD*) -> std::int64_t {
         return CopyFileExA(c.A(0), c.A(1), nullptr, nullptr, nullptr, c.numbers[0]);
       }},
      {"CopyFileExW", [](const FileCall& c, DWORD*) -> std::int64_t {
         return CopyFileExW(c.W(0), c.W(1), nullptr, nullptr, nullptr, c.numbers[0]);
       }},
      {"DeleteFileA", [](const FileCall& c, DWORD*) -> std::int64_t { return DeleteFileA(c.A(0)); }},
      {"DeleteFileW", [](const FileCall& c, DWORD*) -> std::int64_t { return DeleteFileW(c.W(0)); }},
      {"CreateHardLinkA", [](const FileCall& c, DWORD*) -> std::int64_t {
         return CreateHardLinkA(c.A(0), c.A(1), nullptr);
       }},
      {"CreateHardLinkW", [](const FileCall& c, DWORD*) -> std::int64_t {
         return CreateHardLinkW(c.W(0), c.W(1), nullptr);
       }},
      {"CreateSymbolicLinkA", [](const FileCall& c, DWORD*) -> std::int64_t {
         return CreateSymbolicLinkA(c.A(0), c.A(1), c.numbers[0]);
       }},
      {"CreateSymbolicLinkW", [](const FileCall& c, DWORD*) -> std::int64_t {
         return CreateSymbolicLinkW(c.W(0), c.W(1), c.numbers[0]);
       }},
      {"CreateDirectoryA", [](const FileCall& c, DWORD*) -> std::int64_t { return CreateDirectoryA(c.A(0), nullptr); }},
      {"CreateDirectoryW", [](const FileCall& c, DWORD*) -> std::int64_t { return CreateDirectoryW(c.W(0), nullptr); }},
      {"CreateDirectoryExA", [](const FileCall& c, DWORD*) -> std::int64_t {
         // CreateDirectoryEx takes the template folder first: names[1] is the template, names[0]
         // the new folder.
         return CreateDirectoryExA(c.A(1), c.A(0), nullptr);
       }},
      {"CreateDirectoryExW", [](const FileCall& c, DWORD*) -> std::int64_t {
         return CreateDirectoryExW(c.W(1), c.W(0), nullptr);
       }},
      {"RemoveDirectoryA", [](const FileCall& c, DWORD*) -> std::int64_t { return RemoveDirectoryA(c.A(0)); }},
      {"RemoveDirectoryW", [](const FileCall& c, DWORD*) -> std::int64_t { return RemoveDirectoryW(c.W(0)); }},
      {"OpenFile", [](const FileCall& c, DWORD*) {
         OFSTRUCT record{};
         // numbers[0] is the style; Closed closes what opened.
         return Closed(OpenFile(c.A(0), &record, c.numbers[0]));
       }},
      {"_lcreat", [](const FileCall& c, DWORD*) { return Closed(_lcreat(c.A(0), int(c.numbers[0]))); }},
      {"_lopen", [](const FileCall& c, DWORD*) { return Closed(_lopen(c.A(0), int(c.numbers[0]))); }},
      {"GetTempFileNameA", [](const FileCall& c, DWORD*) -> std::int64_t {
         char name[MAX_PATH];
         // numbers[0] is the unique number; the call's answer, the number used, is returned and
         // the name built is dropped.
         return GetTempFileNameA(c.A(0), "ovp", c.numbers[0], name);
       }},
      {"GetTempFileNameW", [](const FileCall& c, DWORD*) -> std::int64_t {
         wchar_t name[MAX_PATH];
         return GetTempFileNameW(c.W(0), L"ovp", c.numbers[0], name);
       }},
      // Found by name at run time rather than imported.
      {"GetProcAddress CreateFileW", [](const FileCall& c, DWORD*) {
         const auto create = LookedUp<decltype(&CreateFileW)>("kernel32.dll", "CreateFileW");
         return Handle(create(c.W(0), c.numbers[0], kShare, nullptr, c.numbers[1], c.numbers[2], nullptr));
       }},
      {"GetProcAddress kernelbase DeleteFileW", [](const FileCall& c, DWORD*) -> std::int64_t {
         return LookedUp<decltype(&DeleteFileW)>("kernelbase.dll", "DeleteFileW")(c.W(0));
       }},
      {"GetProcAddress _wremove", [](const FileCall& c, DWORD*) -> std::int64_t {
         // Works only while msvcrt.dll is already loaded, since LookedUp loads nothing.
         return LookedUp<int(__cdecl*)(const wchar_t*)>("msvcrt.dll", "_wremove")(c.W(0));
       }},
      // The C runtime's. Modes are the second name.
      {"fopen", [](const FileCall& c, DWORD*) { return ReadAndClose(std::fopen(c.A(0), c.A(1))); }},
      {"_wfopen", [](const FileCall& c, DWORD*) { return ReadAndClose(_wfopen(c.W(0), c.W(1))); }},
      {"freopen", [](const FileCall& c, DWORD*) {
         // names[2] is opened for reading first, then that stream is reopened as names[0] with the
         // mode names[1].
         std::FILE* first = std::fopen(c.A(2), "rb");
         std::FILE* again = std::freopen(c.A(0), c.A(1), first);
         if (again == nullptr && first != nullptr) std::fclose(first);  // a refused reopening leaves it open
         return ReadAndClose(again);
       }},
      {"_wfreopen", [](const FileCall& c, DWORD*) {
         std::FILE* first = _wfopen(c.W(2), L"rb");
         std::FILE* again = _wfreopen(c.W(0), c.W(1), first);
         if (again == nullptr && first != nullptr) std::fclose(first);
         return ReadAndClose(again);
       }},
      {"_fsopen", [](const FileCall& c, DWORD*) { return ReadAndClose(_fsopen(c.A(0), c.A(1), _SH_DENYNO)); }},
      {"_wfsopen", [](const FileCall& c, DWORD*) { return ReadAndClose(_wfsopen(c.W(0), c.W(1), _SH_DENYNO)); }},
      {"fopen_s", [](const FileCall& c, DWORD*) {
         std::FILE* stream = nullptr;
         const int failed = fopen_s(&stream, c.A(0), c.A(1));
         return ReadAndClose(failed, stream);
       }},
      {"_wfopen_s", [](const FileCall& c, DWORD*) {
         std::FILE* stream = nullptr;
         const int failed = _wfopen_s(&stream, c.W(0), c.W(1));
         return ReadAndClose(failed, stream);
       }},
      {"_open", [](const FileCall& c, DWORD*) {
         // numbers[0] is the open flags, numbers[1] the permission mode.
         return ReadAndClose(_open(c.A(0), int(c.numbers[0]), int(c.numbers[1])));
       }},
      {"_wopen", [](const FileCall& c, DWORD*) {
         return ReadAndClose(_wopen(c.W(0), int(c.numbers[0]), int(c.numbers[1])));
       }},
      {"_sopen", [](const FileCall& c, DWORD*) {
         return ReadAndClose(_sopen(c.A(0), int(c.numbers[0]), _SH_DENYNO, int(c.numbers[1])));
       }},
      {"_wsopen", [](const FileCall& c, DWORD*) {
         return ReadAndClose(_wsopen(c.W(0), int(c.numbers[0]), _SH_DENYNO, int(c.numbers[1])));
       }},
      {"_sopen_s", [](const FileCall& c, DWORD*) {
         int file = -1;
         const int failed = _sopen_s(&file, c.A(0), int(c.numbers[0]), _SH_DENYNO, int(c.numbers[1]));
         return ReadAndClose(failed, file);
       }},
      {"_wsopen_s", [](const FileCall& c, DWORD*) {
         int file = -1;
         const int failed = _wsopen_s(&file, c.W(0), int(c.numbers[0]), _SH_DENYNO, int(c.numbers[1]));
         return ReadAndClose(failed, file);
       }},
      {"_creat", [](const FileCall& c, DWORD*) { return ReadAndClose(_creat(c.A(0), _S_IREAD | _S_IWRITE)); }},
      {"_wcreat", [](const FileCall& c, DWORD*) { return ReadAndClose(_wcreat(c.W(0), _S_IREAD | _S_IWRITE)); }},
      {"rename", [](const FileCall& c, DWORD*) -> std::int64_t { return std::rename(c.A(0), c.A(1)); }},
      {"_wrename", [](const FileCall& c, DWORD*) -> std::int64_t { return _wrename(c.W(0), c.W(1)); }},
      {"remove", [](const FileCall& c, DWORD*) -> std::int64_t { return std::remove(c.A(0)); }},
      {"_wremove", [](const FileCall& c, DWORD*) -> std::int64_t { return _wremove(c.W(0)); }},
      {"_unlink", [](const FileCall& c, DWORD*) -> std::int64_t { return _unlink(c.A(0)); }},
      {"_wunlink", [](const FileCall& c, DWORD*) -> std::int64_t { return _wunlink(c.W(0)); }},
      {"_mkdir", [](const FileCall& c, DWORD*) -> std::int64_t { return _mkdir(c.A(0)); }},
      {"_wmkdir", [](const FileCall& c, DWORD*) -> std::int64_t { return _wmkdir(c.W(0)); }},
      {"_rmdir", [](const FileCall& c, DWORD*) -> std::int64_t { return _rmdir(c.A(0)); }},
      {"_wrmdir", [](const FileCall& c, DWORD*) -> std::int64_t { return _wrmdir(c.W(0)); }},
      {"tmpfile", [](const FileCall&, DWORD*) -> std::int64_t {
         // Answers 1 when a temporary file could be made, closing it at once.
         std::FILE* stream = std::tmpfile();
         if (stream != nullptr) std::fclose(stream);
         return stream != nullptr;
       }},
      // Modules: the library the probe imports writes names[0], or loads names[0] to write
      // names[1]; the probe's loaders load names[0] (numbers[0]: the flags) to write names[1].
      {"ProbeLibraryWrite", [](const FileCall& c, DWORD* error) -> std::int64_t {
         std::uint32_t why = 0;
         const std::int32_t wrote = ProbeLibraryWrite(c.W(0), &why);
         *error = why;
         return wrote;
       }},
      {"ProbeLibraryLoad", [](const FileCall& c, DWORD* error) -> std::int64_t {
         std::uint32_t why = 0;
         const std::int32_t wrote = ProbeLibraryLoad(c.W(0), c.W(1), &why);
         *error = why;
         return wrote;
       }},
      {"LoadLibraryA", [](const FileCall& c, DWORD* error) { return Loaded(LoadLibraryA(c.A(0)), c, error); }},
      {"LoadLibraryW", [](const FileCall& c, DWORD* error) { return Loaded(LoadLibraryW(c.W(0)), c, error); }},
      {"LoadLibraryExA", [](const FileCall& c, DWORD* error) {
         return Loaded(LoadLibraryExA(c.A(0), nullptr, c.numbers[0]), c, error);
       }},
      {"LoadLibraryExW", [](const FileCall& c, DWORD* error) {
         return Loaded(LoadLibraryExW(c.W(0), nullptr, c.numbers[0]), c, error);
       }},
  };
  return calls;
}

}  // namespace

extern "C" {

// Chooses the behaviour and resets the seen data word, so the next entry call records the host's
// word afresh; other state stays.
void OV_CDECL ProbeControl(const char* scenario) {
  g_scenario = scenario;
  g_seenDataWord = -1;
}
std::int64_t OV_CDECL ProbeLastTime() { return g_lastTime; }
HostDataWord OV_CDECL ProbeSeenDataWord() { return g_seenDataWord; }
// Points into the gathered export, rows top-down of width * 3 bytes; a later export start
// reassigns it.
const std::uint8_t* OV_CDECL ProbeExported() { return g_exported.data(); }
const std::int16_t* OV_CDECL ProbeColour() { return g_colour; }
bool OV_CDECL ProbeAliasEndsInNul() { return g_aliasEndsInNul; }

// Makes the file call named (see FileCalls) as a plug-in makes it, with names (three, null
// for none), numbers (three) and a handle it answered before. Answers what the call answered
// (a handle, -1 for none; a truth; the bytes read through a stream or file number that
// opened; an error number; -2 when the call cannot be made), the system's error after it and
// the C runtime's.
std::int64_t OV_CDECL ProbeFileCall(const char* function, const wchar_t* const* names, const std::uint32_t* numbers,
                                    std::int64_t handle, std::uint32_t* error, int* runtimeError) {
  const auto call = FileCalls().find(function);
  if (call == FileCalls().end()) return -2;
  // The test's 64-bit number becomes a HANDLE again. An unknown name answers -2 just before this,
  // leaving both error outputs untouched.
  FileCall c{{names[0], names[1], names[2]}, {}, numbers, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle))};
  for (int n = 0; n < 3; ++n) {
    if (names[n] == nullptr) continue;
    // The first call measures, the NUL included; the second writes. Trimming to strlen leaves no
    // NUL in the string; a name that cannot be converted leaves it empty.
    const int size = WideCharToMultiByte(CP_ACP, 0, names[n], -1, nullptr, 0, nullptr, nullptr);
    c.narrow[n].resize(std::size_t(size > 0 ? size : 1));
    WideCharToMultiByte(CP_ACP, 0, names[n], -1, c.narrow[n].data(), size, nullptr, nullptr);
    c.narrow[n].resize(std::strlen(c.narrow[n].c_str()));
  }
  DWORD after = 0;
  // Both errors are cleared before the call, so what is read after comes only from it.
  SetLastError(ERROR_SUCCESS);
  errno = 0;
  const std::int64_t answer = call->second(c, &after);
  const DWORD system = GetLastError();
  *runtimeError = errno;
  *error = after != 0 ? after : system;
  return answer;
}

void OV_CDECL ENTRYPOINT(std::int16_t selector, void* record, HostDataWord* data, std::int16_t* result) {
  // The environment is read only on the first entry call and only when ProbeControl set nothing;
  // later calls never read it.
  static bool told = false;
  if (!told && g_scenario.empty())
    if (const char* scenario = std::getenv("OV_PROBE_SCENARIO")) g_scenario = scenario;
  told = true;
  // The probe keeps a data word of its own, to show that the host hands it back.
  if (g_seenDataWord == -1) g_seenDataWord = *data;
  // A zero word is replaced by a non-zero word the probe chose, so a later call can show the host
  // kept it.
  if (*data == 0) *data = 0x5EED;
  *result = g_scenario.compare(0, 6, "export") == 0 ? Export(selector, record) : Format(selector, record);
}
}
