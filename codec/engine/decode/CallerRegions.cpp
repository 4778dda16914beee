/*
 * Turns the caller's plane pointers and row strides into PixelRegion views for one decode step,
 * without copying any samples. Layout first drops the scratch plane and clears the three layouts,
 * then branches on the format's organisation. Organisations 1 and 2 view every channel at the
 * colour sample width through one planar or interleaved store. Any other organisation gives
 * interleaved colour pixels plus a separate extra-channel region. Layout ends with the centred
 * regions equal to the plain ones; Centre cuts them down, and CopyAlpha moves extra channel 0 from
 * the scratch plane into the interleaved alpha samples.
 */
#include "codec/engine/decode/CallerRegions.h"

#include "codec/engine/CodecErrors.h"
#include "pixels/Allocator.h"

namespace ov {
namespace {

// The comparison is done in 64 bits, so width times sample bytes cannot overflow. For example,
// width 100 at 3 bytes needs a stride of at least 300, and 299 gives kCodecWindowOutside.
std::int32_t RowFits(std::int32_t stride, std::int64_t width, std::int64_t bytesPerPixel) {
  return std::int64_t{stride} >= width * bytesPerPixel ? kCodecOk : kCodecWindowOutside;
}

}  // namespace

// Nulling the pointer after release keeps the destructor or a second call from releasing it again,
// and makes AlphaThroughScratch report false.
void CallerRegions::FreeScratch() {
  Release(scratch);
  scratch = nullptr;
}

std::int32_t CallerRegions::Layout(const ParsedPixelFormat& f, std::uint16_t e, void* const* planes,
                                   const std::int32_t* strides, std::int32_t width, std::int32_t height) {
  // The previous step's scratch plane and layouts are dropped before anything is checked, so none
  // of their buffers carry into this step's regions.
  FreeScratch();
  colour.ClearLayout();
  pixels.ClearLayout();
  extra.ClearLayout();
  const std::uint16_t c = f.colourChannels, p = f.samplesPerPixel;
  const std::int16_t colourBits = static_cast<std::int16_t>(f.colourBits);
  const std::int64_t colourBytes = BytesPerSampleForDepth(colourBits);
  const Rect rect(0, 0, height, width);
  const std::int32_t pixelCount = static_cast<std::int32_t>(std::int64_t{width} * height);
  auto* const* buffers = reinterpret_cast<std::uint8_t* const*>(planes);
  // Every organisation except 0 stores extras at the colour sample width, so the extra depth then
  // follows colourBits.
  extraBits = f.organisation == 0 ? f.extraBits : f.colourBits;

  if (f.organisation == 1 || f.organisation == 2) {
    // Every channel, colour or extra, at the colour sample width, by the position list.
    const std::uint16_t n = static_cast<std::uint16_t>(p + e);
    PixelRegion all;
    if (f.organisation == 1) {
      // Organisation 1 is planar: each colour and extra channel needs a buffer at its
      // position-list index, and all planes share strides[0].
      for (std::uint16_t k = 0; k < c + e; ++k)
        if (buffers[f.positions[k]] == nullptr) return kCodecNullPointer;
      if (std::int32_t result = RowFits(strides[0], width, colourBytes)) return result;
      planar = PlanarStore(n, colourBits, pixelCount, buffers);
      all.Set(rect, &planar, strides[0], height, static_cast<std::uint16_t>(c + e), f.positions, f.bottomUp);
    } else {
      // Organisation 2 is one interleaved buffer of n samples per pixel. For example, p 3 and e 1
      // give n 4, so width 10 at 2 bytes needs a stride of 80.
      if (buffers[0] == nullptr) return kCodecNullPointer;
      if (std::int32_t result = RowFits(strides[0], width, colourBytes * n)) return result;
      interleaved = InterleavedStore(n, colourBits, pixelCount, buffers[0]);
      all.Set(rect, &interleaved, strides[0], height, static_cast<std::uint16_t>(c + e), f.positions, f.bottomUp);
    }
    // Extras follow the c colour channels in the combined region, so their channel list starts at
    // entry c of the identity list.
    if (c > 0) colour.SelectChannels(all, c, IdentityChannelList);
    if (e > 0) extra.SelectChannels(all, e, IdentityChannelList + c);
  } else {
    // Organisation 0: colour takes c of the p interleaved samples by the position list, while
    // pixels sees all p in order so the alpha sample can be reached later.
    if (c > 0) {
      if (buffers[0] == nullptr) return kCodecNullPointer;
      if (std::int32_t result = RowFits(strides[0], width, colourBytes * p)) return result;
      interleaved = InterleavedStore(p, colourBits, pixelCount, buffers[0]);
      colour.Set(rect, &interleaved, strides[0], height, c, f.positions, f.bottomUp);
      pixels.Set(rect, &interleaved, strides[0], height, p, IdentityChannelList, f.bottomUp);
    }
    if (e > 0) {
      const std::int16_t bits = static_cast<std::int16_t>(f.extraBits);
      const std::int64_t extraBytes = BytesPerSampleForDepth(bits);
      const std::uint16_t first = f.colourPlanes;
      // extra becomes a one-channel view into pixels at the alpha position, so no extra buffer is
      // checked and no scratch is allocated.
      if (f.alpha && e == 1) {
        // The one extra channel is the alpha sample.
        alphaPosition = f.positions[c];
        extra.SelectChannels(pixels, 1, &alphaPosition);
      } else {
        // With an alpha sample, extra channel 0 is rendered into a scratch plane and the
        // others into buffers first, first + 1, ...; without one, extra i is buffer first + i.
        const std::uint16_t own = f.alpha ? static_cast<std::uint16_t>(e - 1) : e;
        for (std::uint16_t i = 0; i < own; ++i)
          if (buffers[first + i] == nullptr) return kCodecNullPointer;
        // All extra planes, scratch included, use the stride of the first caller extra buffer, so
        // one stride describes them together.
        const std::int32_t stride = own > 0 ? strides[first] : static_cast<std::int32_t>(width * extraBytes);
        if (std::int32_t result = RowFits(stride, width, extraBytes)) return result;
        std::uint8_t* pointers[kMaxChannels] = {};
        if (f.alpha) {
          alphaPosition = f.positions[c];
          // Scratch is stride times height bytes, sized in 64 bits; for example, stride 200 and
          // height 50 give 10000 bytes.
          scratch = static_cast<std::uint8_t*>(Allocate(static_cast<std::size_t>(std::int64_t{stride} * height)));
          if (scratch == nullptr) return kCodecNoMemory;
          pointers[0] = scratch;
          for (std::uint16_t i = 1; i < e; ++i) pointers[i] = buffers[first + i - 1];
        } else {
          for (std::uint16_t i = 0; i < e; ++i) pointers[i] = buffers[first + i];
        }
        // The store is a member and its address goes to Set, so the region refers to storage that
        // outlives this call.
        extras = PlanarStore(e, bits, pixelCount, pointers);
        extra.Set(rect, &extras, stride, height, e, IdentityChannelList, f.bottomUp);
      }
    }
  }
  // Starting the centred regions equal to the plain ones means a caller that never calls Centre
  // renders at the origin.
  centredColour = colour;
  centredPixels = pixels;
  centredExtra = extra;
  return kCodecOk;
}

// The centred copies are reset from the plain regions on every call, so repeated calls never
// compound offsets. A zero offset leaves them whole, and regions with no channels stay as copied.
void CallerRegions::Centre(Point offset, std::int32_t width, std::int32_t height) {
  centredColour = colour;
  centredPixels = pixels;
  centredExtra = extra;
  if (offset.x == 0 && offset.y == 0) return;
  // Rect takes top, left, bottom, right. Offset x 5, y 3 with width 20 and height 10 cuts rows 3
  // to 13 and columns 5 to 25.
  const Rect part(offset.y, offset.x, offset.y + height, offset.x + width);
  if (colour.channelCount > 0) centredColour = colour.SubRegion(part);
  if (pixels.channelCount > 0) centredPixels = pixels.SubRegion(part);
  if (extra.channelCount > 0) centredExtra = extra.SubRegion(part);
}

int CallerRegions::CopyAlpha(const Rect& rect) const {
  // Returns 0 with nothing copied when extra 0 was written straight into the alpha sample, or when
  // rect is empty.
  if (scratch == nullptr || rect.IsEmpty()) return 0;
  PixelRegion alpha, first;
  const std::uint16_t zero = 0;
  // Both views are one channel wide: the alpha sample of the interleaved pixels and extra channel
  // 0 in scratch. Both are cut to the same rect, so only that part is copied.
  alpha.SelectChannels(pixels, 1, &alphaPosition);
  first.SelectChannels(extra, 1, &zero);
  return alpha.SubRegion(rect).CopyFrom(first.SubRegion(rect));
}

}  // namespace ov
