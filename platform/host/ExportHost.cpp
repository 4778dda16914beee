/*
 * Drives an export plug-in through its selectors with a HostExportRecord filled from the document
 * and the settings. Export runs Prepare and Start, then loops: the plug-in names rows in theRect,
 * the host checks the request, copies those rows as RGB plus padding into band_, and points the
 * record's data at band_ for one Continue call. An all-zero rectangle ends the loop, and Finish
 * follows. Every call goes through Call, which logs the selector and its result; the record points
 * into name_ and band_.
 */
#include "platform/host/ExportHost.h"

#include <algorithm>
#include <cstring>

#include "platform/host/HostArguments.h"
#include "platform/host/TransferCheck.h"

namespace ov::host {

ExportHost::ExportHost(PluginModule& plugin, HostServices& services) : plugin_(plugin), services_(services) {}

std::int16_t ExportHost::Call(std::int16_t selector, void* record) {
  std::int16_t result = 0;
  // A null record means the export record itself.
  plugin_.entry()(selector, record != nullptr ? record : &record_, &plugin_.dataWord(), &result);
  services_.log.Addf("export selector %d -> %d", selector, result);
  return result;
}

void ExportHost::PrepareRecord(const HostDocument& d, const ExportSettings& s) {
  record_ = HostExportRecord{};
  record_.abortProc = HostServices::AbortProc();
  record_.progressProc = HostServices::ProgressProc();
  record_.maxData = s.maxData;
  record_.imageMode = d.mode;
  record_.imageHeight = std::int16_t(d.height);
  record_.imageWidth = std::int16_t(d.width);
  record_.planes = d.planes;
  record_.imageHRes = d.horizontalResolution;
  record_.imageVRes = d.verticalResolution;
  // The name becomes a length byte, up to kDocumentNameBytes bytes of text, and one zero byte;
  // "Untitled" gives 8, eight bytes, then 0.
  const std::size_t n = std::min(s.documentName.size(), kDocumentNameBytes);
  name_.assign(n + 2, 0);
  name_[0] = std::uint8_t(n);
  std::memcpy(name_.data() + 1, s.documentName.data(), n);
  record_.documentName = name_.data();
  record_.dirty = 1;
  record_.platformData = services_.PlatformData();
  record_.bufferProcs = services_.BufferProcs();
  record_.handleProcs = services_.HandleProcs();
  record_.descriptorParameters = services_.DescriptorParameters();
}

std::int16_t ExportHost::Export(const HostDocument& d, const ExportSettings& s) {
  // Checked before height and width are narrowed to int16 in PrepareRecord.
  if (!FitsRecords(d)) {
    services_.log.Add("the document is larger than the record carries");
    return kHostParameterError;
  }
  PrepareRecord(d, s);
  problems_.clear();
  continueCalls_ = 0;
  std::int16_t result = Call(kExportPrepare);
  // A failed Prepare returns without Finish, unlike Start and Continue.
  if (result != 0) return result;
  result = Call(kExportStart);
  if (result != 0) return FinishAfterFailure(result);

  // The first request is checked against the document height.
  std::int32_t previousTop = d.height;
  const std::size_t rowBytes = std::size_t(d.width) * 3 + std::size_t(s.rowPadding);
  for (;;) {
    const HostRect16 r = record_.theRect;
    if (r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0) break;
    const std::string problem =
        CheckExportRequest(r, record_.loPlane, record_.hiPlane, d.width, d.height, s.maxData, previousTop);
    services_.log.Addf("export request rows %d..%d%s%s", r.top, r.bottom, problem.empty() ? "" : " refused: ",
                       problem.c_str());
    if (!problem.empty()) {
      problems_.push_back(problem);
      return kHostParameterError;
    }
    // With height 100, 102 Continue calls are allowed and the 103rd request is refused.
    if (++continueCalls_ > d.height + 2) {
      problems_.push_back("the plug-in never stopped asking for rows");
      return kHostParameterError;
    }
    // The requested rows, RGB interleaved, each followed by the padding.
    band_.assign(rowBytes * std::size_t(r.bottom - r.top), 0xEE);
    for (int y = r.top; y < r.bottom; ++y) {
      std::uint8_t* out = band_.data() + std::size_t(y - r.top) * rowBytes;
      // Copies the first three bytes of each pixel; the padding keeps its 0xEE fill.
      for (int x = 0; x < d.width; ++x) std::memcpy(out + std::size_t(x) * 3, d.Pixel(x, y), 3);
    }
    record_.data = band_.data();
    record_.rowBytes = std::int32_t(rowBytes);
    previousTop = r.top;
    result = Call(kExportContinue);
    // Cleared so the record never points at band_ after it is refilled.
    record_.data = nullptr;
    if (result != 0) return FinishAfterFailure(result);
  }
  return Call(kExportFinish);
}

std::int16_t ExportHost::FinishAfterFailure(std::int16_t result) {
  // The faults decide whether Finish follows; its result is discarded, and the first failure is
  // returned.
  if (services_.faults.finishAfterFailure) Call(kExportFinish);
  return result;
}

std::int16_t ExportHost::About() {
  HostAboutRecord about{services_.PlatformData()};
  return Call(kExportAbout, &about);
}

}  // namespace ov::host
