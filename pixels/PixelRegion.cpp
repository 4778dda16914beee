/*
 * Describes a window onto one PixelStore: a rect, row stride, buffer height, orientation and the
 * list of store channels it shows. Sub-windows, resized and orientation-aligned windows and
 * channel addresses are all derived from these fields. Only CopyFrom and Fill touch pixels,
 * handing the region to a copier or filler chosen by its sample size. Set and SetChannels reject a
 * store channel number of kMaxChannels or more by leaving channelCount 0.
 */
#include "pixels/PixelRegion.h"

#include "pixels/BlockCopier.h"
#include "pixels/BlockPrimitives.h"
#include "pixels/PixelOperation.h"

namespace ov {

const std::uint16_t IdentityChannelList[kMaxChannels] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                         12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

bool PixelRegion::Set(const Rect& r, PixelStore* s, std::int32_t stride, std::int32_t rows,
                      std::uint16_t count, const std::uint16_t* channelList, std::int32_t isBottomUp) {
  rect = r;
  store = s;
  rowStride = stride;
  bufferRows = rows;
  bottomUp = isBottomUp;
  pixelStep = s ? s->pixelStep : 0;
  // channelCount is zeroed before the list is checked, so a rejected list leaves no channels while
  // the other fields are already updated.
  channelCount = 0;
  if (count > kMaxChannels) return false;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (channelList[i] >= kMaxChannels) return false;
    channels[i] = channelList[i];
  }
  channelCount = count;
  return true;
}

void PixelRegion::SetOverStore(const Rect& r, PixelStore* s) {
  // Describes a top-down buffer exactly the size of the rect: a 10x4 rect with 3-byte pixels gets
  // stride 30 and 4 rows. s is dereferenced, so it must not be null.
  Set(r, s, r.Width() * s->pixelStep, r.Height(), s->channelCount, IdentityChannelList, 0);
}

bool PixelRegion::SelectChannels(const PixelRegion& src, std::uint16_t count, const std::uint16_t* indexList) {
  const PixelRegion from = src;  // src may be this region
  *this = from;
  pixelStep = store ? store->pixelStep : 0;
  if (count > kMaxChannels) {
    channelCount = 0;
    return false;
  }
  channelCount = count;
  for (std::uint16_t i = 0; i < count; ++i)
    channels[i] = indexList[i] < kMaxChannels ? from.channels[indexList[i]] : kMaxChannels;
  return true;
}

bool PixelRegion::SetChannels(const std::uint16_t* list) {
  for (std::uint16_t i = 0; i < channelCount; ++i) {
    if (list[i] >= kMaxChannels) {
      channelCount = 0;
      return false;
    }
    channels[i] = list[i];
  }
  return true;
}

PixelRegion PixelRegion::SubRegion(const Rect& rel) const {
  // An empty region comes back unchanged. Otherwise rel is taken from rect's top-left and is not
  // clipped: top 10 and left 20 with rel (0,0,5,8) give the rect 10,20,15,28.
  if (IsEmpty()) return *this;
  PixelRegion result = *this;
  result.rect = Rect(rect.top + rel.top, rect.left + rel.left, rect.top + rel.bottom, rect.left + rel.right);
  return result;
}

PixelRegion PixelRegion::SubRegionChannels(const Rect& rel, std::uint16_t count,
                                           const std::uint16_t* indexList) const {
  PixelRegion result = SubRegion(rel);
  result.SelectChannels(result, count, indexList);
  return result;
}

PixelRegion PixelRegion::Resized(const PixelRegion& r, std::int32_t width, std::int32_t height,
                                 std::uint16_t count) {
  // The top-left corner stays where it is and only bottom and right move; a count above
  // kMaxChannels leaves no channels.
  if (r.IsEmpty() || (r.Width() == width && r.Height() == height && r.channelCount == count)) return r;
  PixelRegion result = r;
  result.rect = Rect(r.rect.top, r.rect.left, r.rect.top + height, r.rect.left + width);
  result.channelCount = count > kMaxChannels ? 0 : count;
  return result;
}

PixelRegion PixelRegion::AlignedForOrientation(const PixelRegion& r, std::int32_t width, std::int32_t height,
                                               std::uint16_t count, std::int32_t o) {
  if (r.IsEmpty() || (r.Width() == width && r.Height() == height && r.channelCount == count)) return r;
  PixelRegion result = Resized(r, width, height, count);
  // Orientations 2, 3, 5 and 7 start at the bottom, and 1, 3, 6 and 7 start at the right. For
  // these, a shrunken window is shifted to keep that edge: a height of 100 trimmed to 60 under
  // orientation 2 moves top and bottom down by 40.
  const bool startsAtBottom = o == 2 || o == 3 || o == 5 || o == 7;
  const bool startsAtRight = o == 1 || o == 3 || o == 6 || o == 7;
  if (height < r.Height() && startsAtBottom) {
    const std::int32_t d = r.Height() - height;
    result.rect.top += d;
    result.rect.bottom += d;
  }
  if (width < r.Width() && startsAtRight) {
    const std::int32_t d = r.Width() - width;
    result.rect.left += d;
    result.rect.right += d;
  }
  return result;
}

std::uint8_t* PixelRegion::ChannelOrigin(std::uint16_t i) const {
  if (i >= channelCount || !store || channels[i] >= kMaxChannels) return nullptr;
  std::uint8_t* base = store->ChannelData(channels[i]);
  if (!base) return nullptr;
  // In a bottom-up buffer the rect's lowest row sits at memory row bufferRows minus bottom: with
  // 100 rows and rect rows 10..20, the origin is memory row 80.
  const std::ptrdiff_t row = bottomUp ? std::ptrdiff_t{bufferRows} - rect.bottom : rect.top;
  return base + std::ptrdiff_t{rect.left} * pixelStep + row * rowStride;
}

StrideWalker PixelRegion::MakeWalker() const {
  StrideWalker w;
  w.Set(Width(), Height(), pixelStep, rowStride, bottomUp);
  return w;
}

void PixelRegion::ClearLayout() {
  rect.Clear();
  channelCount = 0;
  rowStride = 0;
  bufferRows = 0;
  store = nullptr;
  pixelStep = 0;
  bottomUp = 0;
}

int PixelRegion::CopyFrom(const PixelRegion& source) const {
  PixelOperation* copier = GetBlockCopier(SampleSize());
  // RunFitted trims both regions to their common size and channel count first. The copier is then
  // disposed of by the holder protocol, so a shared copier is left alive.
  const int status = copier->RunFitted(source, *this);
  DisposeOperation(copier);
  return status;
}

// Hands the value and this region to the filler chosen for the region's sample size.
void PixelRegion::Fill(std::int32_t value) const { GetRegionFiller(SampleSize()).Fill(value, *this); }

}  // namespace ov
