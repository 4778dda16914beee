/*
 * Decodes the continuous-tone planes of an image tile by tile. SetImage chooses the internal
 * sample formats and whether colour and extra planes pass through an 8-bit conversion.
 * WorkingBytes estimates the memory that Allocate then takes: coefficient and converted stores,
 * the coder, the wavelet and the converters. BeginTile prepares one plane of one tile, and each
 * Step call runs one stage: read the plane, zerotree-decode it, inverse-transform and clamp it,
 * and optionally convert it. PlaneRegion and GroupRegion then expose the result, so the calls go
 * SetImage, Allocate, then BeginTile followed by Steps for each plane.
 */
#include <algorithm>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/decode/PlaneDecoder.h"
#include "codec/format/VxlLayout.h"
#include "pixels/PixelFormat.h"
#include "pixels/PixelOperation.h"

namespace ov {
namespace {

bool IsGrayOutput(std::int32_t format) { return format == Gray8 || format == Gray12 || format == Gray16; }

// The 8-bit form a decoded format is scaled and converted in.
std::int32_t EightBitForm(std::int32_t internal) { return internal == Yuv16 ? Yuv8 : Samples8; }

// Saturates every sample of the region's channel 0 (16-bit samples) to lo..hi.
void ClampSamples(const PixelRegion& region, std::int32_t lo, std::int32_t hi) {
  // Nothing is clamped when channel 0 has no samples or the samples are not 2 bytes wide, so 8-bit
  // regions pass through untouched.
  std::uint8_t* origin = region.ChannelOrigin(0);
  if (origin == nullptr || region.SampleSize() != 2) return;
  const std::int32_t w = region.Width(), h = region.Height();
  for (std::int32_t y = 0; y < h; ++y) {
    // y is widened before it is multiplied by the stride, so the row offset cannot overflow a
    // 32-bit int on large regions.
    auto* row = reinterpret_cast<std::int16_t*>(origin + static_cast<std::ptrdiff_t>(y) * region.rowStride);
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t v = row[x];
      // With lo = -255 and hi = 255, a sample of 300 becomes 255, -400 becomes -255, and 12 stays
      // 12.
      row[x] = static_cast<std::int16_t>(v < lo ? lo : v > hi ? hi : v);
    }
  }
}

// Nulling the pointer lets ReleaseWork run any number of times without disposing a converter
// twice.
void Dispose(PixelConverter*& converter) {
  DisposeOperation(converter);
  converter = nullptr;
}

}  // namespace

TonePlaneDecoder::TonePlaneDecoder(VxlFileFacade* facade) : PlaneDecoder(facade) {}

TonePlaneDecoder::~TonePlaneDecoder() { ReleaseWork(); }

// Frees every work buffer and converter and nulls the pointers. Allocate calls this before it
// starts and again after any failure, so no half-built state is left.
void TonePlaneDecoder::ReleaseWork() {
  delete coefficients;
  delete convertedColour;
  delete convertedExtras;
  coefficients = convertedColour = convertedExtras = nullptr;
  for (PixelConverter*& c : colourConverters) Dispose(c);
  Dispose(extraConverter);
  coder.Free();
  line.Free();
  stream.Free();
}

