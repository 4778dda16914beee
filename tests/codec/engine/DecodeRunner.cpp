/*
 * Builds caller buffers for a VXLG decode request in a planar, interleaved or mixed organisation,
 * then drives VXLGStartDecode and repeated VXLGDecodeStep calls into them. Each buffer is wrapped
 * in fill-byte guard zones and has slack bytes after each row. RunDecode fills the parameter block
 * from the Request and lets CallerBuffers place every colour and extra channel. After each
 * finished band, or once at the end, it reads the samples back into a Picture, checks that no
 * guard, slack or pad byte changed, and refills the buffers between bands. The remaining helpers
 * write test files, build the expected Picture from the source image, compare pictures and produce
 * a reference resampled plane.
 */
#include "tests/codec/engine/DecodeRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "pixels/PlaneStore.h"
#include "scaling/ResamplerFactory.h"
#include "tests/support/RegionAccess.h"

namespace ov::testing {
namespace {

// Every guard, slack and pad byte starts as this value, so any other value found there later means
// the decoder wrote to it.
constexpr std::uint8_t kFill = 0xA5;
// Bytes kept before the first row and after the last row of every buffer.
constexpr std::size_t kGuard = 48;
constexpr std::int32_t kRowSlack = 5;  // bytes after each row that nothing may touch

// The layouts of the interface: colour positions, alpha sample, sample widths.
const CallerLayout kLayouts[] = {
    {3, 3, {0, 1, 2}, -1, 1, 1},    {3, 3, {2, 1, 0}, -1, 1, 1},    {3, 4, {0, 1, 2}, -1, 1, 1},
    {3, 4, {2, 1, 0}, -1, 1, 1},    {3, 4, {0, 1, 2}, 3, 1, 1},     {3, 4, {2, 1, 0}, 3, 1, 1},
    {3, 4, {1, 2, 3}, -1, 1, 1},    {3, 4, {3, 2, 1}, -1, 1, 1},    {3, 4, {1, 2, 3}, 0, 1, 1},
    {3, 4, {3, 2, 1}, 0, 1, 1},     {1, 1, {0}, -1, 2, 1},          {1, 1, {0}, -1, 2, 1},
    {1, 1, {0}, -1, 1, 1},          {1, 1, {0}, -1, 1, 1},          {1, 1, {0}, -1, 1, 1},
    {1, 1, {0}, -1, 2, 2},          {4, 4, {0, 1, 2, 3}, -1, 1, 1}, {0, 0, {}, -1, 1, 1},
    {3, 3, {0, 1, 2}, -1, 1, 1},
};

// One caller buffer: rows of `stride` bytes between two guard zones.
struct Buffer {
  // Layout is a guard zone, then rows * stride bytes, then a second guard zone. It stays empty for
  // a planar position that no channel uses.
  std::vector<std::uint8_t> bytes;
  std::int32_t stride = 0, rows = 0, rowBytes = 0;
  // Points at the start of the first row, just past the leading guard zone.
  std::uint8_t* Data() { return bytes.data() + kGuard; }
  void Make(std::int32_t rowLength, std::int32_t rowCount) {
    rowBytes = rowLength;
    // Each row gets kRowSlack extra bytes so that writes past rowBytes can be seen. For example,
    // 16 pixels of 3 one-byte samples give rowBytes 48 and stride 53.
    stride = rowLength + kRowSlack;
    rows = rowCount;
    // Every byte, including the row contents, starts at kFill.
    bytes.assign(2 * kGuard + static_cast<std::size_t>(stride) * rows, kFill);
  }
  // Restores the fill so that the next guard check only sees writes made after this call.
  void Refill() { std::fill(bytes.begin(), bytes.end(), kFill); }
  // Guards and row slack untouched.
  bool Intact(std::string* why) const {
    // Checks both guard zones in one pass, walking inward from each end.
    for (std::size_t i = 0; i < kGuard; ++i)
      if (bytes[i] != kFill || bytes[bytes.size() - 1 - i] != kFill) {
        *why = "guard zone written";
        return false;
      }
    // Only the slack after rowBytes is checked, because the row contents are the decoder's to
    // write.
    for (std::int32_t r = 0; r < rows; ++r)
      for (std::int32_t k = rowBytes; k < stride; ++k)
        if (bytes[kGuard + static_cast<std::size_t>(r) * stride + k] != kFill) {
          *why = "row slack written";
          return false;
        }
    return true;
  }
};

// Where each channel's samples lie in the caller's buffers.
struct ChannelPlace {
  // Index into CallerBuffers::buffers.
  std::int32_t buffer;
  std::int32_t offset;  // bytes into the pixel
  std::int32_t step;    // bytes per pixel
  std::int32_t bytes;   // sample width
};

// Lays out the caller's buffers for one request. It also records where each channel is read from,
// in the same order as the Picture channels.
struct CallerBuffers {
  std::vector<Buffer> buffers;
  // Plane pointers handed to the step call: one per buffer plus a trailing null, with null for
  // positions that have no storage.
  std::vector<void*> pointers;
  std::vector<std::int32_t> strides;
  std::vector<ChannelPlace> places;  // colour channels, then extras
  // Sample positions inside an interleaved pixel that no channel occupies; these must stay at
  // kFill.
  std::vector<std::pair<std::int32_t, std::int32_t>> untouched;  // (buffer, byte in pixel) pads

