/*
 * Keeps one frame of a sequence as up to two zero-filled planar stores, one for colour channels
 * and one for extra channels, in coordinates local to the frame's top-left. SetFormat picks
 * channel counts and depths, and SetRect fixes the rectangle and drops any stores. Allocate needs
 * both set and builds the stores. RegionAt moves a whole-frame region to a rectangle given in
 * frame coordinates by subtracting the origin.
 */
#include "codec/engine/FrameStore.h"

#include "codec/engine/CodecErrors.h"
#include "pixels/PixelFormat.h"
#include "pixels/PixelStoreFactory.h"

namespace ov {
namespace {

struct FrameLayout {
  std::uint16_t colourChannels;
  std::int16_t colourDepth;
  std::int16_t extraDepth;
};

// A negative depth marks signed samples. A colour count of 0 (the Samples formats) leaves the
// colour group without a store. Unlisted codes fall back to one 8-bit colour channel.
FrameLayout LayoutOf(std::int32_t format) {
  switch (format) {
    case Samples8:
    case Chroma8: return {0, 8, 8};
    case Signed9: return {0, -9, -9};
    case Samples9: return {0, 9, 9};
    case Samples12: return {0, 12, 12};
    case Samples16: return {0, 16, 16};
    case Gray8:
    case Indexed8:
    case Indexed8Dithered: return {1, 8, 8};
    case Gray12: return {1, 12, 12};
    case Gray16: return {1, 16, 16};
    case Yuv8:
    case Rgb8:
    case Lab8: return {3, 8, 8};
    case Yuv16: return {3, -9, -9};
    case YuvK16: return {4, -9, -9};
    case Rgb555:
    case Rgb555Dithered: return {1, 16, 8};
    case Cmyk8: return {4, 8, 8};
    case Cmyk9: return {4, 9, 8};
    default: return {1, 8, 8};
  }
}

// A planar store of count channels over the whole local rect and the region over it.
int MakeGroup(std::uint16_t count, std::int16_t depth, const Rect& local, PixelStore** store, PixelRegion* region) {
  // Cleared before the count check, so a group with no channels keeps an empty region, which
  // RegionAt then returns unchanged.
  region->ClearLayout();
  if (count == 0) return kStatusOk;
  PixelStore* made = NewPixelStoreForRect(count, depth, local, 1);
  if (made == nullptr) return kStatusNoMemory;
  if (int status = made->Allocate()) {
    delete made;
    return status;
  }
  // Parts of the canvas that no image of the sequence covers show as zeros.
  made->Fill(0);
  *store = made;
  // The row stride of a whole-frame store fits: its pixel count does.
  region->Set(local, made, local.Width() * made->pixelStep, local.Height(), count, IdentityChannelList, 0);
  return kStatusOk;
}

}  // namespace

void FrameStore::SetFormat(std::int32_t pixelFormat, std::uint16_t extras) {
  const FrameLayout layout = LayoutOf(pixelFormat);
  format = pixelFormat;
  extraCount = extras;
  colourChannels = layout.colourChannels;
  colourDepth = layout.colourDepth;
  extraDepth = layout.extraDepth;
  formatSet = 1;
}

void FrameStore::SetRect(const Rect& frame) {
  FreeStores();
  origin = frame.TopLeft();
  // Stores are addressed from (0, 0); the frame's offset lives only in origin.
  localRect = Rect(0, 0, frame.Height(), frame.Width());
  rectSet = 1;
}

int FrameStore::Allocate() {
  if (!formatSet) return kStatusFrameFormatNotSet;
  if (!rectSet || localRect.IsEmpty()) return kStatusEmptyFrame;
  // Releases earlier stores so a repeated Allocate does not leak them.
  FreeStores();
  if (int status = MakeGroup(colourChannels, colourDepth, localRect, &colourStore, &colourRegion)) return status;
  // A failed extra group also frees the colour store just made, so a failure leaves nothing
  // allocated.
  if (int status = MakeGroup(extraCount, extraDepth, localRect, &extraStore, &extraRegion)) {
    FreeStores();
    return status;
  }
  allocated = 1;
  return kStatusOk;
}

std::uint64_t FrameStore::Bytes() const {
  // Widened to 64 bits before multiplying, so a large frame's pixel count cannot wrap.
  const std::uint64_t pixels = static_cast<std::uint64_t>(localRect.Width()) * static_cast<std::uint64_t>(localRect.Height());
  return pixels * (std::uint64_t{colourChannels} * BytesPerSampleForDepth(colourDepth) +
                   std::uint64_t{extraCount} * BytesPerSampleForDepth(extraDepth));
}

PixelRegion FrameStore::RegionAt(const PixelRegion& whole, const Rect& r) const {
  if (whole.IsEmpty()) return whole;
  PixelRegion result = whole;
  result.rect = r.RelativeTo(origin);
  return result;
}

void FrameStore::FreeStores() {
  delete colourStore;
  delete extraStore;
  colourStore = nullptr;
  extraStore = nullptr;
  colourRegion.ClearLayout();
  extraRegion.ClearLayout();
  allocated = 0;
}

void FrameStore::Reset() {
  FreeStores();
  // With both flags cleared, Allocate refuses until the format and rectangle are set again.
  rectSet = 0;
  formatSet = 0;
}

}  // namespace ov
