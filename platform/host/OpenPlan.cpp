/*
 * Decides, before a plug-in is asked to open a file, whether the request may go ahead and what it
 * will become. PlanOpen checks in turn for options the dialog would drop, a mode the file does not
 * offer and a crop origin outside the image, and the first of these found sets the refusal and
 * ends the plan. Otherwise it gathers notes for a crop cut at the image's edge, a replayed size
 * brought down by the plug-in's clamp, and an incomplete file. Which modes are offered, and what a
 * replayed request becomes, are decided by the plug-in's own dialog logic.
 */
#include "platform/host/OpenPlan.h"

#include <cmath>

#include "plugin/format/dialogs/ReadDialogLogic.h"

namespace ov::host {

namespace {

using format::ModeKey;

// Tells the plug-in's rule whether the file is FIF, because the modes a file offers depend on that
// as well as on its stored mode.
bool Offered(const SourceFacts& facts, ModeKey key) {
  return format::IsModeOffered(facts.modeKey, facts.kind == SourceFacts::Kind::kFif, key);
}

std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// 51,200
std::string Grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose count of digits still to come is a multiple of three:
    // for 51200 (five digits) the comma falls before index 2, where three remain, giving "51,200".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string ModeNoun(ModeKey key) {
  switch (key) {
    case format::kModeRgb: return "an RGB";
    case format::kModeGray: return "a gray";
    case format::kModeDuotone: return "a duotone";
    case format::kModeIndexedOptimal: return "an indexed-colour";
    case format::kModeCmyk: return "a CMYK";
    case format::kModeLab: return "a Lab";
    case format::kModeMultichannel: return "a multichannel";
    default: return "an";
  }
}

}  // namespace

std::string ShareText(std::uint64_t part, std::uint64_t whole) {
  // A zero whole would divide by zero, so its share is unknown.
  if (whole == 0) return "?";
  // Whole percents to the nearest; a share of an incomplete file never reads 100 % or 0 %.
  const std::uint64_t percent = (part * 200 + whole) / (whole * 2);
  // Example: 9950 of 10000 rounds to (1990000 + 10000) / 20000 = 100 %, so it is written from
  // tenths instead: 995 gives "99.5 %".
  if (part < whole && percent >= 100) {
    const std::uint64_t tenths = part * 1000 / whole;  // down: 99.96 % reads 99.9 %
    return "99." + std::to_string(tenths >= 999 ? 9 : tenths % 10) + " %";
  }
  // Example: 1 of 1000 rounds to (200 + 1000) / 2000 = 0, so it reads "less than 1 %".
  if (part > 0 && percent == 0) return "less than 1 %";
  return std::to_string(percent) + " %";
}

std::string OfferedModes(const SourceFacts& facts) {
  std::string list;
  for (const ModeNaming& m : kModeNames) {
    if (!Offered(facts, m.key)) continue;
    if (!list.empty()) list += ", ";
    // The custom mode is listed as the --mode form it needs, with its palette file.
    list += m.key == format::kModeIndexedCustom ? "custom=FILE" : m.name;
  }
  return list;
}

OpenPlan PlanOpen(const std::string& name, const SourceFacts& facts, const OpenOptions& options) {
  OpenPlan plan;
  // The given options are joined with spaces, so the message names each one the user has to leave
  // out.
  if (options.dialog && !options.notForTheDialog.empty()) {
    std::string given;
    for (const std::string& o : options.notForTheDialog) given += (given.empty() ? "" : " ") + o;
    plan.refusal = "the open dialog starts from the file's own values and takes over only --speed: leave out " + given +
                   " and choose in the dialog";
    return plan;
  }
  // An unknown kind gives an empty plan, with no refusal and no notes.
  if (facts.kind == SourceFacts::Kind::kUnknown) return plan;  // the plug-in says what it makes of the file

  const std::string kind = facts.kind == SourceFacts::Kind::kFif ? " FIF" : "";
  // A modeKey of 0 means no mode was asked for, so nothing is checked.
  if (options.modeKey != 0 && !Offered(facts, options.modeKey)) {
    plan.refusal = name + " is " + ModeNoun(facts.modeKey) + kind + " image: it can be opened as " + OfferedModes(facts) +
                   ", not as " + ModeName(options.modeKey);
    return plan;
  }

  const format::ReplayedRequest r = format::ApplyReplayedValues(facts.width, facts.height, options.replayed);
  const std::string image = " (" + name + " is " + Size(facts.width, facts.height) + " pixels)";
  if (options.replayed.cropLeft.present) {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    format::ReplayedInteger(options.replayed.cropLeft.value, &left);
    format::ReplayedInteger(options.replayed.cropTop.value, &top);
    format::ReplayedInteger(options.replayed.cropWidth.value, &width);
    format::ReplayedInteger(options.replayed.cropHeight.value, &height);
    // Only an origin outside the image is refused; a crop that merely runs past the edge is kept
    // and cut, as the note below reports from r.
    if (left >= facts.width || top >= facts.height) {
      plan.refusal = "the crop " + options.cropText + " lies outside the image" + image;
      return plan;
    }
    // The sums are widened to 64 bits so that a large width or height cannot overflow int32.
    if (std::int64_t(left) + width > facts.width || std::int64_t(top) + height > facts.height) {
      plan.notes.push_back("the crop " + options.cropText + " reaches past the image's edge" + image + ": cut to " +
                           std::to_string(r.cropLeft) + "," + std::to_string(r.cropTop) + "," +
                           std::to_string(r.cropRight - r.cropLeft) + "," + std::to_string(r.cropBottom - r.cropTop));
    }
  }
  // The plug-in applies a replayed request, and its clamp, only when the request holds a value.
  if (r.capped && !options.descriptor.empty()) {
    plan.notes.push_back(Size(r.requestedWidth, r.requestedHeight) + " pixels is more than the " +
                         std::to_string(format::kLargestReplayedSide) + " pixels a side an open gives: brought down to " +
                         Size(r.outputWidth, r.outputHeight) + ", both sides by the same factor");
  }
  if (facts.incomplete) {
    std::string note = name + " is incomplete: it ends after " + Grouped(facts.fileBytes) + " bytes";
    // The declared size and its share are given only when the file declares more than it holds.
    if (facts.declaredBytes > facts.fileBytes)
      note += " of the " + Grouped(facts.declaredBytes) + " it declares (" + ShareText(facts.fileBytes, facts.declaredBytes) + ")";
    if (facts.kind == SourceFacts::Kind::kFif && facts.levelsPresent > 0) {
      // Level l codes blocks of 16 >> l pixels: the finest level present is what the picture shows.
      const std::uint32_t block = 16u >> (facts.levelsPresent - 1);
      note += "; the picture is made from the first " + std::to_string(facts.levelsPresent) + " of its " +
              std::to_string(facts.levels) + " levels (detail down to blocks of " + std::to_string(block) + " x " +
              std::to_string(block) + " pixels), less sharp than the whole file would give";
    } else {
      note += "; the picture is made from those bytes, less sharp than the whole file would give";
    }
    plan.notes.push_back(note);
  }
  return plan;
}

}  // namespace ov::host
