// The messages between the host and ./ovhost's launcher, which makes the host's output files
// and puts them in place by this system's exact names (see platform/launcher/OutputGate.h).
// A message is a count of fields and the fields, each ended by a NUL byte, so that a field (a
// name) may hold any other byte. The host appends its requests to a file of the run's and
// reads each answer from its standard input; requests and answers alternate.
//   begin <name>                          made <ticket> <temporary> | refused <words>
//   place <replace> (<ticket> <name>)...  placed <note>... | refused <words>
//   abandon <ticket>                      done
// A temporary is named as the host opens it (a Windows name); a ticket is the launcher's own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ov {

// At most this many fields and bytes a message: more is no message of the host's.
constexpr std::size_t kGateMessageFields = 1024;
constexpr std::size_t kGateMessageBytes = std::size_t(1) << 20;

std::string GateMessage(const std::vector<std::string>& fields);

enum class GateTake { kWhole, kPart, kBad };
// The message that begins at *at in bytes: kWhole with its fields (and *at past it), kPart when
// the bytes stop inside it, kBad when they cannot be one.
GateTake TakeGateMessage(const std::string& bytes, std::size_t* at, std::vector<std::string>* fields);

}  // namespace ov
