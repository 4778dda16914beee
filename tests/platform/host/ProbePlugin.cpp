// A plug-in for testing the stand-in host: on request it behaves as a sound format or export
// module, or makes one of the mistakes the host must catch. The test picks the behaviour
// with ProbeControl and reads what the probe saw through the other exports.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hostapi/HostApi.h"
#include "platform/hostapi/HostKit.h"

namespace {

std::string g_scenario;
std::int64_t g_lastTime = 0;
HostDataWord g_seenDataWord = -1;
HGLOBAL g_ownBlock = nullptr;
std::vector<std::uint8_t> g_exported;  // the export's rows, top-down RGB
std::int32_t g_exportWidth = 0, g_exportHeight = 0, g_nextTop = 0, g_rowsPerBand = 0, g_rowsDone = 0;
std::int16_t g_colour[3] = {};
bool g_aliasEndsInNul = false;

// The picture the probe reads: 5 x 4 RGB.
constexpr int kWidth = 5, kHeight = 4, kPlanes = 3;
std::uint8_t Sample(int x, int y, int c) { return std::uint8_t(x * 40 + y * 7 + c * 3); }

HostErr DeliverPlanes(HostFormatRecord* r, int top, int bottom, int lo, int hi) {
  // One buffer per call, holding only the planes lo to hi.
  const int planes = hi - lo + 1;
  std::vector<std::uint8_t> buffer(std::size_t(bottom - top) * kWidth * planes);
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = lo; c <= hi; ++c) buffer[std::size_t((y - top) * kWidth + x) * planes + (c - lo)] = Sample(x, y, c);
  r->data = buffer.data();
  r->theRect = HostRect16{std::int16_t(top), 0, std::int16_t(bottom), kWidth};
  r->loPlane = std::int16_t(lo);
  r->hiPlane = std::int16_t(hi);
  r->colBytes = std::int16_t(planes);
  r->rowBytes = kWidth * planes;
  r->planeBytes = 1;
  return r->advanceState();
}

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
  if (g_scenario == "bad-rect" && top > 0) r->theRect.bottom = kHeight + 1;
  return r->advanceState();
}

HostErr ReadStart(HostFormatRecord* r) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  g_lastTime = std::int64_t((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  if (g_scenario == "fail-start") return -1234;
  if (g_scenario == "own-memory") {
    g_ownBlock = GlobalAlloc(GMEM_MOVEABLE, 1000);
    if (g_ownBlock == nullptr) return kHostOutOfMemory;
  }
  if (g_scenario == "leak-buffer") {
    HostBufferId id = nullptr;
    r->bufferProcs->allocate(100, &id);
  }
  if (g_scenario == "double-free") {
    HostHandle h = r->handleProcs->create(10);
    r->handleProcs->dispose(h);
    r->handleProcs->dispose(h);
  }
  if (g_scenario == "colour") {
    HostColorServicesInfo info{sizeof(HostColorServicesInfo), kHostConvertColor, kHostSpaceGray, kHostSpaceRgb,
                               {200, 0, 0, 0}, 0};
    if (r->colorServices(&info) != 0) return -1;
    std::memcpy(g_colour, info.colorComponents, sizeof g_colour);
  }
  if (g_scenario == "display") {
    // A 3 x 2 RGB picture, of which the right 2 x 2 are shown.
    static std::uint8_t pixels[2 * 9];
    for (int i = 0; i < 18; ++i) pixels[i] = std::uint8_t(10 * i);
    HostPixelMap map{};
    map.version = 1;
    map.bounds = HostRect16{0, 0, 2, 3};
    map.imageMode = kHostModeRgb;
    map.rowBytes = 9;
    map.colBytes = 3;
    map.planeBytes = 1;
    map.baseAddr = pixels;
    const HostRect16 shown{0, 1, 2, 3};
    HDC dc = CreateCompatibleDC(nullptr);
    const HostErr err = r->displayPixels(&map, &shown, 5, 6, dc);
    DeleteDC(dc);
    if (err != 0) return err;
  }
  if (g_scenario == "descriptors") {
    // Reads every key and writes each back as it came.
    HostDescriptorParameters* p = r->descriptorParameters;
    if (!KitDescriptorParamsAvailable(p)) return -2;
    HostReadToken reader = KitOpenReadDescriptor(p, nullptr);
    HostWriteToken writer = KitOpenWriteDescriptor(p);
    HostFourCC key = 0, type = 0;
    std::int32_t flags = 0;
    while (reader != nullptr && p->readProcs->getKey(reader, &key, &type, &flags)) {
      if (type == kHostTypeUnitFloat) {
        HostFourCC unit = 0;
        double v = 0;
        p->readProcs->getUnitFloat(reader, &unit, &v);
        p->writeProcs->putUnitFloat(writer, key, unit, &v);
      } else if (type == kHostTypeEnumerated) {
        HostFourCC v = 0;
        p->readProcs->getEnumerated(reader, &v);
        p->writeProcs->putEnumerated(writer, key, HostCode("ov2m"), v);
      } else if (type == kHostTypeAlias) {
        HostHandle alias = nullptr;
        p->readProcs->getAlias(reader, &alias);
        const std::int32_t size = r->handleProcs->getSize(alias);
        const auto* path = static_cast<const char*>(r->handleProcs->lock(alias, 0));
        g_aliasEndsInNul = size > 0 && path[size - 1] == '\0';
        r->handleProcs->unlock(alias);
        p->writeProcs->putAlias(writer, key, alias);
        r->handleProcs->dispose(alias);
      } else if (type == kHostTypeString) {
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
  r->imageMode = kHostModeRgb;
  r->imageWidth = kWidth;
  r->imageHeight = kHeight;
  r->planes = kPlanes;
  r->depth = 8;
  r->imageHRes = r->imageVRes = 72 << 16;
  return 0;
}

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
  r->data = nullptr;
  return err;
}

HostErr ReadFinish() {
  if (g_ownBlock != nullptr) GlobalFree(g_ownBlock);
  g_ownBlock = nullptr;
  return 0;
}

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
  WriteFile(reinterpret_cast<HANDLE>(r->dataFork), buffer.data(), DWORD(buffer.size()), &written, nullptr);
  return written == buffer.size() ? 0 : -36;
}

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
      r->minDataBytes = r->maxDataBytes = r->imageWidth * r->imageHeight * r->planes;
      r->data = nullptr;
      return 0;
    case kFormatWriteStart: return WriteStart(r);
    default: return 0;
  }
}

