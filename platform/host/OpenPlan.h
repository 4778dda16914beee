// What ovhost says before it asks a plug-in to open a file, from the file's facts and the
// options: a refusal of what the file cannot give (a mode it does not offer, a crop outside
// it, options the open dialog would drop), else notes on what the request becomes (a crop
// cut at the image's edge, a size brought down to the largest side, a file cut short). The
// plug-in's own rules decide: the modes its open dialog offers, its replay clamp. Free of
// Windows calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/OpenOptions.h"
#include "platform/host/SourceProbe.h"

namespace ov::host {

struct OpenPlan {
  std::string refusal;  // empty when the open may go ahead
  std::vector<std::string> notes;
};

// name: the file as the user named it.
OpenPlan PlanOpen(const std::string& name, const SourceFacts& facts, const OpenOptions& options);

// part of whole as a share that reads true: "99 %" for 99.2 %, "99.9 %" for 99.96 %, never
// "100 %" for less than the whole.
std::string ShareText(std::uint64_t part, std::uint64_t whole);

// The modes a file offers, as --mode names: "rgb, gray, optimal, system, custom=FILE".
std::string OfferedModes(const SourceFacts& facts);

}  // namespace ov::host
