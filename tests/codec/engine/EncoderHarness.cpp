/*
 * Drives the encoder interface for tests. Encoder owns a handle and fills the size-stamped blocks
 * that declare the file, set options and read the finished bytes out. Layout maps the low byte of
 * a pixel format to a row of channel positions and sample widths. LayOut uses that row, the row
 * order in bits 8 to 11 and the organisation in bits 12 to 15 to copy a region of a test image
 * into pattern-filled caller buffers. EncodeImage calls these in the order the interface needs:
 * declare, options, add the image, step with fresh buffers until percent is 100, then finish.
 * StoredSamples and LargestDifference give the expected samples and the comparison used to check a
 * decoded image.
 */
#include "tests/codec/engine/EncoderHarness.h"

#include <algorithm>
#include <cstring>

#include "pixels/SampleArithmetic.h"

namespace ov::testing {

// Each table is turned into layout 0 data: a 4-byte lead, then 4 bytes per entry, with the low
// three bytes of the colour value stored low byte first and the fourth left 0. The data stays in
// colourData because the specs point into it. Both members are cleared first, so a later call
// replaces what an earlier one kept.
std::int32_t Encoder::Declare(std::uint32_t count, const std::vector<TestPalette>& palettes, bool sequence,
                              std::uint32_t sequenceValue) {
  colourData.clear();
  specs.clear();
  for (const TestPalette& palette : palettes) {
    std::vector<std::uint8_t> data(4 + 4 * palette.colours.size(), 0);
    // For entry i = 1 with colour value 0x00A0B0C0, bytes 8, 9 and 10 get C0, B0 and A0, and byte
    // 11 stays 0.
    for (std::size_t i = 0; i < palette.colours.size(); ++i)
      for (int k = 0; k < 3; ++k) data[4 + 4 * i + k] = static_cast<std::uint8_t>(palette.colours[i] >> (8 * k));
    colourData.push_back(std::move(data));
  }
  // Spec i points into colourData[i], so these vectors must not change while the encoder may still
  // read the declaration.
  for (std::size_t i = 0; i < palettes.size(); ++i) {
    VXLGPaletteSpec spec{};
    spec.count = static_cast<std::uint32_t>(palettes[i].colours.size());
    spec.layout = 0;
    spec.data = colourData[i].data();
    spec.transparent = palettes[i].transparent;
    specs.push_back(spec);
  }
  VXLGEncodeOutput output = NewEncoderBlock<VXLGEncodeOutput>();
  output.imageCount = count;
  output.paletteCount = static_cast<std::uint32_t>(specs.size());
  // An empty list passes a null array with count 0, because data() of an empty vector is not
  // required to be null.
  output.palettes = specs.empty() ? nullptr : specs.data();
  output.sequenceFlag = sequence ? 1 : 0;
  output.sequenceValue = sequenceValue;
  return VXLGSetEncoderOutput(handle, &output);
}

std::int32_t Encoder::Options(std::int32_t lossy, std::int32_t strip) {
  VXLGEncodeOptions options = NewEncoderBlock<VXLGEncodeOptions>();
  options.lossy = lossy;
  options.strip = strip;
  return VXLGSetEncoderOptions(handle, &options);
}

// The finish call reports the total size, bytes is resized to it, and the whole file is read into
// it. A failing finish returns its code and leaves bytes untouched. A total of 0 leaves bytes
// empty and skips the read.
std::int32_t Encoder::Finish(VxlBytes* bytes) {
  VXLGEncodeResult result = NewEncoderBlock<VXLGEncodeResult>();
  if (std::int32_t r = VXLGFinishEncode(handle, &result)) return r;
  bytes->assign(result.totalSize, 0);
  if (result.totalSize == 0) return kCodecOk;
  VXLGEncodedData data = NewEncoderBlock<VXLGEncodedData>();
  data.destination = bytes->data();
  return VXLGReadEncoded(handle, &data);
}

const LayoutRow& Layout(std::uint32_t layout) {
  // Rows 4 and 5 hold alpha at position 3, and rows 8 and 9 hold it at 0 with colour at 1 to 3.
  // Rows 2, 3, 6 and 7 have a fourth sample that is only padding. Rows 10 and 11 pack all colour
  // into one 2-byte 5-5-5 sample. Row 15 uses 2-byte samples, and row 17 has no colour channel.
  static const LayoutRow kRows[19] = {
      {ModelRgb, 3, 3, {0, 1, 2}, -1, 1, 1, false},   {ModelRgb, 3, 3, {2, 1, 0}, -1, 1, 1, false},
      {ModelRgb, 3, 4, {0, 1, 2}, -1, 1, 1, false},   {ModelRgb, 3, 4, {2, 1, 0}, -1, 1, 1, false},
      {ModelRgb, 3, 4, {0, 1, 2}, 3, 1, 1, false},    {ModelRgb, 3, 4, {2, 1, 0}, 3, 1, 1, false},
      {ModelRgb, 3, 4, {1, 2, 3}, -1, 1, 1, false},   {ModelRgb, 3, 4, {3, 2, 1}, -1, 1, 1, false},
      {ModelRgb, 3, 4, {1, 2, 3}, 0, 1, 1, false},    {ModelRgb, 3, 4, {3, 2, 1}, 0, 1, 1, false},
      {ModelRgb, 1, 1, {0}, -1, 2, 1, true},          {ModelRgb, 1, 1, {0}, -1, 2, 1, true},
      {ModelIndexed, 1, 1, {0}, -1, 1, 1, false},     {ModelIndexed, 1, 1, {0}, -1, 1, 1, false},
      {ModelGray8, 1, 1, {0}, -1, 1, 1, false},       {ModelGrayDeep, 1, 1, {0}, -1, 2, 2, false},
      {ModelCmyk, 4, 4, {0, 1, 2, 3}, -1, 1, 1, false}, {ModelExtrasOnly, 0, 0, {}, -1, 1, 1, false},
      {ModelLab, 3, 3, {0, 1, 2}, -1, 1, 1, false},
  };
  // Numbers of 19 or more fall back to row 0 instead of reading past the table.
  return kRows[layout < 19 ? layout : 0];
}

namespace {

// Fill value of every new plane. Pad samples and the slack after each row are never written, so
// they keep it.
constexpr std::uint8_t kPadPattern = 0xA5;

// Little-endian in one or two bytes; any width other than 2 writes only the low byte. For example,
// 0x1F3 with width 2 gives F3 01.
void Put(std::uint8_t* at, std::uint32_t bytes, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  if (bytes == 2) at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Keeps the top five bits of image channels 0, 1 and 2, in bits 10 to 14, 5 to 9 and 0 to 4. For
// example, samples 255, 128 and 8 give 31 << 10 | 16 << 5 | 1 = 0x7E01.
std::uint32_t Pack555(const TestImage& image, std::int32_t x, std::int32_t y) {
  return (std::uint32_t{image.Sample(0, x, y)} >> 3) << 10 | (std::uint32_t{image.Sample(1, x, y)} >> 3) << 5 |
         (std::uint32_t{image.Sample(2, x, y)} >> 3);
}

// Where extra channel i lies among the sample positions of a pixel.
std::uint32_t ExtraPosition(const LayoutRow& row, std::uint32_t i) {
  // With alpha, extra 0 takes the alpha position and extra i > 0 comes at samples + i − 1; without
  // alpha, extra i is at samples + i. Layout 4 (4 samples, alpha at 3) puts extra 0 at 3 and extra
  // 1 at 4. Layout 6 puts extra 0 at 4. Results are capped at 23.
  std::uint32_t p = row.alphaAt >= 0 ? (i == 0 ? static_cast<std::uint32_t>(row.alphaAt) : row.samples + i - 1)
                                     : row.samples + i;
  return p < 23 ? p : 23;
}

// A buffer of rows of `rowBytes` bytes, with a few bytes of slack at the end of each row.
struct Plane {
  // The buffer goes into b.storage and its stride into b.strides at the same index. index records
  // that position, since all later code addresses buffers by index.
  Plane(CallerBuffers& b, std::int32_t rowBytes, std::int32_t height) {
    stride = rowBytes + 5;
    index = b.storage.size();
    b.storage.emplace_back(static_cast<std::size_t>(stride) * height, kPadPattern);
    b.strides.push_back(stride);
  }
  std::size_t index;
  std::int32_t stride;
};

}  // namespace

// The buffer index is the buffer's place in the pointer array. Organisation 2 makes one
// interleaved buffer of p + e samples per pixel. Organisation 1 makes one plane per sample
// position, pads included. Organisation 0 makes a colour buffer, then one buffer per extra not in
// the alpha position. x and y run over part; sx and sy index the image.
CallerBuffers LayOut(const TestImage& image, const Rect& part, std::uint32_t pixelFormat) {
  const LayoutRow& row = Layout(pixelFormat & 0xFF);
  // Row order 2 stores the last row first: address maps y to h − 1 − y, so with h = 10 row 0 lands
  // in stored row 9.
  const bool bottomUp = ((pixelFormat >> 8) & 0xF) == 2;
  const std::uint32_t organisation = (pixelFormat >> 12) & 0xF;
  const std::int32_t w = part.Width(), h = part.Height();
  const std::uint32_t c = row.colour, p = row.samples, e = image.ExtraCount();
  // Interleaved and planar extras take the colour sample width. For layout 10, organisation 0
  // gives 1-byte extra buffers, while organisation 1 gives 2-byte planes.
  const std::uint32_t extraBytes = organisation == 0 ? row.extraBytes : row.colourBytes;
  CallerBuffers b;
  // Buffer, sample position and byte width of every channel the caller hands over.
  struct Where {
    std::size_t buffer;
    std::uint32_t offset;
    std::uint32_t bytes;
  };
  std::vector<Where> colourAt(c), extraAt(e);
  if (organisation == 2) {
    const std::uint32_t bytes = row.colourBytes;
    // For layout 1 (order 2, 1, 0) with one extra, a pixel is 4 bytes: colour channel 0 at offset
    // 2 and the extra at offset 3.
    Plane all(b, static_cast<std::int32_t>((p + e) * bytes) * w, h);
    for (std::uint32_t k = 0; k < c; ++k) colourAt[k] = {all.index, std::uint32_t{row.positions[k]} * bytes, bytes};
    for (std::uint32_t i = 0; i < e; ++i) extraAt[i] = {all.index, ExtraPosition(row, i) * bytes, bytes};
  } else if (organisation == 1) {
    std::vector<std::size_t> planes;
    // Plane k is the buffer of sample position k, so positions[k] and ExtraPosition index planes
    // directly. The temporary Plane is needed only for its index.
    for (std::uint32_t k = 0; k < p + e; ++k) planes.push_back(Plane(b, static_cast<std::int32_t>(row.colourBytes) * w, h).index);
    for (std::uint32_t k = 0; k < c; ++k) colourAt[k] = {planes[row.positions[k]], 0, row.colourBytes};
    for (std::uint32_t i = 0; i < e; ++i) extraAt[i] = {planes[ExtraPosition(row, i)], 0, row.colourBytes};
  } else {
    // An extras-only layout gets no colour buffer, so its first extra buffer becomes buffer 0.
    if (c != 0) {
      const Plane colour(b, static_cast<std::int32_t>(p * row.colourBytes) * w, h);
      for (std::uint32_t k = 0; k < c; ++k) colourAt[k] = {colour.index, std::uint32_t{row.positions[k]} * row.colourBytes, row.colourBytes};
    }
    for (std::uint32_t i = 0; i < e; ++i) {
      // Buffer 0 is the colour buffer here because it was made first, so extra 0 is written at the
      // alpha offset inside it.
      if (row.alphaAt >= 0 && i == 0) {
        extraAt[0] = {0, static_cast<std::uint32_t>(row.alphaAt) * row.colourBytes, row.colourBytes};
        continue;
      }
      // Without alpha the extras follow the colour buffer; with alpha extra i is buffer i.
      const Plane plane(b, static_cast<std::int32_t>(extraBytes) * w, h);
      extraAt[i] = {plane.index, 0, extraBytes};
    }
  }
  // Stored row times the buffer's stride, plus x times the pixel step, plus the channel offset.
  // Example: organisation 0, layout 2, x = 3, y = 1, offset 2, stride 4w + 5 gives byte 4w + 5 +
  // 12 + 2.
  auto address = [&](const Where& at, std::uint32_t pixelBytes, std::int32_t x, std::int32_t y) {
    const std::int32_t r = bottomUp ? h - 1 - y : y;
    return b.storage[at.buffer].data() + static_cast<std::size_t>(r) * b.strides[at.buffer] +
           static_cast<std::size_t>(x) * pixelBytes + at.offset;
  };
  // The step from one pixel to the next: the whole interleaved pixel, one sample in a plane, or
  // all p samples in organisation 0.
  const std::uint32_t colourPixel = organisation == 2 ? (p + e) * row.colourBytes
                                    : organisation == 1 ? row.colourBytes
                                                        : p * row.colourBytes;
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      // part is in image coordinates, but samples are indexed from the image's own top-left, so
      // the image rectangle's origin is subtracted.
      const std::int32_t sx = part.left - image.rect.left + x, sy = part.top - image.rect.top + y;
      for (std::uint32_t k = 0; k < c; ++k) {
        // A 5-5-5 layout has one colour channel that packs three image channels; otherwise image
        // channel k goes to layout channel k.
        const std::uint32_t v = row.rgb555 ? Pack555(image, sx, sy) : image.Sample(k, sx, sy);
        Put(address(colourAt[k], colourPixel, x, y), colourAt[k].bytes, v);
      }
      for (std::uint32_t i = 0; i < e; ++i) {
        // Extras follow the image's own colour channels, not the layout's c, because a 5-5-5
        // layout channel stands for three image channels.
        const std::uint32_t channel = image.ColourChannels() + i;
        // Interleaved, planar and alpha-position extras step like the colour data. A plane's step
        // equals colourBytes, so that holds for planes too. An extra in its own organisation 0
        // buffer steps by its own width.
        const bool inColour = organisation != 0 || (row.alphaAt >= 0 && i == 0);
        Put(address(extraAt[i], inColour ? colourPixel : extraAt[i].bytes, x, y), extraAt[i].bytes,
            image.Sample(channel, sx, sy));
      }
    }
  }
  // pointers lines up with storage and strides index for index, which is the numbering that
  // Where.buffer uses.
  for (auto& s : b.storage) b.pointers.push_back(s.data());
  // For layout 6, planar, with no extras, positions 1 to 3 are used, so pointer 0 becomes null
  // while its storage stays allocated.
  if (organisation == 1) {
    // A pad position's buffer is never read: give none.
    std::vector<bool> used(p + e, false);
    for (std::uint32_t k = 0; k < c; ++k) used[row.positions[k]] = true;
    for (std::uint32_t i = 0; i < e; ++i) used[ExtraPosition(row, i)] = true;
    for (std::uint32_t k = 0; k < p + e; ++k)
      if (!used[k]) b.pointers[k] = nullptr;
  }
  return b;
}

