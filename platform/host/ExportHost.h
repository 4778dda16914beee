// The stand-in host driving an export plug-in: Prepare, Start, then Continue while the
// plug-in asks for rows, delivering each requested band of the RGB document, then Finish
// (also after a failed Start or Continue, unless the faults say otherwise).
// Each request is checked (whole rows, planes 0 to 2, within the maximum, moving up the
// image) and a plug-in that keeps asking is stopped after height + 2 calls. Windows only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/HostDocument.h"
#include "platform/host/HostServices.h"
#include "platform/host/PluginModule.h"
#include "platform/hostapi/HostApi.h"

namespace ov::host {

struct ExportSettings {
  std::int32_t maxData = 1 << 20;  // bytes the host delivers at most per request
  std::int32_t rowPadding = 0;     // bytes after each delivered row (row bytes = 3 width + padding)
  std::string documentName = "Untitled";
};

class ExportHost {
 public:
  ExportHost(PluginModule& plugin, HostServices& services);

  std::int16_t Call(std::int16_t selector, void* record = nullptr);
  // The whole export of an RGB document; the result of the first failing selector, else 0.
  // A document larger than the record carries is refused (-50) before the plug-in is called.
  std::int16_t Export(const HostDocument& document, const ExportSettings& settings);
  std::int16_t About();

  HostExportRecord& record() { return record_; }
  const std::vector<std::string>& requestProblems() const { return problems_; }
  std::int32_t continueCalls() const { return continueCalls_; }

 private:
  void PrepareRecord(const HostDocument& document, const ExportSettings& settings);
  std::int16_t FinishAfterFailure(std::int16_t result);

  PluginModule& plugin_;
  HostServices& services_;
  HostExportRecord record_{};
  std::vector<std::uint8_t> name_;
  std::vector<std::uint8_t> band_;
  std::vector<std::string> problems_;
  std::int32_t continueCalls_ = 0;
};

}  // namespace ov::host