int TonePlaneDecoder::SetImage(std::int32_t index, const ImageInfoRecord& info) {
  // A failure of the base class is returned before any format is chosen.
  if (int status = PlaneDecoder::SetImage(index, info)) return status;
  // The depth follows the format: 12 goes with Samples12, and -9 goes with the signed 9-bit
  // formats.
  switch (model) {
    case ModelGrayDeep:
      internalFormat = internalExtraFormat = Samples12;
      internalDepth = 12;
      break;
    case ModelRgb:
      internalFormat = Yuv16;
      internalExtraFormat = Signed9;
      internalDepth = -9;
      break;
    case ModelExtrasOnly:
    case ModelGray8:
    case ModelCmyk:
    case ModelLab:
      internalFormat = internalExtraFormat = Signed9;
      internalDepth = -9;
      break;
    default:
      return kStatusTileMethod;  // palette indices are not continuous tone
  }
  // Outputs of extra channels only decode no colour; a gray output of an RGB image only
  // the luma plane.
  if (outputFormat >= Samples8 && outputFormat <= Samples16) {
    // Outputs in the range Samples8 to Samples16 hold only extra channels, so no colour plane is
    // decoded.
    colourPlanesToDecode = 0;
  } else if (IsGrayOutput(outputFormat) && model == ModelRgb) {
    colourPlanesToDecode = 1;
    // A single luma plane is not decoded as Yuv16, so later steps do not apply the chroma range or
    // use the three YUV converters.
    internalFormat = Signed9;
  } else {
    colourPlanesToDecode = storedColourPlanes;
  }
  // For example, three colour planes and one extra give four planes to decode.
  planesToDecode = static_cast<std::uint16_t>(colourPlanesToDecode + info.format.extraCount);

  // 12-bit samples keep their depth at every size; the 8-bit scale is scaled in 8 bits.
  // Samples12 is handed on as Gray12, the same samples under the name the converters serve.
  const bool deep = internalFormat == Samples12;
  workingFormat = deep ? Gray12 : internalFormat;
  extraFormat = internalExtraFormat;
  depth = extraDepth = internalDepth;
  convertColour = convertExtras = false;
  // Any scaled decode of an 8-bit-family format converts both colour and extras through their
  // 8-bit forms.
  if (scaleMode != 0 && !deep) {
    workingFormat = EightBitForm(internalFormat);
    extraFormat = Samples8;
    depth = extraDepth = 8;
    convertColour = convertExtras = true;
  }
  // A pair without a converter at full precision goes through the 8-bit form.
  if (colourPlanesToDecode > 0 && !convertColour && !HasEngineConverter(workingFormat, outputFormat)) {
    workingFormat = EightBitForm(internalFormat);
    depth = 8;
    convertColour = true;
  }
  // Extras are checked against their own target in the same way, independently of the colour
  // decision.
  if (info.format.extraCount > 0 && !convertExtras && !HasEngineConverter(extraFormat, extraTargetFormat)) {
    extraFormat = Samples8;
    extraDepth = 8;
    convertExtras = true;
  }
  return kStatusOk;
}

int TonePlaneDecoder::WorkingBytes(std::uint64_t* bytes) {
  std::uint64_t area = 0, stream = 0;
  if (int status = AreaAndStreamBytes(&area, &stream)) return status;
  // As Allocate makes them: the coefficient store and the converted stores over the area,
  // the coder's two words a coefficient and the transform's lines over the padded tile.
  const std::uint64_t channels = scaleMode == 0 ? std::max<std::uint16_t>(colourPlanesToDecode, 1) : 1;
  std::uint64_t perPixel = channels * BytesPerSampleForDepth(internalDepth);
  if (convertColour && colourPlanesToDecode > 0) perPixel += channels * BytesPerSampleForDepth(depth);
  if (convertExtras && planesToDecode > colourPlanesToDecode) perPixel += BytesPerSampleForDepth(extraDepth);
  const std::uint64_t tile = std::uint64_t{tileWidth} * tileHeight;
  *bytes = area * perPixel + tile * (sizeof(Coefficient) + sizeof(std::uint32_t)) +
           4 * std::uint64_t{std::max(tileWidth, tileHeight)} + stream;
  return kStatusOk;
}