TestImage StoredSamples(const TestImage& image, std::uint32_t pixelFormat) {
  TestImage stored = image;
  if (!Layout(pixelFormat & 0xFF).rgb555) return stored;
  // Channels 0 to 2 get what survives packing, the top five bits widened back by Widen5To8. Extra
  // channels and non-5-5-5 layouts stay as given.
  for (std::uint32_t k = 0; k < 3; ++k)
    for (std::uint16_t& v : stored.channels[k]) v = static_cast<std::uint16_t>(Widen5To8(v >> 3));
  return stored;
}

// Encodes a one-image file. Each refusal adds a test failure, and an early return gives bytes
// empty.
VxlBytes EncodeImage(const TestImage& image, const EncodeRequest& request) {
  Encoder encoder;
  VxlBytes bytes;
  EXPECT_EQ(encoder.Declare(1, request.palettes), kCodecOk);
  EXPECT_EQ(encoder.Options(request.lossy, request.strip), kCodecOk);
  // One entry more than the extra count keeps data() valid even with no extras. Extras beyond
  // image.extraData stay zeroed, with no bytes.
  std::vector<VXLGExtraData> extraData(image.ExtraCount() + 1u);
  for (std::uint32_t i = 0; i < image.ExtraCount(); ++i) {
    if (i < image.extraData.size()) {
      extraData[i].byteCount = static_cast<std::uint32_t>(image.extraData[i].size());
      extraData[i].bytes = image.extraData[i].data();
    }
  }
  VXLGEncodeImage add = NewEncoderBlock<VXLGEncodeImage>();
  add.x = request.x;
  add.y = request.y;
  add.width = image.Width();
  add.height = image.Height();
  add.pixelFormat = request.pixelFormat;
  add.extraCount = image.ExtraCount();
  add.extraData = extraData.data();
  add.paletteIndex = image.paletteIndex;
  if (VXLGAddImage(encoder.handle, &add) != kCodecOk) {
    ADD_FAILURE() << "VXLGAddImage refused the image";
    return bytes;
  }
  // Image coordinates of the pixels to supply next.
  Rect supply = Rect::FromOriginSize(Point{add.supplyX, add.supplyY}, add.supplyWidth, add.supplyHeight);
  // supply is placed at the request's origin. RelativeTo(origin) turns it back into the test
  // image's own coordinates for LayOut.
  const Point origin{request.x, request.y};
  VXLGEncodeStepParams step = NewEncoderBlock<VXLGEncodeStepParams>();
  step.stepMode = request.stepMode;
  // The bound only ends a run that never reaches 100. The first supply comes from VXLGAddImage's
  // out fields; later ones come from the region each step names.
  for (int calls = 0; calls < 1000000; ++calls) {
    const CallerBuffers buffers = LayOut(image, supply.RelativeTo(origin), request.pixelFormat);
    step.buffers = buffers.pointers.data();
    step.strides = buffers.strides.data();
    const std::int32_t result = VXLGEncodeStep(encoder.handle, &step);
    if (result != kCodecOk) {
      ADD_FAILURE() << "VXLGEncodeStep: " << result;
      return bytes;
    }
    if (step.percent == 100) break;
    // A step that names no region (nextWidth 0) keeps the current supply, so the same buffers are
    // laid out again.
    if (step.nextWidth != 0) supply = Rect::FromOriginSize(Point{step.nextX, step.nextY}, step.nextWidth, step.nextHeight);
  }
  EXPECT_EQ(encoder.Finish(&bytes), kCodecOk);
  return bytes;
}

// A shape mismatch adds a failure and returns INT32_MAX, so any bound check on the result fails
// too. Otherwise the result is the largest absolute difference: samples 10 against 13 and 7
// against 5 give 3.
std::int32_t LargestDifference(const DecodedImage& decoded, const TestImage& source) {
  if (decoded.channels.size() != source.channels.size() || decoded.rect.Width() != source.Width() ||
      decoded.rect.Height() != source.Height()) {
    ADD_FAILURE() << "the file holds another shape: " << decoded.channels.size() << " channels, "
                  << decoded.rect.Width() << " x " << decoded.rect.Height();
    return INT32_MAX;
  }
  std::int32_t largest = 0;
  for (std::size_t c = 0; c < source.channels.size(); ++c)
    for (std::size_t i = 0; i < source.channels[c].size(); ++i) {
      const std::int32_t d = decoded.channels[c][i] - source.channels[c][i];
      largest = std::max(largest, d < 0 ? -d : d);
    }
  return largest;
}

}  // namespace ov::testing
