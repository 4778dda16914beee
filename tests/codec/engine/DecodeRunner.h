// Test fixture: runs whole decodes through the VXLG interface into caller buffers laid out
// by every pixel layout, organisation and row order, surrounded by guard bytes, and reads
// the delivered window back as plain channel samples. The reading follows the layout
// table of the interface, written out here on its own so that the tests do not trust the
// engine's parsing of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/engine/ParameterBlocks.h"
#include "pixels/Rect.h"
#include "tests/codec/engine/DecoderHarness.h"

namespace ov::testing {

// One pixel layout as a caller sees it.
struct CallerLayout {
  std::uint16_t colourChannels;
  std::uint16_t samplesPerPixel;
  std::uint16_t colour[4];  // sample position of each colour channel
  std::int16_t alphaAt;     // -1 none
  std::uint16_t colourBytes;
  std::uint16_t extraBytes;
};
const CallerLayout& LayoutOf(std::uint32_t layout);

// What to decode.
struct Request {
  std::int32_t image = 0;
  std::int32_t outputWidth = 0, outputHeight = 0;
  Rect window;  // empty: everything
  std::uint32_t layout = 0;
  std::uint32_t organisation = 2;
  bool bottomUp = false;
  std::vector<std::int32_t> extras;
  std::int32_t partial = 1;
  std::int32_t scaleCode = 0;
  bool bands = false;
  std::int32_t stepMode = 2;
  // Indexed outputs: colours R | G << 8 | B << 16 and flag bytes (2 free, 0 unused,
  // others fixed); empty flags: all fixed.
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> paletteFlags;
  std::int32_t paletteLayout = 2;

  std::uint32_t PixelFormat() const { return layout | (bottomUp ? 0x200u : 0x100u) | organisation << 12; }
};

// The delivered window: per channel (colour in model order, then the requested extras)
// width x height samples, row after row.
struct Picture {
  std::int32_t width = 0, height = 0;
  std::vector<std::vector<std::int32_t>> channels;
  std::int32_t At(std::size_t channel, std::int32_t x, std::int32_t y) const {
    return channels[channel][static_cast<std::size_t>(y) * width + x];
  }
};

struct DecodeOutcome {
  std::int32_t startResult = 0;
  std::int32_t stepResult = 0;        // the first failing step, or 0
  VXLGDecodeParams started{};
  Picture picture;
  std::vector<Rect> bands;            // in window coordinates, in the order delivered
  std::vector<std::int32_t> percents;  // of every step call
  std::vector<std::uint32_t> palette;  // the caller's palette after the decode
  Rect finalDelivered;                // what the finishing step reported
  bool guardsIntact = true;
  std::string failure;                // why guardsIntact is false
  std::int32_t stepCalls = 0;
  std::int32_t retries = 0;           // failed steps called again
};

// Decodes with a fresh call sequence on an open decoder (the file information read).
// hook, when set, runs before every step call with the step count so far; a non-zero
// answer aborts the decode with that result. retry, when set, is asked about a failing
// step's result: true calls the step again (counted in retries), false ends the decode.
DecodeOutcome RunDecode(Decoder& decoder, const Request& request,
                        const std::function<std::int32_t(std::int32_t)>& hook = nullptr,
                        const std::function<bool(std::int32_t)>& retry = nullptr);
// The bytes of a file written now (Written caches by address: for files that live on).
VxlBytes WriteBytes(const TestFile& file);
// Opens a decoder on the bytes and decodes.
DecodeOutcome DecodeBytes(const VxlBytes& bytes, const Request& request);

// The stored image's channels in the caller's terms, with the requested extras.
Picture SourcePicture(const TestImage& image, const std::vector<std::int32_t>& extras, const Rect& window);

// Fails the test at the first sample that differs (what names the case).
void ExpectSamePicture(const Picture& got, const Picture& want, const std::string& what);

// One 8-bit plane of w x h samples, sample(x, y), resampled to outW x outH by the pixel
// library's resampler of the method (what the engine's reductions run): its samples, row by
// row.
std::vector<std::int32_t> ResampledPlane(std::uint32_t method, std::int32_t w, std::int32_t h,
                                         const std::function<std::int32_t(std::int32_t x, std::int32_t y)>& sample,
                                         std::int32_t outW, std::int32_t outH);

}  // namespace ov::testing
