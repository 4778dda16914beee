// Fuzzes the stand-in host's readers of bytes that come from plug-ins: property lists,
// scripting terminology and stored descriptors. What reads back must encode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/host/DescriptorStore.h"
#include "platform/hostapi/Pipl.h"
#include "platform/hostapi/Terminology.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<PiplProperty> properties;
  if (ReadPipl(data, size, &properties)) {
    for (const PiplProperty& p : properties) {
      PiplUint32(p, 0);
      PiplInt16(p, p.data.size() > 0 ? p.data.size() - 1 : 0);
      PiplCString(p, 3);
      PiplPascalString(p);
    }
  }
  Terminology terminology;
  if (ReadTerminology(data, size, &terminology) && terminology.suites.empty() && size != 8) std::abort();
  std::vector<ov::host::DescriptorItem> items;
  if (ov::host::DecodeDescriptor(data, size, &items)) {
    const std::vector<std::uint8_t> again = ov::host::EncodeDescriptor(items);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  }
  return 0;
}
