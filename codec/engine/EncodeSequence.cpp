#include "codec/engine/EncodeSteps.h"

#include <new>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/encoder/DiffRectFinder.h"

namespace ov {
namespace {

// The rectangle in which a group of the caller's pixels differs from the kept image, in
// frame-relative coordinates; empty for a group without channels.
int ChangedInGroup(const PixelRegion& caller, const PixelRegion& kept, std::uint16_t bytes, Rect* out) {
  *out = Rect();
  if (caller.channelCount == 0) return 0;
  return SelectDiffRectFinder(bytes)->Find(caller, kept, out);
}

Rect Union(const Rect& a, const Rect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Rect(a.top < b.top ? a.top : b.top, a.left < b.left ? a.left : b.left,
              a.bottom > b.bottom ? a.bottom : b.bottom, a.right > b.right ? a.right : b.right);
}

}  // namespace

int FindChangedRect(EncodeContext& ctx) {
  if (ctx.previous == nullptr || !ctx.previous->IsAllocated()) return kStatusEmptyFrame;
  Rect colour, extra;
  if (int status = ChangedInGroup(ctx.colour, ctx.previous->ColourRegionAt(ctx.frame), ctx.colourBytes, &colour))
    return status;
  if (int status = ChangedInGroup(ctx.extra, ctx.previous->ExtraRegionAt(ctx.frame), ctx.extraBytes, &extra))
    return status;
  const Rect changed = Union(colour, extra);
  // An image equal to the previous one is stored as its top-left pixel, the smallest image
  // a file can hold: the container keeps a tile's padding below 8, so a tile of no pixels
  // (padded to 8) would be refused by the writer and by every reader.
  ctx.changed = changed.IsEmpty() ? Rect(0, 0, 1, 1) : changed;
  ctx.changed.Offset(ctx.frame.TopLeft());
  return 0;
}

int KeepFrame(EncodeContext& ctx) {
  if (ctx.previous == nullptr) {
    FrameStore* made = new (std::nothrow) FrameStore;
    if (made == nullptr) return kStatusNoMemory;
    made->SetFormat(ctx.layout.format, ctx.extraCount);
    // The kept samples are as wide as the staging stores they are compared with: extra
    // channels of a 5-5-5 layout travel in 16-bit samples beside the colour words.
    made->colourDepth = static_cast<std::int16_t>(ctx.layout.colourBits);
    made->extraDepth =
        static_cast<std::int16_t>(ctx.layout.organisation == 0 ? ctx.layout.extraBits : ctx.layout.colourBits);
    made->SetRect(ctx.frame);
    ctx.previous = made;
  }
  if (!ctx.previous->IsAllocated()) {
    if (int status = ctx.previous->Allocate()) return status;
  }
  if (ctx.colour.channelCount != 0) {
    if (int status = ctx.previous->ColourRegionAt(ctx.frame).CopyFrom(ctx.colour)) return status;
  }
  if (ctx.extra.channelCount != 0) {
    if (int status = ctx.previous->ExtraRegionAt(ctx.frame).CopyFrom(ctx.extra)) return status;
  }
  return 0;
}

}  // namespace ov
