/*
 * Runs one palette tile through copying, optional zero padding, Adam7 coding and the write, one
 * stage per Step call. Allocate prepares 8-deep working planes, the zero border fill and the codec
 * for the first tile. A failing stage returns its status and leaves tileState unchanged, so the
 * job can call Step again.
 */
#include "codec/engine/encoder/IndexPlaneEncoder.h"

#include "codec/format/VxlLayout.h"
#include "scaling/BorderFill.h"

namespace ov {

int IndexPlaneEncoder::StateClass() const {
  if (tileState == kWaitPixels) return kEncoderWantsPixels;
  return tileState == kDone ? kEncoderTileDone : kEncoderWorking;
}

int IndexPlaneEncoder::Allocate() {
  if (int status = AllocateWorkStore(8)) return status;
  border = GetBorderFill(BorderFillZero);
  if (border == nullptr) return 1;
  const Rect first = grid.FirstTileSize();
  // For Adam7PlaneCodec, SetSize does nothing and Allocate just returns 0.
  codec.SetSize(static_cast<std::uint32_t>(first.Width()), static_cast<std::uint32_t>(first.Height()));
  return codec.Allocate();
}

int IndexPlaneEncoder::Copy() {
  // The indices go as they are: plane 0 from the colour region, the rest from the extras.
  if (HasColour()) {
    if (int status = WorkColour().CopyFrom(colour)) return status;
  }
  if (HasExtras()) {
    if (int status = WorkExtras().CopyFrom(extra)) return status;
  }
  return 0;
}

int IndexPlaneEncoder::Step() {
  switch (tileState) {
    case kCopy:
      if (int status = Copy()) return status;
      // Tiles whose sides are already multiples of 8, and at least 8, skip the zero fill.
      tileState = padding ? kPad : kCode;
      return 0;
    case kPad:
      if (int status = border->Fill(tileRect.Width(), tileRect.Height(), workRegion)) return status;
      tileState = kCode;
      return 0;
    case kCode:
      if (int status = NewPlaneStreams()) return status;
      if (int status = codec.Encode(workRegion, streams)) return status;
      TakePassTables(codec);
      tileState = kWrite;
      return 0;
    case kWrite:
      if (int status = WriteTile(MethodAdam7)) return status;
      tileState = kDone;
      return 0;
    default:
      return 0;
  }
}

}  // namespace ov
