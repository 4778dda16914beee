// Fuzzes the launcher's reader of a host's report (NUL-ended records, a name in each, the last
// one perhaps cut off): what it reads written again as records reads back the same, and the
// last words name every output put in place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/launcher/RunReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ov::launcher::RunReport;
  const RunReport report = ov::launcher::ReadRunReport(std::string(reinterpret_cast<const char*>(data), size));
  std::string again;
  for (const std::string& placed : report.placed) again += "placed " + placed + '\0';
  for (const auto& [output, temporary] : report.temporaries)
    again += "output " + output + '\0' + "temporary " + temporary + '\0';
  if (report.finished) again += std::string("status 0") + '\0';
  const RunReport back = ov::launcher::ReadRunReport(again);
  if (back.placed != report.placed || back.temporaries != report.temporaries || back.finished != report.finished)
    std::abort();
  const std::string words = ov::launcher::CutShortWords(report, 137);
  for (const std::string& placed : report.placed)
    if (words.find(placed) == std::string::npos) std::abort();
  return 0;
}
