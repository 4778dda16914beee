/*
 * Drives one decode context from a stream's header to output pixels. Attach or FeedHeader stores
 * the header; DecodeRect checks the rectangle and its memory, decodes the whole coded picture once
 * into picture_, then renders the rectangle band by band through a FifOutputScaler as RGB, padded
 * RGB or palette indices. An indexed layout first chooses its free palette entries from the whole
 * output image and reuses them at the same output size. GetPlanes copies the decoded planes out
 * without scaling. EndWork drops the decode, the attached bytes and the chosen state but keeps the
 * settings.
 */
#include "platform/fxdec32/FifDecoder.h"

#include <algorithm>
#include <cstring>

#include "pixels/InterleavedStore.h"
#include "pixels/Palette.h"
#include "pixels/PaletteBuilder.h"
#include "pixels/ConverterRegistry.h"
#include "pixels/PixelFormat.h"
#include "platform/fxdec32/FifReconstruction.h"
#include "platform/fxdec32/FifSectionReader.h"
#include "platform/fxdec32/FifWorkingSet.h"

namespace ov::fxdec {
namespace {

constexpr std::int32_t kLargestSide = 65535;  // an output side the 16-bit fields of the callers hold
// Flag of a palette entry the decoder fills in; the only other flag SetPalette accepts is 1, which
// keeps the caller's colour.
constexpr std::uint8_t kPaletteFree = 2;

// Follows the order of Layout: kRgb takes 3 bytes, kPadRgb 4 and kIndexed 1.
std::int32_t BytesPerPixel(int layout) { return layout == 0 ? 3 : layout == 1 ? 4 : 1; }

}  // namespace

FxdStatus CheckCoarsestLevel(const FifStreamHeader& h, std::size_t size) {
  if (LevelsPresent(h, size) == 0) return kFxdIncomplete;
  // Every region must show the bits of its coarsest level before the picture is sized.
  for (std::uint32_t i = 0; i < h.RegionCount(); ++i) {
    const RegionRect& rect = h.regions[i];
    // Bits held by the region's level-0 group. A 64 x 32 region with 3 channels needs 4 * 2 * 3 *
    // 3 = 72 bits, so at least 9 bytes; a region under 16 pixels on a side needs none.
    const std::uint64_t bits = std::uint64_t{h.GroupEnd(0, i) - h.GroupStart(0, i)} * 8;
    if (std::uint64_t{rect.width / 16} * (rect.height / 16) * h.channels * 3 > bits) return kFxdDamaged;
  }
  return kFxdOk;
}

FxdStatus DecodePicture(const FifStreamHeader& h, const std::uint8_t* data, std::size_t size,
                        const DecodeProgress& progress, DecodedPicture* picture) {
  const std::uint32_t levels = LevelsPresent(h, size);
  LevelEntries entries;
  // Level entries are read before the coarsest level is checked; either failing returns before
  // picture is touched.
  if (const FxdStatus status = ReadLevelEntries(h, data, levels, &entries)) return status;
  if (const FxdStatus status = CheckCoarsestLevel(h, size)) return status;
  picture->width = h.paddedWidth;
  picture->height = h.paddedHeight;
  picture->channels = h.channels;
  picture->levels = levels;
  // Planes take the padded size and start zeroed, so any area no region covers stays 0.
  for (std::uint32_t c = 0; c < h.channels; ++c)
    picture->planes[c].assign(std::size_t{h.paddedWidth} * h.paddedHeight, 0);
  for (std::uint32_t i = 0; i < h.RegionCount(); ++i) {
    RegionCodes codes;
    if (const FxdStatus status = ReadRegionCodes(h, data, entries, i, levels, &codes)) return status;
    std::vector<std::uint8_t> planes[3];
    if (const FxdStatus status = ReconstructRegion(h, entries, codes, planes)) return status;
    const RegionRect& rect = codes.rect;
    for (std::uint32_t c = 0; c < h.channels; ++c)
      for (std::uint32_t y = 0; y < rect.height; ++y)
        std::memcpy(picture->planes[c].data() + std::size_t(rect.y + y) * h.paddedWidth + rect.x,
                    planes[c].data() + std::size_t{y} * rect.width, rect.width);
    // Progress is the share of regions done: with 4 regions the callback sees 25, 50, 75, 100, and
    // a true answer leaves the picture partly filled.
    if (progress.cancel &&
        progress.cancel(progress.user, static_cast<std::int32_t>((i + 1) * 100 / h.RegionCount())))
      return kFxdCancelled;
  }
  return kFxdOk;
}

FxdStatus FifDecoder::FeedHeader(const std::uint8_t* data, std::size_t size, std::int32_t* state) {
  FifStreamHeader header;
  const FxdStatus status = ParseFifHeader(data, size, &header);
  // An incomplete header is not an error: the state asks for more bytes and nothing is stored
  // until it parses.
  if (status == kFxdIncomplete) {
    *state = kFxdHeaderNeedsBytes;
    return kFxdOk;
  }
  if (status != kFxdOk) return status;
  if (header.HoldsOneRegionOfMany()) return kFxdDamaged;
  header_ = std::move(header);
  headerKnown_ = true;
  *state = kFxdHeaderComplete;
  return kFxdOk;
}

FxdStatus FifDecoder::Attach(const std::uint8_t* data, std::size_t size) {
  // Clears any earlier decode and chosen palette first, so nothing decoded earlier is rendered
  // with this header.
  EndWork();
  FifStreamHeader header;
  if (const FxdStatus status = ParseFifHeader(data, size, &header)) return status;
  header_ = std::move(header);
  headerKnown_ = true;
  data_ = data;
  size_ = size;
  return kFxdOk;
}

void FifDecoder::EndWork() {
  data_ = nullptr;
  size_ = 0;
  decoded_ = false;
  picture_ = DecodedPicture();
  // palette_ keeps its colours, but the free entries are chosen again for the next picture.
  paletteChosen_ = false;
}

FxdStatus FifDecoder::PictureHeader() const {
  if (!headerKnown_) return kFxdNoStream;
  return header_.HoldsOneRegionOfMany() ? kFxdDamaged : kFxdOk;
}

FxdStatus FifDecoder::ImageInfo(std::int32_t* width, std::int32_t* height) const {
  // Reports 0 x 0 when the header stores no size; NaturalSize gives the shown size.
  if (const FxdStatus status = PictureHeader()) return status;
  *width = header_.StoresSize() ? static_cast<std::int32_t>(header_.width) : 0;
  *height = header_.StoresSize() ? static_cast<std::int32_t>(header_.height) : 0;
  return kFxdOk;
}

FxdStatus FifDecoder::NaturalSize(std::int32_t* width, std::int32_t* height) const {
  if (const FxdStatus status = PictureHeader()) return status;
  *width = static_cast<std::int32_t>(header_.NaturalWidth());
  *height = static_cast<std::int32_t>(header_.NaturalHeight());
  return kFxdOk;
}

FxdStatus FifDecoder::OutputSize(std::int32_t* width, std::int32_t* height) const {
  // outputWidth_ stays 0 until SetOutputSize succeeds, so 0 means the natural size.
  if (outputWidth_ > 0) {
    *width = outputWidth_;
    *height = outputHeight_;
    return kFxdOk;
  }
  return NaturalSize(width, height);
}

FxdStatus FifDecoder::SetOutputSize(std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) return kFxdBadArgument;
  outputWidth_ = width;
  outputHeight_ = height;
  return kFxdOk;
}