// The export: bands of rows from the bottom of the image upwards, gathered top-down.
void RequestBand(HostExportRecord* r) {
  if (g_nextTop <= 0 && g_scenario != "export-stuck") {
    r->theRect = HostRect16{0, 0, 0, 0};
    return;
  }
  const int bottom = g_scenario == "export-stuck" ? g_exportHeight : g_nextTop;
  const int top = bottom - g_rowsPerBand < 0 ? 0 : bottom - g_rowsPerBand;
  r->theRect = HostRect16{std::int16_t(top), 0, std::int16_t(bottom), std::int16_t(g_exportWidth)};
  r->loPlane = 0;
  r->hiPlane = 2;
}

HostErr Export(std::int16_t selector, void* record) {
  if (selector == kExportAbout) return 0;
  auto* r = static_cast<HostExportRecord*>(record);
  switch (selector) {
    case kExportPrepare: return 0;
    case kExportStart:
      g_exportWidth = r->imageWidth;
      g_exportHeight = r->imageHeight;
      g_exported.assign(std::size_t(g_exportWidth) * g_exportHeight * 3, 0);
      g_rowsPerBand = r->maxData / (g_exportWidth * 3);
      g_nextTop = g_exportHeight;
      g_rowsDone = 0;
      RequestBand(r);
      return 0;
    case kExportContinue: {
      const HostRect16 band = r->theRect;
      for (int y = band.top; y < band.bottom; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(r->data) + std::ptrdiff_t(y - band.top) * r->rowBytes;
        std::memcpy(&g_exported[std::size_t(y) * g_exportWidth * 3], row, std::size_t(g_exportWidth) * 3);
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

}  // namespace

extern "C" {

void OV_CDECL ProbeControl(const char* scenario) {
  g_scenario = scenario;
  g_seenDataWord = -1;
}
std::int64_t OV_CDECL ProbeLastTime() { return g_lastTime; }
HostDataWord OV_CDECL ProbeSeenDataWord() { return g_seenDataWord; }
const std::uint8_t* OV_CDECL ProbeExported() { return g_exported.data(); }
const std::int16_t* OV_CDECL ProbeColour() { return g_colour; }
bool OV_CDECL ProbeAliasEndsInNul() { return g_aliasEndsInNul; }

void OV_CDECL ENTRYPOINT(std::int16_t selector, void* record, HostDataWord* data, std::int16_t* result) {
  // The probe keeps a data word of its own, to show that the host hands it back.
  if (g_seenDataWord == -1) g_seenDataWord = *data;
  if (*data == 0) *data = 0x5EED;
  *result = g_scenario.compare(0, 6, "export") == 0 ? Export(selector, record) : Format(selector, record);
}
}
