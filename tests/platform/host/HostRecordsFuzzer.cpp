// Fuzzes the stand-in host's readers of bytes that come from plug-ins and files: property
// lists and what ovhost reads of them (the offer, the values info prints), scripting
// terminology, stored descriptors, the probe of a file to open (VXL, FIF, or another kind by
// its signature), and the name folders ./ovhost hands over. What reads back must encode to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/host/DescriptorStore.h"
#include "platform/host/PluginProperties.h"
#include "platform/host/SourceProbe.h"
#include "platform/hostapi/Pipl.h"
#include "platform/hostapi/Terminology.h"
#include "platform/imagefile/FileNames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<PiplProperty> properties;
  if (ReadPipl(data, size, &properties)) {
    for (const PiplProperty& p : properties) {
      PiplUint32(p, 0);
      PiplInt16(p, p.data.size() > 0 ? p.data.size() - 1 : 0);
      PiplCString(p, 3);
      PiplPascalString(p);
      ov::host::PropertyValueText(p);
    }
    const ov::host::PluginOffer offer = ov::host::OfferOf(properties);
    if (offer.writes && offer.writeExtension.empty()) std::abort();
  }
  const ov::host::SourceFacts facts = ov::host::ProbeSourceBytes(data, size);
  if (facts.levelsPresent > facts.levels || (facts.incomplete && facts.declaredBytes <= facts.fileBytes &&
                                             facts.kind == ov::host::SourceFacts::Kind::kFif))
    std::abort();
  Terminology terminology;
  if (ReadTerminology(data, size, &terminology) && terminology.suites.empty() && size != 8) std::abort();
  ov::NameFolders folders;
  if (ov::ParseNameFolders(std::string(reinterpret_cast<const char*>(data), size), &folders)) {
    std::string again;
    for (const auto& [typed, real] : folders.real) again += "folder " + typed + '\0' + "real " + real + '\0';
    if (again.size() > size) std::abort();
  }
  std::vector<ov::host::DescriptorItem> items;
  if (ov::host::DecodeDescriptor(data, size, &items)) {
    const std::vector<std::uint8_t> again = ov::host::EncodeDescriptor(items);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  }
  return 0;
}