FxdStatus FifDecoder::SetPixelLayout(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e) {
  // Only these three exact argument sets are accepted; any other leaves layout_ unchanged and
  // answers kFxdUnsupported.
  if (a == 1 && b == 2 && c == 3 && d == 4 && e == 0)
    layout_ = Layout::kRgb;
  else if (a == 5 && b == 1 && c == 2 && d == 3 && e == 0)
    layout_ = Layout::kPadRgb;
  else if (a == 10 && b == 4 && c == 4 && d == 4 && e == 0)
    layout_ = Layout::kIndexed;
  else
    return kFxdUnsupported;
  return kFxdOk;
}

FxdStatus FifDecoder::SetChannelOrder(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  const std::int32_t order[4] = {a, b, c, d};
  // The values must be a permutation of 1..4: seen is indexed by value, so {2, 1, 4, 3} passes and
  // {1, 1, 3, 4} fails at its second value, leaving channelOrder_ unchanged.
  bool seen[5] = {};
  for (std::int32_t v : order) {
    if (v < 1 || v > 4 || seen[v]) return kFxdBadArgument;
    seen[v] = true;
  }
  std::memcpy(channelOrder_, order, sizeof order);
  return kFxdOk;
}

FxdStatus FifDecoder::SetPalette(const std::uint8_t* rgb, const std::uint8_t* flags, std::int32_t count) {
  if (!rgb || !flags || count < 1 || count > 256) return kFxdBadArgument;
  for (std::int32_t i = 0; i < count; ++i)
    if (flags[i] != 1 && flags[i] != kPaletteFree) return kFxdBadArgument;
  // Entries past count become black and free, so with count 16 the decoder chooses entries 16 to
  // 255 along with any flagged free below.
  std::memset(palette_, 0, sizeof palette_);
  std::memcpy(palette_, rgb, std::size_t(count) * 3);
  std::memset(paletteFlags_, kPaletteFree, sizeof paletteFlags_);
  std::memcpy(paletteFlags_, flags, std::size_t(count));
  paletteSet_ = true;
  paletteChosen_ = false;
  return kFxdOk;
}