int TonePlaneDecoder::Allocate() {
  ReleaseWork();
  std::int32_t count = 0;
  // The stream's status is kept rather than returned, and makeStore skips its work once status is
  // not OK, so an earlier failure flows through to the final ReleaseWork.
  int status = AllocateStream(&count);

  const std::uint16_t colourChannels = scaleMode == 0 ? std::max<std::uint16_t>(colourPlanesToDecode, 1) : 1;
  auto makeStore = [&](std::uint16_t channels, std::int16_t bits, PlanarStore** out) {
    if (status != kStatusOk) return;
    *out = new (std::nothrow) PlanarStore(channels, bits, count);
    status = *out == nullptr ? kStatusNoMemory : (*out)->Allocate();
  };
  // The coefficient store is always made; the converted stores exist only when their conversion is
  // on and there are planes of that kind.
  makeStore(colourChannels, internalDepth, &coefficients);
  if (convertColour && colourPlanesToDecode > 0) makeStore(colourChannels, depth, &convertedColour);
  if (convertExtras && planesToDecode > colourPlanesToDecode) makeStore(1, extraDepth, &convertedExtras);
  if (status == kStatusOk) {
    coder.SetSize(tileWidth, tileHeight);
    status = coder.Allocate();
  }
  if (status == kStatusOk) status = wavelet.Allocate(tileWidth, tileHeight);

  if (status == kStatusOk && convertColour && colourPlanesToDecode > 0) {
    if (internalFormat == Yuv16) {
      // Yuv16 gets one converter per plane: Y goes to Samples8, and U and V go to Chroma8.
      colourConverters[0] = GetEngineConverter(Signed9, Samples8);
      colourConverters[1] = GetEngineConverter(Signed9, Chroma8);
      colourConverters[2] = GetEngineConverter(Signed9, Chroma8);
      if (!colourConverters[0] || !colourConverters[1] || !colourConverters[2]) status = kStatusNoMemory;
    } else {
      // One channel at a time: the 8-bit form of a one-plane format is Samples8.
      colourConverters[0] = GetEngineConverter(internalFormat, Samples8);
      if (!colourConverters[0]) status = kStatusNoMemory;
    }
  }
  if (status == kStatusOk && convertExtras && planesToDecode > colourPlanesToDecode) {
    extraConverter = GetEngineConverter(internalExtraFormat, extraFormat);
    if (!extraConverter) status = kStatusNoMemory;
  }
  if (status != kStatusOk) ReleaseWork();
  return status;
}

int TonePlaneDecoder::BeginTile(std::uint32_t t, std::uint16_t plane) {
  if (plane >= planesToDecode || coefficients == nullptr) return kStatusRendererNotReady;
  // This is computed before currentPlane is replaced below, so it compares against the previous
  // request.
  const bool sameAsDone = t == currentTile && plane == currentPlane && Finished();
  bool changed = false;
  if (int status = EnterTile(t, MethodZerotree, &changed)) return status;
  if (changed) {
    const std::uint16_t levels = std::min(LevelCount(static_cast<std::int32_t>(tile.paddedWidth)),
                                          LevelCount(static_cast<std::int32_t>(tile.paddedHeight)));
    tileLevels = levels;
    // The reduction is capped at the tile's level count. With 5 levels and a reductionLevel of -7,
    // decodedLevel is -5, and the inverse transform later runs 5 + (-5) = 0 levels.
    decodedLevel = static_cast<std::int16_t>(std::max<std::int32_t>(-levels, reductionLevel));
  }
  const std::uint16_t stored = StoredPlane(plane);
  if (model == ModelGrayDeep) {
    sampleMin = 0;
    sampleMax = 4095;
  } else if (internalFormat == Yuv16 && (stored == 1 || stored == 2)) {
    sampleMin = -255;  // the colour differences of the reversible transform
    sampleMax = 255;
  } else {
    sampleMin = 0;
    sampleMax = 255;
  }
  // The black plane of CMYK keeps one more bit plane.
  stopPlane = model == ModelCmyk && stored == 3 ? 2 : 3;
  currentPlane = plane;
  // When the same plane of the same tile is already finished and the tile did not change, Step
  // starts at state 4 and does nothing, reusing the earlier result.
  stepState = sameAsDone && !changed ? 4 : 0;
  return kStatusOk;
}