  void Make(const Request& r, std::int32_t width, std::int32_t height) {
    const CallerLayout& l = LayoutOf(r.layout);
    const std::int32_t c = l.colourChannels, p = l.samplesPerPixel, e = static_cast<std::int32_t>(r.extras.size());
    // positions[k] is the sample position of channel k: first the layout's colour positions, then
    // one position per extra.
    std::vector<std::int32_t> positions(l.colour, l.colour + c);
    std::int32_t next = p;
    const bool alphaInPixel = l.alphaAt >= 0;
    // The first extra takes the layout's alpha position when there is one. The others go after the
    // pixel's own samples, so samplesPerPixel 4 with two extras and no alpha gives positions 4 and
    // 5.
    for (std::int32_t i = 0; i < e; ++i)
      positions.push_back(i == 0 && alphaInPixel ? l.alphaAt : next++);
    buffers.clear();
    places.clear();
    untouched.clear();
    // Planar organisation: one buffer per sample position plus one per extra, indexed by position.
    // A position that no channel uses stays an empty Buffer.
    if (r.organisation == 1) {
      buffers.resize(p + e);
      for (std::int32_t k = 0; k < c + e; ++k) {
        buffers[positions[k]].Make(width * l.colourBytes, height);
        places.push_back({positions[k], 0, l.colourBytes, l.colourBytes});
      }
    } else if (r.organisation == 2) {
      // Interleaved organisation: the extras widen the pixel. With 3 colour channels in 4 samples
      // and one extra, the pixel is 5 samples, the extra sits at sample 4, and sample 3 becomes a
      // pad.
      const std::int32_t pixel = (p + e) * l.colourBytes;
      buffers.resize(1);
      buffers[0].Make(width * pixel, height);
      for (std::int32_t k = 0; k < c + e; ++k) places.push_back({0, positions[k] * l.colourBytes, pixel, l.colourBytes});
      // Pixel samples not claimed by any channel are pads that the decoder must leave alone.
      for (std::int32_t s = 0; s < p; ++s)
        if (std::find(positions.begin(), positions.end(), s) == positions.end())
          untouched.push_back({0, s * l.colourBytes});
    } else {
      // Mixed organisation: colour stays interleaved at the layout's own pixel size, and each
      // extra gets a buffer of its own, except an extra placed in the alpha sample, which is read
      // from the colour buffer.
      const std::int32_t pixel = p * l.colourBytes;
      // With no colour channels there is no colour buffer, so extra i goes to buffer i.
      const std::int32_t first = c > 0 ? 1 : 0;
      buffers.resize(first + e);
      if (c > 0) buffers[0].Make(width * pixel, height);
      for (std::int32_t k = 0; k < c; ++k) places.push_back({0, positions[k] * l.colourBytes, pixel, l.colourBytes});
      for (std::int32_t i = 0; i < e; ++i) {
        if (alphaInPixel && i == 0) {
          places.push_back({0, l.alphaAt * l.colourBytes, pixel, l.colourBytes});
          continue;
        }
        // The alpha extra takes no buffer, so later extras shift down by one. With alpha and two
        // extras, extra 1 uses buffer 1.
        const std::int32_t b = first + i - (alphaInPixel ? 1 : 0);
        buffers[b].Make(width * l.extraBytes, height);
        places.push_back({b, 0, l.extraBytes, l.extraBytes});
      }
      for (std::int32_t s = 0; s < p; ++s) {
        // A sample counts as used when it holds a colour channel, or when it is the alpha sample
        // and at least one extra was requested.
        const bool used = std::find(l.colour, l.colour + c, s) != l.colour + c || (alphaInPixel && e > 0 && s == l.alphaAt);
        if (!used && c > 0) untouched.push_back({0, s * l.colourBytes});
      }
    }
    // Sizing one past the buffer count leaves a null after the last buffer.
    pointers.assign(buffers.size() + 1, nullptr);
    strides.assign(buffers.size() + 1, 0);
    for (std::size_t b = 0; b < buffers.size(); ++b) {
      if (buffers[b].bytes.empty()) continue;  // a pad position's buffer: never read
      pointers[b] = buffers[b].Data();
      strides[b] = buffers[b].stride;
    }
    // Planar buffers all take the stride of buffer 0, which a pad position may not have.
    if (r.organisation == 1)
      for (std::size_t b = 0; b < buffers.size(); ++b)
        if (!buffers[b].bytes.empty()) strides[0] = buffers[b].stride;
  }