FxdStatus FifDecoder::GetPalette(std::uint8_t* rgb) const {
  if (!rgb) return kFxdBadArgument;
  std::memcpy(rgb, palette_, sizeof palette_);
  return kFxdOk;
}

FxdStatus FifDecoder::SetProgressProc(FxdProgressProc proc, std::int32_t) {
  progress_ = proc;
  return kFxdOk;
}

bool FifDecoder::Cancelled(std::int32_t percent) {
  // Without a procedure nothing cancels; the percentage is clamped to 1..100 first.
  return progress_ && progress_(handle_, percent < 1 ? 1 : (percent > 100 ? 100 : percent)) != 0;
}

FxdStatus FifDecoder::Decode() {
  if (decoded_) return kFxdOk;
  if (!data_) return kFxdNoStream;
  DecodeProgress progress;
  // Region progress 50 reaches the procedure as 45, leaving 90 to 100 for the output.
  progress.cancel = [](void* self, std::int32_t percent) {
    // The picture's decode is the first nine tenths of the work.
    return static_cast<FifDecoder*>(self)->Cancelled(percent * 9 / 10);
  };
  progress.user = this;
  DecodedPicture picture;
  if (const FxdStatus status = DecodePicture(header_, data_, size_, progress, &picture)) return status;
  // picture_ changes only on success, so a failed or cancelled decode leaves decoded_ false and
  // the next call starts over.
  picture_ = std::move(picture);
  decoded_ = true;
  return kFxdOk;
}

bool FifDecoder::ChoosesPalette() const {
  // Without a caller's palette every entry is chosen; with one, only when some entry is flagged
  // free.
  if (layout_ != Layout::kIndexed) return false;
  if (!paletteSet_) return true;
  for (std::uint8_t f : paletteFlags_)
    if (f == kPaletteFree) return true;
  return false;
}

FxdStatus FifDecoder::CheckMemory(std::int32_t rectWidth, std::int32_t rectHeight) const {
  if (const FxdStatus status = CheckCoarsestLevel(header_, size_)) return status;
  OutputRequest request;
  if (const FxdStatus status = OutputSize(&request.width, &request.height)) return status;
  request.rectWidth = rectWidth;
  request.rectHeight = rectHeight;
  request.indexed = layout_ == Layout::kIndexed;
  request.choosesPalette = ChoosesPalette();
  // The estimate uses the rectangle's size and whether a palette must be chosen, and is made
  // before any decode allocates.
  return DecodeBytes(header_, size_, request) > kDecodeMemoryLimit ? kFxdNoMemory : kFxdOk;
}