PixelStore* TonePlaneDecoder::ResultStore(std::uint16_t plane) const {
  // A converted plane lives in the converted store; otherwise the decoded coefficients themselves
  // are the result.
  if (IsColourPlane(plane)) return convertColour ? convertedColour : coefficients;
  return convertExtras ? convertedExtras : coefficients;
}

std::uint16_t TonePlaneDecoder::ResultChannel(std::uint16_t plane) const {
  // Unscaled colour plane p sits in channel p of a multi-channel store. Every other plane uses
  // channel 0 of its store, so each such plane replaces the one before it.
  return scaleMode == 0 && IsColourPlane(plane) ? plane : 0;
}

int TonePlaneDecoder::Step() {
  const std::uint16_t channel = scaleMode == 0 && IsColourPlane(currentPlane) ? currentPlane : 0;
  // Rect takes (top, left, bottom, right), so this is the padded tile shifted in by the margin on
  // both axes.
  PixelRegion coded = AreaRegion(coefficients).SubRegionChannels(
      Rect(margin, margin, margin + static_cast<std::int32_t>(tile.paddedHeight),
           margin + static_cast<std::int32_t>(tile.paddedWidth)),
      1, &channel);
  switch (stepState) {
    case 0:
      if (int status = ReadPlane(StoredPlane(currentPlane))) return status;
      stepState = 1;
      return kStatusOk;
    case 1: {
      coder.SetStopPlanes(1, &stopPlane);
      ByteStream* streams[1] = {&stream};
      if (int status = coder.Decode(streams, coded)) return status;
      stepState = 2;
      return kStatusOk;
    }
    case 2: {
      // Narrowing to DecodedRect before the inverse means that, at a reduced level, only the part
      // the remaining levels produce is transformed and clamped.
      coded.rect = DecodedRect();
      // For example, 5 tile levels with a decodedLevel of -2 run 3 inverse levels.
      wavelet.Inverse(static_cast<std::uint16_t>(tileLevels + decodedLevel), coded);
      // Overshoot of a partly decoded or truncated plane saturates at the plane's range.
      ClampSamples(coded, sampleMin, sampleMax);
      const bool convert = IsColourPlane(currentPlane) ? convertColour : convertExtras;
      stepState = convert ? 3 : 4;
      return kStatusOk;
    }
    case 3: {
      coded.rect = DecodedRect();
      PixelConverter* converter = extraConverter;
      // Y, U and V each have their own; every plane of another model shares the first.
      if (IsColourPlane(currentPlane))
        converter = colourConverters[internalFormat == Yuv16 && currentPlane < 3 ? currentPlane : 0];
      const std::uint16_t target = ResultChannel(currentPlane);
      const PixelRegion converted =
          AreaRegion(ResultStore(currentPlane)).SubRegionChannels(DecodedRect(), 1, &target);
      // The converter is checked only after the target region is built; a missing converter
      // reports no memory.
      if (converter == nullptr) return kStatusNoMemory;
      if (int status = converter->Run(coded, converted)) return status;
      stepState = 4;
      return kStatusOk;
    }
    // State 4 and any later state mean the plane is done, so further Steps are no-ops.
    default:
      return kStatusOk;
  }
}

PixelRegion TonePlaneDecoder::PlaneRegion() const {
  PixelStore* store = ResultStore(currentPlane);
  // Before Allocate, or after a failed one, this gives an empty region.
  if (store == nullptr) return PixelRegion();
  const std::uint16_t channel = ResultChannel(currentPlane);
  return AreaRegion(store).SubRegionChannels(ContentRect(), 1, &channel);
}

PixelRegion TonePlaneDecoder::GroupRegion() const {
  PixelStore* store = convertColour ? convertedColour : coefficients;
  if (store == nullptr) return PixelRegion();
  // The count is capped by the store's channels; a scaled decode has a one-channel store, so at
  // most one channel is shown.
  const std::uint16_t n = std::min<std::uint16_t>(colourPlanesToDecode, store->channelCount);
  return AreaRegion(store).SubRegionChannels(ContentRect(), n, IdentityChannelList);
}

}  // namespace ov
