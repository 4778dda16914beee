// Fuzzes the reader of a run's gate record (NUL-ended records: temporary files made and gone,
// groups of files placed together, their members and the old files' second names): it never
// reads past its bytes, and what it finds left is what the record names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/launcher/OutputGate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const ov::launcher::NotedWork work = ov::launcher::ReadNotedWork(bytes);
  auto noted = [&](const std::string& kind, const std::string& rest) {
    return bytes.find(kind + rest) != std::string::npos;
  };
  for (const std::string& path : work.temporaries)
    if (!noted("temporary ", path)) std::abort();
  std::size_t groups = 0;
  for (std::size_t at = 0; (at = bytes.find("group ", at)) != std::string::npos; ++at) ++groups;
  if (work.groups.size() > groups) std::abort();
  for (const auto& members : work.groups)
    for (const ov::launcher::NotedWork::Member& m : members) {
      if (!m.target.empty() && bytes.find(m.target) == std::string::npos) std::abort();
      if (!m.aside.empty() && !noted("", m.aside)) std::abort();
      if (!m.aside.empty() && !m.old.there && bytes.find(" " + m.aside) == std::string::npos) std::abort();
    }
  return 0;
}