// The entries flagged as the decoder's to choose, from the colours of the whole output
// image, fed to the palette's tree band by band in the image's order.
FxdStatus FifDecoder::ChoosePalette(FifOutputScaler& scaler) {
  std::int32_t width = 0, height = 0;
  if (const FxdStatus status = OutputSize(&width, &height)) return status;
  // Choosing again at a new output size follows from the builder seeing different colours there.
  if (paletteChosen_ && width == chosenWidth_ && height == chosenHeight_) return kFxdOk;
  // paletteFlags_ starts zeroed, which is not kPaletteFree; without this every entry would be
  // built fixed and the builder would get no free entries.
  if (!paletteSet_) std::memset(paletteFlags_, kPaletteFree, sizeof paletteFlags_);
  if (ChoosesPalette()) {
    Palette palette;
    palette.count = 256;
    if (palette.AllocateEntries() != 0) return kFxdNoMemory;
    for (int i = 0; i < 256; ++i)
      palette.entries[i] = PaletteEntry(palette_[3 * i], palette_[3 * i + 1], palette_[3 * i + 2],
                                        paletteFlags_[i] == kPaletteFree ? EntryFree : EntryFixed);
    HeldOperation<PaletteBuilder> builder(CreatePaletteBuilder(Rgb8));
    if (!builder) return kFxdNoMemory;
    builder->SetMaxColors(static_cast<std::uint16_t>(palette.FreeEntryCount()));
    const FxdStatus added =
        scaler.RenderBands(0, 0, width, height, [&](std::int32_t, std::int32_t n, std::uint8_t* rgb) -> FxdStatus {
          InterleavedStore store(3, 8, width * n, rgb);
          return builder->AddPixels(InterleavedRegion(store, width, n, width * 3, 3)) != 0 ? kFxdNoMemory : kFxdOk;
        });
    if (added != kFxdOk) return added;
    builder->EmitPalette(&palette);
    for (int i = 0; i < 256; ++i) {
      palette_[3 * i] = static_cast<std::uint8_t>(EntryRed(palette.entries[i]));
      palette_[3 * i + 1] = static_cast<std::uint8_t>(EntryGreen(palette.entries[i]));
      palette_[3 * i + 2] = static_cast<std::uint8_t>(EntryBlue(palette.entries[i]));
    }
  }
  // Marked chosen even when nothing was free, so later rectangles at this size skip the work.
  paletteChosen_ = true;
  chosenWidth_ = width;
  chosenHeight_ = height;
  return kFxdOk;
}

FxdStatus FifDecoder::DecodeRect(void* buffer, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                 std::int32_t rowBytes) {
  if (!buffer) return kFxdBadArgument;
  if (!data_) return kFxdNoStream;
  if (const FxdStatus status = PictureHeader()) return status;
  std::int32_t outputWidth = 0, outputHeight = 0;
  if (const FxdStatus status = OutputSize(&outputWidth, &outputHeight)) return status;
  const std::int32_t bytesPerPixel = BytesPerPixel(static_cast<int>(layout_));
  // All five arguments 0 ask for the whole output in tight rows: a 100 x 50 RGB output gets
  // rowBytes 300.
  if (x == 0 && y == 0 && width == 0 && height == 0 && rowBytes == 0) {
    width = outputWidth;
    height = outputHeight;
    rowBytes = width * bytesPerPixel;
  }
  // x > outputWidth - width tests the right edge without computing x + width, which could
  // overflow; likewise for y.
  if (x < 0 || y < 0 || width < 1 || height < 1 || x > outputWidth - width || y > outputHeight - height ||
      rowBytes < width * bytesPerPixel)
    return kFxdBadArgument;
  // Memory is checked before Decode, so a rectangle over the limit is refused before the picture
  // is allocated.
  if (const FxdStatus status = CheckMemory(width, height)) return status;
  if (const FxdStatus status = Decode()) return status;
  // The output's working memory goes with the decode that needed it.
  FifOutputScaler scaler(picture_, static_cast<std::int32_t>(header_.NaturalWidth()),
                         static_cast<std::int32_t>(header_.NaturalHeight()), outputWidth, outputHeight);
  if (Cancelled(90)) return kFxdCancelled;
  if (const FxdStatus status = WriteRect(scaler, static_cast<std::uint8_t*>(buffer), x, y, width, height, rowBytes))
    return status;
  return Cancelled(100) ? kFxdCancelled : kFxdOk;
}

