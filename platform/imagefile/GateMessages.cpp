/*
 * Frames the gate's messages as a decimal field count followed by the fields, each of them ended
 * by a NUL. It takes messages back one at a time from a byte buffer that may still be growing. For
 * example, GateMessage({"begin", "a.png"}) gives "2\0begin\0a.png\0", which TakeGateMessage
 * returns whole while stepping *at past it.
 */
#include "platform/imagefile/GateMessages.h"

#include <cstring>

namespace ov {

std::string GateMessage(const std::vector<std::string>& fields) {
  std::string message = std::to_string(fields.size());
  message += '\0';
  for (const std::string& field : fields) {
    message += field;
    message += '\0';
  }
  return message;
}

GateTake TakeGateMessage(const std::string& bytes, std::size_t* at, std::vector<std::string>* fields) {
  fields->clear();
  std::size_t from = *at;
  // The count: 1 to 4 digits, no leading zero.
  std::size_t end = bytes.find('\0', from);
  const std::size_t digits = (end == std::string::npos ? bytes.size() : end) - from;
  // This is judged before a missing NUL is waited for, so "12345" or "07" with no end yet is
  // already bad.
  if (digits > 4 || (digits > 1 && bytes[from] == '0')) return GateTake::kBad;
  for (std::size_t k = from; k < from + digits; ++k)
    if (bytes[k] < '0' || bytes[k] > '9') return GateTake::kBad;
  if (end == std::string::npos) return GateTake::kPart;
  if (digits == 0) return GateTake::kBad;
  const std::size_t count = std::size_t(std::stoul(bytes.substr(from, digits)));
  if (count == 0 || count > kGateMessageFields) return GateTake::kBad;
  from = end + 1;
  for (std::size_t n = 0; n < count; ++n) {
    end = bytes.find('\0', from);
    if (end == std::string::npos) {
      fields->clear();
      // A message still open past its byte limit can never become one, so it is bad rather than
      // awaited.
      return bytes.size() - *at > kGateMessageBytes ? GateTake::kBad : GateTake::kPart;
    }
    fields->push_back(bytes.substr(from, end - from));
    from = end + 1;
  }
  if (from - *at > kGateMessageBytes) {
    fields->clear();
    return GateTake::kBad;
  }
  *at = from;
  return GateTake::kWhole;
}

}  // namespace ov
