// Fuzzes the reader of the messages between the host and the launcher's output gate (a count,
// then NUL-ended fields): each message taken whole, written again, gives back the bytes it was
// taken from, a partial one is never taken, and what is taken stays within the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/imagefile/GateMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t from = at;
    const ov::GateTake took = ov::TakeGateMessage(bytes, &at, &fields);
    if (took != ov::GateTake::kWhole) {
      if (at != from || !fields.empty()) std::abort();
      break;
    }
    if (fields.empty() || fields.size() > ov::kGateMessageFields || at - from > ov::kGateMessageBytes) std::abort();
    if (ov::GateMessage(fields) != bytes.substr(from, at - from)) std::abort();
    // Cut anywhere before its end, the message is not whole.
    std::size_t again = 0;
    std::vector<std::string> part;
    if (ov::TakeGateMessage(bytes.substr(from, at - from - 1), &again, &part) == ov::GateTake::kWhole) std::abort();
  }
  return 0;
}
