/*
 * Runs one continuous-tone tile through conversion into the working planes, optional smoothed
 * padding, the forward wavelet transform, zerotree coding and the write, one stage per Step call.
 * Allocate picks the working depth and the converter pairs from the format, then sizes the wavelet
 * and the coder to the padded first tile and sets their stop planes and truncation. For Cmyk8
 * tiles, AdjustInkLayers reshapes the pass sizes of the first three planes after coding, before
 * WriteTile stores them.
 */
#include "codec/engine/encoder/TonePlaneEncoder.h"

#include <initializer_list>

#include "codec/engine/encoder/SinglePrecision.h"
#include "codec/format/VxlLayout.h"
#include "pixels/ConverterRegistry.h"
#include "pixels/PixelFormat.h"
#include "scaling/BorderFill.h"

namespace ov {
namespace {

// Working-plane format and the two converters into it, by the image's format.
struct ToneFormats {
  std::int16_t depth;
  std::int32_t colourFrom, colourTo;
  std::int32_t extraFrom, extraTo;
};

// Formats not listed here, such as the indexed ones, YuvK16 and Cmyk9, make Allocate fail with 1.
bool FormatsFor(std::int32_t format, ToneFormats* out) {
  switch (format) {
    case Samples8:
    case Chroma8:
    case Signed9: *out = {-9, format, Signed9, format, Signed9}; return true;
    case Samples12:
    case Gray12: *out = {12, format, Samples12, Samples12, Samples12}; return true;
    case Samples16:
    case Gray16: *out = {16, format, Samples16, Samples16, Samples16}; return true;
    case Gray8:
    case Cmyk8:
    case Lab8: *out = {-9, format, Signed9, Samples8, Signed9}; return true;
    case Yuv8:
    case Rgb555:
    case Rgb555Dithered:
    case Rgb8: *out = {-9, format, Yuv16, Samples8, Signed9}; return true;
    case Yuv16: *out = {-9, Yuv16, Yuv16, Signed9, Signed9}; return true;
    default: return false;
  }
}

// Factors of the five boundary moves of the cyan, magenta and yellow planes.
constexpr float kInkFactors[3][5] = {
    {0.0f, -0.25f, 0.15f, 0.0f, 0.8f},
    {0.5f, -0.35f, 0.15f, 0.0f, 0.8f},
    {0.5f, -0.35f, 0.15f, 0.0f, 0.8f},
};

}  // namespace

void AdjustInkLayers(std::uint16_t plane, std::uint32_t passCount, std::uint32_t* bytes) {
  if (plane >= 3) return;
  // Boundary j lies between layers passCount - 2 - j and passCount - 1 - j, so at most five
  // boundaries move and i - 1 stays in range. Example, plane 0 with bytes {100, 200, 400}:
  // boundary 0 has factor 0, and boundary 1 moves 0.25 x 200 = 50 from layer 1 to layer 0, giving
  // {150, 150, 400} with the same sum.
  for (std::uint32_t j = 0; j < 5 && j + 1 < passCount; ++j) {
    const std::uint32_t i = passCount - 1 - j;
    const float f = kInkFactors[plane][j];
    if (f > 0.0f) {
      // Every factor has a size below 1 and the cast drops the fraction, so d never exceeds the
      // bytes it is taken from.
      const auto d = static_cast<std::uint32_t>(SingleMultiplyAdd(f, static_cast<float>(bytes[i - 1]), 0.0f));
      bytes[i - 1] -= d;
      bytes[i] += d;
    } else if (f < 0.0f) {
      const auto d = static_cast<std::uint32_t>(SingleMultiplyAdd(-f, static_cast<float>(bytes[i]), 0.0f));
      bytes[i] -= d;
      bytes[i - 1] += d;
    }
  }
}

TonePlaneEncoder::TonePlaneEncoder(VxlWriterFacade* facade) : PlaneEncoder(facade, kWrite, kDone) {}

TonePlaneEncoder::~TonePlaneEncoder() { ReleaseConverters(); }

int TonePlaneEncoder::StateClass() const {
  if (tileState == kWaitPixels) return kEncoderWantsPixels;
  return tileState == kDone ? kEncoderTileDone : kEncoderWorking;
}

void TonePlaneEncoder::ReleaseConverters() {
  DisposeOperation(colourConverter);
  DisposeOperation(extraConverter);
  DisposeOperation(wideExtraConverter);
  colourConverter = extraConverter = wideExtraConverter = nullptr;
}

void TonePlaneEncoder::Free() {
  PlaneEncoder::Free();
  ReleaseConverters();
  coder.Free();
  line.Free();
}

int TonePlaneEncoder::Allocate() {
  ToneFormats formats;
  if (!FormatsFor(format, &formats)) return 1;
  if (int status = AllocateWorkStore(formats.depth)) return status;
  // Converters from an earlier Allocate are disposed of before new ones replace them.
  ReleaseConverters();
  colourConverter = GetConverter(formats.colourFrom, formats.colourTo);
  extraConverter = GetConverter(formats.extraFrom, formats.extraTo);
  wideExtraConverter = GetConverter(Signed9, Signed9);
  // A pair without a converter would leave the planes unwritten.
  for (PixelConverter* c : {colourConverter, extraConverter, wideExtraConverter})
    if (c == nullptr || c == NullConverter::Shared()) return 1;
  border = GetBorderFill(BorderExtendSmoothed);

  const Rect first = grid.FirstTileSize();
  const std::uint32_t pw = (static_cast<std::uint32_t>(first.Width()) + 7u) & ~7u;
  const std::uint32_t ph = (static_cast<std::uint32_t>(first.Height()) + 7u) & ~7u;
  // This is the same padding as the working store: a 100 x 37 first tile gives a 104 x 40
  // transform and coder.
  const std::uint32_t w = pw < 8 ? 8 : pw, h = ph < 8 ? 8 : ph;
  if (int status = wavelet.Allocate(w, h)) return status;
  std::uint32_t stops[kMaxChannels];
  // Every plane stops at bit plane 3, except the fourth plane of Cmyk8 images, which stops at 2.
  for (std::uint32_t& s : stops) s = 3;
  if (format == Cmyk8) stops[3] = 2;  // black keeps one bit plane more
  coder.SetSize(w, h);
  coder.SetStopPlanes(planeCount, stops);
  coder.truncate = lossy ? 1 : 0;
  return coder.Allocate();
}

int TonePlaneEncoder::Convert() {
  if (HasColour()) {
    if (int status = colourConverter->RunFitted(colour, WorkColour())) return status;
  }
  if (HasExtras()) {
    PixelConverter* converter = extraConverter;
    // Extra samples that arrive two bytes wide, while the extra converter reads one-byte samples,
    // go through the Signed9-to-Signed9 converter instead.
    if (extra.SampleSize() == 2 && GetPixelFormatLayout(extraConverter->srcFormat).sampleBytes == 1)
      converter = wideExtraConverter;
    if (int status = converter->RunFitted(extra, WorkExtras())) return status;
  }
  return 0;
}

int TonePlaneEncoder::Code() {
  if (int status = NewPlaneStreams()) return status;
  if (int status = coder.Encode(workRegion, streams)) return status;
  TakePassTables(coder);
  // Only the pass tables are reshaped; the coded streams stay as the coder wrote them.
  if (format == Cmyk8)
    for (std::uint16_t p = 0; p < 3; ++p) AdjustInkLayers(p, passCounts[p], passBytes[p]);
  return 0;
}

int TonePlaneEncoder::Step() {
  switch (tileState) {
    case kConvert:
      if (int status = Convert()) return status;
      tileState = padding ? kPad : kTransform;
      return 0;
    case kPad:
      if (int status = border->Fill(tileRect.Width(), tileRect.Height(), workRegion)) return status;
      tileState = kTransform;
      return 0;
    case kTransform:
      // The transform reports no status, so this stage always advances.
      wavelet.ForwardAuto(workRegion);
      tileState = kCode;
      return 0;
    case kCode:
      if (int status = Code()) return status;
      tileState = kWrite;
      return 0;
    case kWrite:
      if (int status = WriteTile(MethodZerotree)) return status;
      tileState = kDone;
      return 0;
    default:
      return 0;
  }
}

}  // namespace ov