FxdStatus FifDecoder::WriteRect(FifOutputScaler& scaler, std::uint8_t* out, std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t height, std::int32_t rowBytes) {
  HeldOperation<PixelConverter> converter;
  Palette palette;
  if (layout_ == Layout::kIndexed) {
    // The palette comes from the whole output, so every rectangle at one output size maps to the
    // same entries.
    if (const FxdStatus status = ChoosePalette(scaler)) return status;
    palette.count = 256;
    if (palette.AllocateEntries() != 0) return kFxdNoMemory;
    for (int i = 0; i < 256; ++i)
      palette.entries[i] = PaletteEntry(palette_[3 * i], palette_[3 * i + 1], palette_[3 * i + 2]);
    converter.Reset(GetConverter(Rgb8, Indexed8));
    if (!converter || converter->SetPalettes(nullptr, &palette) != 0) return kFxdNoMemory;
  }
  const bool pad = layout_ == Layout::kPadRgb;
  auto write = [&](std::int32_t top, std::int32_t n, std::uint8_t* band) -> FxdStatus {
    std::uint8_t* to = out + std::size_t(top) * rowBytes;
    if (converter) {
      InterleavedStore from(3, 8, width * n, band);
      InterleavedStore indices(1, 8, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{rowBytes} * n, INT32_MAX)), to);
      return converter->RunFitted(InterleavedRegion(from, width, n, width * 3, 3),
                                  InterleavedRegion(indices, width, n, rowBytes, 1)) != 0
                 ? kFxdNoMemory
                 : kFxdOk;
    }
    for (std::int32_t row = 0; row < n; ++row) {
      const std::uint8_t* from = band + std::size_t(row) * width * 3;
      std::uint8_t* pixel = to + std::size_t(row) * rowBytes;
      for (std::int32_t col = 0; col < width; ++col, from += 3) {
        // The padded layout writes a zero byte before each R, G, B: a pixel (10, 20, 30) becomes
        // 0, 10, 20, 30.
        if (pad) *pixel++ = 0;
        pixel[0] = from[0], pixel[1] = from[1], pixel[2] = from[2];
        pixel += 3;
      }
    }
    return kFxdOk;
  };
  return scaler.RenderBands(x, y, width, height, write);
}

FxdStatus FifDecoder::GetPlanes(std::uint8_t* const* planes, const std::int32_t* strides) {
  if (!planes || !strides) return kFxdBadArgument;
  if (!data_) return kFxdNoStream;
  // No scaling happens here, so the limit covers only the picture plus the region bytes
  // PictureBytes reports.
  if (const FxdStatus status = CheckCoarsestLevel(header_, size_)) return status;
  std::uint64_t regionBytes = 0;
  if (PictureBytes(header_, LevelsPresent(header_, size_), &regionBytes) + regionBytes > kDecodeMemoryLimit)
    return kFxdNoMemory;
  if (const FxdStatus status = Decode()) return status;
  for (std::uint32_t c = 0; c < picture_.channels; ++c) {
    if (!planes[c]) continue;
    // Half-resolution channels are handed over as the means of their 2x2 groups.
    const bool half = header_.channelScale[c] == 4;
    const std::uint32_t width = half ? picture_.width / 2 : picture_.width;
    const std::uint32_t height = half ? picture_.height / 2 : picture_.height;
    // A stride shorter than the row rejects the call, possibly after earlier channels were already
    // written.
    if (strides[c] < static_cast<std::int32_t>(width)) return kFxdBadArgument;
    const std::uint8_t* plane = picture_.planes[c].data();
    for (std::uint32_t yy = 0; yy < height; ++yy) {
      std::uint8_t* to = planes[c] + std::size_t(yy) * strides[c];
      if (!half) {
        std::memcpy(to, plane + std::size_t(yy) * picture_.width, width);
        continue;
      }
      const std::uint8_t* upper = plane + std::size_t(2 * yy) * picture_.width;
      const std::uint8_t* lower = upper + picture_.width;
      // Each sample is the rounded mean of its 2x2 group: 10, 11, 12, 12 sum to 45, plus 2 is 47,
      // shifted right by 2 gives 11.
      for (std::uint32_t xx = 0; xx < width; ++xx)
        to[xx] = static_cast<std::uint8_t>((upper[2 * xx] + upper[2 * xx + 1] + lower[2 * xx] + lower[2 * xx + 1] + 2) >> 2);
    }
  }
  return kFxdOk;
}

}  // namespace ov::fxdec
