#include "codec/engine/EncodeSteps.h"

#include "codec/engine/CodecErrors.h"

namespace ov {
namespace {

// Whether the layout reads the caller's buffer k (a pad position's buffer is never read).
bool UsesPosition(const ParsedPixelFormat& layout, std::uint16_t count, std::uint16_t position) {
  for (std::uint16_t k = 0; k < count; ++k)
    if (layout.positions[k] == position) return true;
  return false;
}

// The staging regions over this call's buffers, which hold `area` (the image, or in strip
// mode the tile); the regions address them from the area's top-left.
std::int32_t BuildStaging(EncodeContext& ctx, const Rect& area, const void* const* buffers,
                          const std::int32_t* strides) {
  const ParsedPixelFormat& L = ctx.layout;
  ctx.staged = area;
  const std::int32_t w = area.Width(), h = area.Height();
  const Rect r(0, 0, h, w);
  const std::int32_t pixels = static_cast<std::int32_t>(std::int64_t{w} * h > INT32_MAX ? INT32_MAX : std::int64_t{w} * h);
  const std::uint16_t c = L.colourChannels, p = L.samplesPerPixel, e = ctx.extraCount;
  const std::int16_t colourBits = static_cast<std::int16_t>(L.colourBits);
  const std::int16_t extraBits = static_cast<std::int16_t>(L.organisation == 0 ? L.extraBits : L.colourBits);
  auto bytes = [](const void* b) { return static_cast<std::uint8_t*>(const_cast<void*>(b)); };

  ctx.colour.ClearLayout();
  ctx.extra.ClearLayout();
  if (L.organisation != 0) {
    // One store over every sample position: planar buffers or one interleaved buffer.
    const std::uint16_t all = static_cast<std::uint16_t>(p + e);
    PixelStore* store = nullptr;
    if (L.planar) {
      std::uint8_t* data[kMaxChannels] = {};
      for (std::uint16_t k = 0; k < all; ++k) {
        if (buffers[k] == nullptr && UsesPosition(L, static_cast<std::uint16_t>(c + e), k)) return kCodecNullPointer;
        data[k] = bytes(buffers[k]);
      }
      ctx.planar = PlanarStore(all, colourBits, pixels, data);
      store = &ctx.planar;
    } else {
      if (buffers[0] == nullptr) return kCodecNullPointer;
      ctx.interleaved = InterleavedStore(all, colourBits, pixels, bytes(buffers[0]));
      store = &ctx.interleaved;
    }
    if (c != 0) ctx.colour.Set(r, store, strides[0], h, c, L.positions, L.bottomUp);
    if (e != 0) ctx.extra.Set(r, store, strides[0], h, e, L.positions + c, L.bottomUp);
    return kCodecOk;
  }

  // Organisation 0: interleaved colour in buffer 0, extra channels one per buffer after it.
  if (c != 0) {
    if (buffers[0] == nullptr) return kCodecNullPointer;
    ctx.interleaved = InterleavedStore(p, colourBits, pixels, bytes(buffers[0]));
    ctx.colour.Set(r, &ctx.interleaved, strides[0], h, c, L.positions, L.bottomUp);
  }
  if (e == 0) return kCodecOk;
  if (L.alpha && e == 1) {
    ctx.extra.Set(r, &ctx.interleaved, strides[0], h, 1, L.positions + c, L.bottomUp);
    return kCodecOk;
  }
  std::uint8_t* data[kMaxChannels] = {};
  const std::uint16_t first = c != 0 ? 1 : 0;
  std::int32_t stride = strides[first];
  if (L.alpha) {
    // The alpha sample is copied into a plane of its own, in front of extra channels 1 on.
    stride = strides[1];
    if (stride < w) return kCodecWindowOutside;
    ctx.FreeScratch();
    std::size_t size = 0;
    if (!CheckedMultiply(static_cast<std::size_t>(stride), static_cast<std::size_t>(h), &size)) return kCodecNoMemory;
    ctx.alphaScratch = static_cast<std::uint8_t*>(Allocate(size));
    if (ctx.alphaScratch == nullptr) return kCodecNoMemory;
    data[0] = ctx.alphaScratch;
    for (std::uint16_t k = 1; k < e; ++k) {
      if (buffers[k] == nullptr) return kCodecNullPointer;
      data[k] = bytes(buffers[k]);
    }
  } else {
    for (std::uint16_t k = 0; k < e; ++k) {
      if (buffers[first + k] == nullptr) return kCodecNullPointer;
      data[k] = bytes(buffers[first + k]);
    }
  }
  ctx.planar = PlanarStore(e, extraBits, pixels, data);
  ctx.extra.Set(r, &ctx.planar, stride, h, e, IdentityChannelList, L.bottomUp);
  if (L.alpha) {
    PixelRegion alpha;
    alpha.Set(r, &ctx.interleaved, strides[0], h, 1, L.positions + c, L.bottomUp);
    PixelRegion plane = ctx.extra;
    plane.channelCount = 1;
    if (int status = plane.CopyFrom(alpha)) return MapCodecError(status);
  }
  return kCodecOk;
}

// The regions of the tile at `tile` (image coordinates) within the caller's regions.
void FeedTile(EncodeContext& ctx, const Rect& tile) {
  if (ctx.stripMode) {
    ctx.writer.FeedPixels(ctx.colour, ctx.extra);
    return;
  }
  const Rect at = tile.RelativeTo(ctx.frame.TopLeft());
  ctx.writer.FeedPixels(ctx.colour.SubRegion(at), ctx.extra.SubRegion(at));
}

// Steps 1 to 4 of coding: feed the tile the job waits for, step the job, and move on when
// the caller must supply the next tile or the image is complete.
int CodeRound(EncodeContext& ctx) {
  if (!ctx.strip.IsEmpty()) FeedTile(ctx, ctx.strip);
  std::int32_t imageDone = 0;
  Rect next;
  if (int status = ctx.writer.Step(&imageDone, &next)) return status;
  ctx.strip = next;
  if (ctx.stripMode && !ctx.strip.IsEmpty()) {
    ctx.state = kTakeBuffers;
  } else if (imageDone) {
    ctx.state = kEndImage;
  }
  return kStatusOk;
}

int StartSequenceImage(EncodeContext& ctx) {
  if (int status = ctx.writer.SetImageRect(ctx.changed, ctx.perImageValue)) return status;
  Rect first;
  if (int status = ctx.writer.StartImage(ctx.currentImage, &first)) return status;
  ctx.strip = first;
  ctx.state = kCodeChangedRect;
  return CodeRound(ctx);
}

int EndImage(EncodeContext& ctx) {
  // The image is kept for the next comparison first, so that a failure can be retried.
  if (ctx.sequence && ctx.currentImage + 1 < ctx.imageCount) {
    if (int status = KeepFrame(ctx)) return status;
  }
  if (int status = ctx.writer.EndImage()) return status;
  ++ctx.currentImage;
  ctx.done = 1;
  return kStatusOk;
}

std::int32_t RunRound(EncodeContext& ctx, const VXLGEncodeStepParams& params) {
  switch (ctx.state) {
    case kTakeBuffers: {
      const Rect area = ctx.stripMode ? ctx.strip : ctx.frame;
      if (std::int32_t result = BuildStaging(ctx, area, params.buffers, params.strides)) return result;
      if (!ctx.sequence) {
        ctx.state = kCodeWholeImage;
      } else if (ctx.currentImage > 0) {
        ctx.state = kFindChangedRect;
      } else {
        ctx.changed = ctx.frame;
        ctx.state = kStartImage;
      }
      return kCodecOk;
    }
    case kFindChangedRect:
      if (int status = FindChangedRect(ctx)) return MapCodecError(status);
      ctx.state = kStartImage;
      return kCodecOk;
    case kStartImage: return MapCodecError(StartSequenceImage(ctx));
    case kCodeWholeImage:
    case kCodeChangedRect: return MapCodecError(CodeRound(ctx));
    case kEndImage: return MapCodecError(EndImage(ctx));
    default: return kCodecBadSize;
  }
}

}  // namespace

std::int32_t RunEncodeSteps(EncodeContext& ctx, VXLGEncodeStepParams& params) {
  // Every call reads only the buffers it was given: regions taken at an earlier call are
  // laid over this call's buffers again (they hold the same pixels).
  if (!ctx.done && ctx.state != kTakeBuffers) {
    if (std::int32_t result = BuildStaging(ctx, ctx.staged, params.buffers, params.strides)) return result;
  }
  std::int32_t rounds = 0;
  while (!ctx.done) {
    // Each round moves the state only once its work has succeeded.
    if (std::int32_t result = RunRound(ctx, params)) return result;
    ++rounds;
    if (ctx.state == kTakeBuffers || params.stepMode == 0 || (params.stepMode == 1 && rounds >= 6)) break;
  }
  params.nextX = params.nextY = params.nextWidth = params.nextHeight = 0;
  if (ctx.done) {
    params.percent = 100;
    return kCodecOk;
  }
  if (ctx.stripMode && ctx.state == kTakeBuffers) {
    const XYWH tile = RectToXYWH(ctx.strip);
    params.nextX = tile.x;
    params.nextY = tile.y;
    params.nextWidth = tile.width;
    params.nextHeight = tile.height;
  }
  params.percent = static_cast<std::int32_t>(ctx.writer.JobProgress() * 100 / ctx.writer.JobTotal());
  return kCodecOk;
}

}  // namespace ov