  // Reads one sample of a channel at buffer coordinates (x, y). For bottom-up output, row y of
  // `rows` sits at rows - 1 - y, so y 0 of 12 rows is buffer row 11. Two-byte samples are copied
  // in native byte order.
  std::int32_t Read(const ChannelPlace& place, std::int32_t x, std::int32_t y, std::int32_t rows, bool bottomUp) {
    Buffer& b = buffers[place.buffer];
    const std::int32_t row = bottomUp ? rows - 1 - y : y;
    const std::uint8_t* at = b.Data() + static_cast<std::size_t>(row) * b.stride + x * place.step + place.offset;
    if (place.bytes == 1) return *at;
    std::uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
  }

  // Checks the guards and slack of every allocated buffer, then every pad sample over width by
  // rows pixels. Row order does not matter here because every row of that span is scanned.
  bool Intact(std::int32_t width, std::int32_t rows, bool bottomUp, std::string* why) {
    for (const Buffer& b : buffers)
      if (!b.bytes.empty() && !b.Intact(why)) return false;
    for (const auto& pad : untouched) {
      Buffer& b = buffers[pad.first];
      // All channels of an interleaved buffer share one pixel step, so the first place gives the
      // pixel size.
      const std::int32_t pixel = places.empty() ? 1 : places[0].step;
      for (std::int32_t y = 0; y < rows; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
          (void)bottomUp;
          if (b.Data()[static_cast<std::size_t>(y) * b.stride + x * pixel + pad.second] != kFill) {
            *why = "pad sample written";
            return false;
          }
        }
    }
    return true;
  }

  // Restores kFill in every allocated buffer between bands.
  void Refill() {
    for (Buffer& b : buffers)
      if (!b.bytes.empty()) b.Refill();
  }
};

}  // namespace

// Layout numbers past the table's 19 entries fall back to entry 0.
const CallerLayout& LayoutOf(std::uint32_t layout) { return kLayouts[layout < 19 ? layout : 0]; }

// Fills the start block from the request and starts the decode. It then steps until a step reports
// 100 percent, a step fails, the hook aborts or the call limit runs out, recording results and
// buffer checks in the outcome.
DecodeOutcome RunDecode(Decoder& decoder, const Request& r, const std::function<std::int32_t(std::int32_t)>& hook,
                        const std::function<bool(std::int32_t)>& retry) {
  DecodeOutcome out;
  VXLGDecodeParams p = NewBlock<VXLGDecodeParams>();
  p.imageIndex = r.image;
  p.outputWidth = r.outputWidth;
  p.outputHeight = r.outputHeight;
  p.windowX = r.window.left;
  p.windowY = r.window.top;
  p.windowWidth = r.window.Width();
  p.windowHeight = r.window.Height();
  p.pixelFormat = r.PixelFormat();
  p.extraCount = static_cast<std::int32_t>(r.extras.size());
  p.extraList = r.extras.empty() ? nullptr : r.extras.data();
  p.partial = r.partial;
  p.scaleMethod = r.scaleCode;
  p.bandMode = r.bands ? 1 : 0;
  // The palette is handed over planar: each colour's bits 0-7, 8-15 and 16-23 go into three byte
  // arrays that the start block points at. These arrays are read back after the decode.
  std::vector<std::uint8_t> red, green, blue, flags = r.paletteFlags;
  std::uint8_t* planes3[3] = {};
  if (!r.palette.empty()) {
    for (std::uint32_t colour : r.palette) {
      red.push_back(static_cast<std::uint8_t>(colour));
      green.push_back(static_cast<std::uint8_t>(colour >> 8));
      blue.push_back(static_cast<std::uint8_t>(colour >> 16));
    }
    planes3[0] = red.data();
    planes3[1] = green.data();
    planes3[2] = blue.data();
    p.palette.count = static_cast<std::uint32_t>(r.palette.size());
    p.palette.layout = 2;
    p.palette.data = planes3;
    p.palette.transparent = -1;
    p.palette.flags = flags.empty() ? nullptr : flags.data();
  }
  out.startResult = VXLGStartDecode(decoder.handle, &p);
  // The block is copied after the start call because the start writes results into it, such as
  // fullWidth and the first delivered rectangle, which are used below.
  out.started = p;
  // On a failed start the outcome holds only startResult and the block.
  if (out.startResult != kCodecOk) return out;

  // An empty window means the whole output, anchored at the origin.
  const Rect window = r.window.IsEmpty() ? Rect(0, 0, r.outputHeight, r.outputWidth) : r.window;
  out.picture.width = window.Width();
  out.picture.height = window.Height();
  const CallerLayout& l = LayoutOf(r.layout);
  // Every sample starts at -1, which no 8- or 16-bit sample can equal, so samples the decode never
  // delivered show up in comparisons.
  out.picture.channels.assign(l.colourChannels + r.extras.size(),
                              std::vector<std::int32_t>(static_cast<std::size_t>(window.Width()) * window.Height(), -1));
  // In band mode the buffers span the full image size, because each band's rows are laid out
  // inside the full-size blocks.
  const std::int32_t bufferWidth = r.bands ? p.fullWidth : window.Width();
  const std::int32_t bufferHeight = r.bands ? p.fullHeight : window.Height();
  CallerBuffers buffers;
  buffers.Make(r, bufferWidth, bufferHeight);

  // The first band comes from what the start block reported; without bands the whole window is a
  // single piece.
  Rect current = r.bands ? Rect::FromOriginSize(Point{p.deliveredX, p.deliveredY}, p.deliveredWidth, p.deliveredHeight)
                         : Rect(0, 0, window.Height(), window.Width());
  // Band buffers are laid out at each band's size inside the full-size blocks.
  auto readBand = [&](const Rect& band) {
    // Copies each band sample, read at band-local buffer coordinates, to its window position. A
    // band reaching outside the window stops the copy and is reported through guardsIntact.
    for (std::int32_t y = 0; y < band.Height(); ++y)
      for (std::int32_t x = 0; x < band.Width(); ++x) {
        const std::int32_t wx = band.left + x, wy = band.top + y;
        if (wx < 0 || wy < 0 || wx >= window.Width() || wy >= window.Height()) {
          out.guardsIntact = false;
          out.failure = "band outside the window";
          return;
        }
        for (std::size_t k = 0; k < buffers.places.size(); ++k) {
          // Band rows use the stride of the full-size block.
          out.picture.channels[k][static_cast<std::size_t>(wy) * window.Width() + wx] =
              buffers.Read(buffers.places[k], x, y, r.bands ? band.Height() : window.Height(), r.bottomUp);
        }
      }
  };
  // Guard checks cover the band's own size in band mode and the window otherwise. A failure keeps
  // the most recent reason.
  auto checkGuards = [&](const Rect& band) {
    std::string why;
    if (!buffers.Intact(r.bands ? band.Width() : window.Width(), r.bands ? band.Height() : window.Height(), r.bottomUp,
                        &why)) {
      out.guardsIntact = false;
      out.failure = why;
    }
  };

  VXLGDecodeStepParams s = NewBlock<VXLGDecodeStepParams>();
  // The step block points into the pointer and stride tables, which are not resized after Make, so
  // they stay valid for the whole loop.
  s.planes = buffers.pointers.data();
  s.strides = buffers.strides.data();
  s.stepMode = r.stepMode;
  // The call limit ends a decode that never reaches 100 percent.
  for (std::int32_t calls = 0; calls < 2000000; ++calls) {
    if (hook) {
      // A non-zero hook answer ends the run before the step is called, with stepResult set to that
      // answer.
      if (std::int32_t result = hook(calls)) {
        out.stepResult = result;
        return out;
      }
    }
    std::int32_t result = VXLGDecodeStep(decoder.handle, &s);
    ++out.stepCalls;
    // A failing step is called again at most once per iteration, and only when retry agrees; the
    // second result stands either way.
    if (result != kCodecOk && retry && retry(result)) {
      ++out.retries;
      result = VXLGDecodeStep(decoder.handle, &s);
      ++out.stepCalls;
    }
    if (result != kCodecOk) {
      out.stepResult = result;
      return out;
    }
    // Every successful step's percent is recorded, including the final 100.
    out.percents.push_back(s.percent);
    const bool finished = s.percent == 100;
    const bool nextBand = s.nextWidth > 0 && s.nextHeight > 0;
    // A band is read when the step announces the next band or finishes. Refilling afterwards means
    // the next band's guard check sees only that band's writes.
    if (r.bands && (nextBand || finished)) {
      out.bands.push_back(current);
      readBand(current);
      checkGuards(current);
      buffers.Refill();
      // current moves to the announced band only after the previous band has been read.
      if (nextBand) current = Rect::FromOriginSize(Point{s.nextX, s.nextY}, s.nextWidth, s.nextHeight);
    }
    if (finished) {
      out.finalDelivered = Rect::FromOriginSize(Point{s.deliveredX, s.deliveredY}, s.deliveredWidth, s.deliveredHeight);
      if (!r.bands) {
        // Without bands, the whole window is read once, at the end.
        readBand(Rect(0, 0, window.Height(), window.Width()));
        checkGuards(window);
      }
      // Recombines the palette planes into R | G << 8 | B << 16, so the test sees what the decoder
      // left in the caller's palette.
      if (!r.palette.empty())
        for (std::size_t i = 0; i < r.palette.size(); ++i)
          out.palette.push_back(red[i] | green[i] << 8 | blue[i] << 16);
      return out;
    }
  }
  out.stepResult = -1;  // never finished
  return out;
}

// Writes the file and returns its bytes. A write failure is recorded as a test failure, but the
// bytes are still returned.
VxlBytes WriteBytes(const TestFile& file) {
  WrittenFile written;
  EXPECT_EQ(WriteTestFile(file, &written), 0);
  return written.bytes;
}

DecodeOutcome DecodeBytes(const VxlBytes& bytes, const Request& request) {
  // A fresh decoder per call, living only for this one decode, run with no hook and no retry.
  Decoder decoder;
  decoder.Open(bytes);
  return RunDecode(decoder, request);
}

// Builds the expected picture: colour channels in order, then each requested extra e as stored
// channel ColourChannels() + e. Each channel is sampled row by row over the window, or over the
// whole image when the window is empty.
Picture SourcePicture(const TestImage& image, const std::vector<std::int32_t>& extras, const Rect& window) {
  Picture picture;
  const Rect w = window.IsEmpty() ? Rect(0, 0, image.Height(), image.Width()) : window;
  picture.width = w.Width();
  picture.height = w.Height();
  std::vector<std::uint32_t> channels;
  for (std::uint32_t c = 0; c < image.ColourChannels(); ++c) channels.push_back(c);
  for (std::int32_t e : extras) channels.push_back(image.ColourChannels() + static_cast<std::uint32_t>(e));
  for (std::uint32_t c : channels) {
    std::vector<std::int32_t> samples;
    for (std::int32_t y = w.top; y < w.bottom; ++y)
      for (std::int32_t x = w.left; x < w.right; ++x) samples.push_back(image.Sample(c, x, y));
    picture.channels.push_back(samples);
  }
  return picture;
}

void ExpectSamePicture(const Picture& got, const Picture& want, const std::string& what) {
  // Sizes and channel counts are asserted first so that At stays in range. The sample ASSERT then
  // stops at the first difference, so one call reports at most one mismatch.
  ASSERT_EQ(got.width, want.width) << what;
  ASSERT_EQ(got.height, want.height) << what;
  ASSERT_EQ(got.channels.size(), want.channels.size()) << what;
  for (std::size_t c = 0; c < want.channels.size(); ++c)
    for (std::int32_t y = 0; y < want.height; ++y)
      for (std::int32_t x = 0; x < want.width; ++x)
        ASSERT_EQ(got.At(c, x, y), want.At(c, x, y)) << what << ": channel " << c << " at " << x << "," << y;
}

std::vector<std::int32_t> ResampledPlane(std::uint32_t method, std::int32_t w, std::int32_t h,
                                         const std::function<std::int32_t(std::int32_t x, std::int32_t y)>& sample,
                                         std::int32_t outW, std::int32_t outH) {
  // Both stores hold one plane of 8-bit samples, and an allocation failure aborts the run.
  PlaneStore sourceStore(8, w * h), targetStore(8, outW * outH);
  if (sourceStore.Allocate() != 0 || targetStore.Allocate() != 0) std::abort();
  PixelRegion source, target;
  source.SetOverStore(Rect(0, 0, h, w), &sourceStore);
  target.SetOverStore(Rect(0, 0, outH, outW), &targetStore);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) SetSample(source, 0, x, y, sample(x, y));
  // A missing resampler is recorded as a test failure and gives an empty result.
  PixelOperation* resampler = CreateResampler(method, 1);
  if (resampler == nullptr) {
    ADD_FAILURE() << "no resampler of method " << method;
    return {};
  }
  // Setup runs only for resamplers that ask for it, and receives the source and target rectangles.
  if (resampler->NeedsSetup()) {
    EXPECT_EQ(resampler->Setup(source.rect, target.rect), 0);
  }
  EXPECT_EQ(resampler->RunFitted(source, target), 0);
  // The resampler is disposed before reading, because the results are already in the target store.
  DisposeOperation(resampler);
  std::vector<std::int32_t> samples;
  for (std::int32_t y = 0; y < outH; ++y)
    for (std::int32_t x = 0; x < outW; ++x) samples.push_back(GetSample(target, 0, x, y));
  return samples;
}

}  // namespace ov::testing
