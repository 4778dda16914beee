/*
 * Drives one decode, call by call, as a state machine over DecodeContext.state. For a single
 * image, Prepare selects it and enters state 2, waiting for the caller's buffers. For a sequence,
 * Prepare enters state 0 and the frames are composed into a held frame. State 0 finds the next
 * contributing image, 1 configures the view and selects it, 2 lays out the caller's buffers, 3
 * renders, and 4 or 5 copy the composed frame whole or reduced. Step runs states as its step mode
 * allows and reports the next band, the delivered rect and a percent.
 */
#include "codec/engine/decode/ImageDecodeSteps.h"

#include <algorithm>
#include <cstring>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/DecodeContext.h"
#include "codec/engine/PaletteSpec.h"
#include "codec/engine/decode/DecodeBudget.h"
#include "codec/format/AvailabilityMap.h"
#include "pixels/PixelFormat.h"
#include "scaling/ResampleMethod.h"
#include "scaling/ResamplerFactory.h"

namespace ov {
namespace {

bool IsIndexedFormat(std::int32_t format) { return format == Indexed8 || format == Indexed8Dithered; }

// Formats whose samples are codes rather than levels: reduced by picking, never by averaging.
bool HoldsCodes(std::int32_t format) {
  return IsIndexedFormat(format) || format == Rgb555 || format == Rgb555Dithered;
}

// Every target pixel takes the source pixel under its centre.
void PickNearest(const PixelRegion& source, const PixelRegion& target) {
  // Target row y takes source row floor((2y+1)·sh / (2·th)), the one under its centre. For
  // example, sh 10 and th 4 give rows 1, 3, 6 and 8; columns work the same way.
  const std::int32_t sw = source.Width(), sh = source.Height(), tw = target.Width(), th = target.Height();
  const std::uint16_t bytes = source.SampleSize();
  // Nothing is written for an empty source or when the sample sizes differ, and only channels
  // present in both regions are copied.
  if (sw <= 0 || sh <= 0 || bytes != target.SampleSize()) return;
  const std::uint16_t n = std::min(source.channelCount, target.channelCount);
  for (std::uint16_t c = 0; c < n; ++c) {
    const PixelRegion s = source.SubRegionChannels(Rect(0, 0, sh, sw), 1, &c);
    const PixelRegion t = target.SubRegionChannels(Rect(0, 0, th, tw), 1, &c);
    for (std::int32_t y = 0; y < th; ++y) {
      const std::int32_t sy = static_cast<std::int32_t>((2 * std::int64_t{y} + 1) * sh / (2 * std::int64_t{th}));
      for (std::int32_t x = 0; x < tw; ++x) {
        const std::int32_t sx = static_cast<std::int32_t>((2 * std::int64_t{x} + 1) * sw / (2 * std::int64_t{tw}));
        t.SubRegion(Rect(y, x, y + 1, x + 1)).CopyFrom(s.SubRegion(Rect(sy, sx, sy + 1, sx + 1)));
      }
    }
  }
}

}  // namespace

void ImageDecodeSteps::AttachFile(VxlFileFacade* facade) {
  file = facade;
  view.SetFacade(facade);
}

void ImageDecodeSteps::InputReplaced(DecodeContext&) {
  // A composition starts afresh on the new bytes.
  frame.FreeStores();
  // With the frame's stores freed, the next sequence Prepare restarts because it tests
  // frame.IsAllocated().
  composed = Composition();
}

void ImageDecodeSteps::EndImage(DecodeContext&) {
  view.EndImage();
  caller.Clear();
  regionsFresh = false;
  bandPending = false;
}

std::int32_t ImageDecodeSteps::CallerExtraBits(const DecodeContext& context) const {
  const ParsedPixelFormat& f = context.request.layout;
  // Organisation 0 keeps extras at their own depth; every other organisation stores them at the
  // colour depth.
  return f.organisation == 0 ? f.extraBits : f.colourBits;
}

ImageDecodeSteps::Composition ImageDecodeSteps::Describe(const DecodeContext& context) const {
  Composition c;
  c.output = context.request.output;
  c.window = context.request.window;
  c.format = context.request.layout.format;
  c.extraCount = context.request.extraCount;
  for (std::uint16_t i = 0; i < c.extraCount && i < kMaxChannels; ++i) c.extraList[i] = context.request.extraList[i];
  c.extraBits = CallerExtraBits(context);
  return c;
}

// Two requests match when output, window, format, extra count, extra bits and the listed extras
// agree. The palette is not compared.
bool ImageDecodeSteps::Same(const Composition& a, const Composition& b) {
  if (a.output != b.output || a.window != b.window || a.format != b.format || a.extraCount != b.extraCount ||
      a.extraBits != b.extraBits)
    return false;
  return std::equal(a.extraList, a.extraList + a.extraCount, b.extraList);
}

std::int32_t ImageDecodeSteps::Prepare(DecodeContext& context) {
  view.EndImage();
  caller.Clear();
  // Any renderer and caller layout of an earlier call are dropped, so a new request starts with no
  // band pending.
  regionsFresh = bandPending = false;
  delivered = Rect();
  const DecodeRequest& request = context.request;
  context.centring = Point();
  context.outputCopy = request.output;
  context.windowCopy = request.window;
  reachable = request.reachableMode != 0;
  reachableWindow = request.window;

  if (context.sequenceFlag) {
    if (int status = sequence.Attach(file)) return MapCodecError(status);
    // An output the frames' colour model cannot give is refused now, not at every step.
    const Palette* palette = context.palette.count > 0 ? &context.palette : nullptr;
    if (int status = view.SetOutput(request.layout.format, request.extraCount, request.extraList, palette))
      return MapCodecError(status);
    // Every image up to the requested one is checked, since each may contribute to the frame.
    // view.EndImage then drops what the checks read, the palette copy included.
    for (std::int32_t i = 0; i <= context.requestedImage; ++i)
      if (int status = view.CheckImage(i)) return MapCodecError(status);
    view.EndImage();
    sequence.SetRects(request.output, request.window);
    sequence.Select(context.requestedImage);
    // Forward from the frame already composed, unless the request changed or went back
    // further than the frame it holds.
    const Composition wanted = Describe(context);
    // A restart happens when nothing is composed, the frame is gone, the request changed, or the
    // request lies more than one image back. With currentImage 5, requested 3 restarts (4 < 5) but
    // requested 4 does not.
    const bool restart = context.currentImage == 0 || !frame.IsAllocated() || !Same(wanted, composed) ||
                         context.requestedImage + 1 < context.currentImage;
    if (restart) {
      context.currentImage = 0;
      composed = Composition();
      frame.SetFormat(request.layout.format, request.extraCount);
      frame.extraDepth = static_cast<std::int16_t>(wanted.extraBits);  // as the caller's extra samples
      frame.SetRect(request.window);
      // The composed frame is held through every image's decode, within the decode's limit.
      if (frame.Bytes() > DecodeMemoryLimit()) return kCodecNoMemory;
      if (int status = frame.Allocate()) return MapCodecError(status);
      composed = wanted;
    }
    // Each image's renderer learns the frame's size through heldBytes; the single-image path sets
    // it to 0.
    view.heldBytes = frame.Bytes();
    // composedFrom marks where this run of composition starts, and the percent counts images from
    // there.
    composedFrom = context.currentImage;
    context.state = 0;
    return kCodecOk;
  }

  // A single image goes straight to state 2, with its first band known and the machine waiting for
  // the caller's buffers.
  context.currentImage = context.requestedImage;
  view.heldBytes = 0;
  if (std::int32_t result = ConfigureView(context)) return result;
  Rect band;
  if (int status = view.SelectImage(context.currentImage, &band)) return MapCodecError(status);
  context.bandRect = band;
  context.state = 2;
  return kCodecOk;
}

std::int32_t ImageDecodeSteps::ComputeReachableRect(DecodeContext& context, Rect* output, Rect* window) {
  const DecodeRequest& request = context.request;
  // Without a progress table the full request is used, and reachable mode is switched off for the
  // rest of the decode.
  if (!file->HasProgressTable()) {
    *output = request.output;
    *window = request.window;
    reachable = false;
    return kCodecOk;
  }
  AvailabilityMap map;
  if (int status = map.Attach(file)) return MapCodecError(status);
  map.outputRect = request.output;
  map.windowRect = request.window;
  map.imageIndex = context.requestedImage;
  Rect out, part;
  if (int status = map.ReachableRects(&out, &part)) return MapCodecError(status);
  // What cannot be shown at all still shows one pixel.
  if (out.IsEmpty() || part.IsEmpty()) {
    // For example, an empty out of height 0 and width 300 becomes 1×300, with a 1×1 window.
    out = Rect(0, 0, std::max(out.Height(), 1), std::max(out.Width(), 1));
    part = Rect(0, 0, 1, 1);
  }
  // A scale that grows one axis must not outgrow the caller's window: the reachable
  // window is cut to the window's size, and the offsets stay at 0 or above.
  const std::int32_t w = std::min(part.Width(), request.window.Width());
  const std::int32_t h = std::min(part.Height(), request.window.Height());
  part = Rect(part.top, part.left, part.top + h, part.left + w).Intersect(out);
  // The reachable part is centred in the window: window width 400 and part width 250 give centring
  // x of 75.
  context.centring = Point{(request.window.Width() - part.Width()) / 2, (request.window.Height() - part.Height()) / 2};
  *output = out;
  *window = part;
  return kCodecOk;
}

std::int32_t ImageDecodeSteps::ConfigureView(DecodeContext& context) {
  const DecodeRequest& request = context.request;
  // Reachable rects are worked out here only for a single image; in a sequence, state 0 sets the
  // copies from each contribution.
  if (reachable && !context.sequenceFlag) {
    Rect out, part;
    if (std::int32_t result = ComputeReachableRect(context, &out, &part)) return result;
    context.outputCopy = out;
    context.windowCopy = part;
    reachableWindow = part;
  }
  view.SetMethods(request.enlarge, request.resample);
  view.extraSampleBits = CallerExtraBits(context);
  const Palette* palette = context.palette.count > 0 ? &context.palette : nullptr;
  if (int status = view.SetOutput(request.layout.format, request.extraCount, request.extraList, palette))
    return MapCodecError(status);
  const Rect& out = context.outputCopy;
  if (int status = view.SetRects(Rect(0, 0, out.Height(), out.Width()), context.windowCopy.RelativeTo(out.TopLeft())))
    return MapCodecError(status);
  return kCodecOk;
}

std::int32_t ImageDecodeSteps::Step(DecodeContext& context, VXLGDecodeStepParams& params) {
  params.percent = 0;
  params.nextX = params.nextY = params.nextWidth = params.nextHeight = 0;
  params.deliveredX = params.deliveredY = params.deliveredWidth = params.deliveredHeight = 0;
  delivered = Rect();
  std::int32_t steps = 0;
  // Step mode 0 runs one state per call, mode 1 up to six, and other modes run until finished.
  // Every mode stops on reaching state 2 so the caller can supply buffers.
  while (!context.finished) {
    if (std::int32_t result = RunState(context, params)) return result;
    ++steps;
    if (context.state == 2 || params.stepMode == 0 || (params.stepMode == 1 && steps >= 6)) break;
  }
  const XYWH d = RectToXYWH(delivered);
  params.deliveredX = d.x;
  params.deliveredY = d.y;
  params.deliveredWidth = d.width;
  params.deliveredHeight = d.height;
  // The next band is reported only in band mode while buffers are awaited, moved by the centring
  // offset into the caller's window.
  if (context.request.bandMode && context.state == 2 && !context.finished) {
    params.nextX = context.bandRect.left + context.centring.x;
    params.nextY = context.bandRect.top + context.centring.y;
    params.nextWidth = context.bandRect.Width();
    params.nextHeight = context.bandRect.Height();
  }
  if (context.finished) {
    params.percent = 100;
  } else {
    // A sequence's images are composed one after another, in the order of their indices:
    // each has its share of the whole, so that the percent goes on from one to the next.
    const std::uint64_t total = std::max<std::uint32_t>(view.WorkTotal(), 1);
    std::uint64_t images = 1, before = 0;
    if (context.sequenceFlag) {
      images = static_cast<std::uint64_t>(std::max(context.requestedImage - composedFrom + 1, 1));
      before = static_cast<std::uint64_t>(std::clamp<std::int64_t>(context.currentImage - composedFrom, 0,
                                                                   static_cast<std::int64_t>(images)));
    }
    // The percent is (before·total + done)·100 / (images·total), held at 99 until finished. With
    // images 0 to 3, at image 2 with 100 of 200 units done, (400+100)·100/800 gives 62.
    const std::uint64_t percent = (before * total + view.WorkDone()) * 100 / (images * total);
    params.percent = static_cast<std::int32_t>(std::min<std::uint64_t>(percent, 99));
  }
  return kCodecOk;
}

std::int32_t ImageDecodeSteps::RunState(DecodeContext& context, const VXLGDecodeStepParams& params) {
  switch (context.state) {
    // State 0 asks for the next image from currentImage that contributes to the requested frame;
    // none left means the frame is complete.
    case 0: {
      std::int32_t image = 0;
      Rect out, part;
      bool none = true;
      if (int status = sequence.NextContribution(context.currentImage, &image, &out, &part, &none))
        return MapCodecError(status);
      if (none) {
        context.state = 4;
        // reachable is tested again below because ComputeReachableRect clears it when the file has
        // no progress table.
        if (reachable) {
          Rect reachedOutput, reachedWindow;
          if (std::int32_t result = ComputeReachableRect(context, &reachedOutput, &reachedWindow)) return result;
          // The reduced copy of state 5 is used only when both reachable dimensions differ from
          // the requested output. Otherwise the whole frame is copied and centring is cleared.
          if (reachable && reachedOutput.Width() != context.request.output.Width() &&
              reachedOutput.Height() != context.request.output.Height()) {
            reachableWindow = reachedWindow;
            context.state = 5;
          } else {
            context.centring = Point();
          }
        }
        return kCodecOk;
      }
      // contributionPart places each band of this image inside the composed frame when Render
      // picks its targets.
      context.currentImage = image;
      context.outputCopy = out;
      context.windowCopy = part;
      contributionPart = part;
      context.state = 1;
      return kCodecOk;
    }
    case 1: {
      if (std::int32_t result = ConfigureView(context)) return result;
      Rect band;
      if (int status = view.SelectImage(context.currentImage, &band)) return MapCodecError(status);
      context.bandRect = band;
      context.state = 2;
      return kCodecOk;
    }
    case 2:
      if (std::int32_t result = LayOutCaller(context, params)) return result;
      context.state = 3;
      return kCodecOk;
    case 3:
      return Render(context);
    case 4:
    case 5:
      // The composed frame goes into the buffers of this call.
      if (std::int32_t result = LayOutCaller(context, params)) return result;
      return CopyFrame(context, context.state == 5);
    default:
      return kCodecRendererNotReady;
  }
}

std::int32_t ImageDecodeSteps::LayOutCaller(DecodeContext& context, const VXLGDecodeStepParams& params) {
  const DecodeRequest& request = context.request;
  const bool bands = request.bandMode != 0;
  // Band mode lays out buffers of the band's size; otherwise they cover the whole window.
  const Rect size = bands ? context.bandRect : request.window;
  if (std::int32_t result = caller.Layout(request.layout, request.extraCount, params.planes, params.strides,
                                          size.Width(), size.Height()))
    return result;
  // Centring applies only to a single image in window mode; a sequence centres when CopyFrame
  // reduces.
  if (!bands && !context.sequenceFlag) caller.Centre(context.centring, reachableWindow.Width(), reachableWindow.Height());
  regionsFresh = true;
  return kCodecOk;
}

std::int32_t ImageDecodeSteps::Render(DecodeContext& context) {
  const DecodeRequest& request = context.request;
  const bool bands = request.bandMode != 0;
  if (view.WaitingForTargets()) {
    const Rect band = view.Renderer()->BandRect();
    // In band mode each band needs buffers laid out after it was announced. Without them the
    // machine returns to state 2, and Step stops to ask the caller.
    if (bands && !regionsFresh) {
      // The caller supplies the next band's buffers first.
      context.bandRect = band;
      context.state = 2;
      return kCodecOk;
    }
    PixelRegion colour, extra;
    // For a sequence, the target is the frame part under this band, moved by the contribution's
    // place. In band mode it is the caller's band-sized regions; otherwise, the band's part of the
    // centred regions.
    if (context.sequenceFlag) {
      Rect at = band;
      at.Offset(contributionPart.TopLeft());
      colour = frame.ColourRegionAt(at);
      extra = frame.ExtraRegionAt(at);
    } else if (bands) {
      colour = caller.colour;
      extra = caller.extra;
    } else {
      colour = caller.centredColour.SubRegion(band);
      extra = caller.centredExtra.SubRegion(band);
    }
    if (int status = view.RenderInto(colour, extra)) return MapCodecError(status);
    // Marking the buffers as used makes the next band ask for fresh ones.
    regionsFresh = false;
    bandPending = true;
    currentBand = band;
  }

  Rect band, done;
  bool finished = false;
  if (int status = view.Step(&band, &done, &finished)) return MapCodecError(status);
  // A band is complete once the renderer finishes or starts waiting for the next band's targets.
  if (bandPending && (finished || view.WaitingForTargets())) {
    // The band is complete: in band mode its first extra channel reaches the alpha
    // samples now, before the caller hands the band on.
    if (bands && !context.sequenceFlag)
      if (int status = caller.CopyAlpha(Rect(0, 0, currentBand.Height(), currentBand.Width())))
        return MapCodecError(status);
    bandPending = false;
  }
  if (!finished) {
    // The buffers of the band just rendered are the caller's again; fresh ones wait.
    if (bands && view.WaitingForTargets() && !regionsFresh) {
      context.bandRect = view.Renderer()->BandRect();
      context.state = 2;
    }
    return kCodecOk;
  }

  // The computed palette is fetched and written back into the request's palette data only when the
  // caller's palette has free entries.
  if (!context.sequenceFlag && IsIndexedFormat(request.layout.format) && context.palette.FreeEntryCount() > 0) {
    if (int status = view.FetchPalette(&context.palette)) return MapCodecError(status);
    if (std::int32_t result = PaletteToSpec(context.palette, context.paletteData, context.paletteLayout)) return result;
  }
  // The renderer is dropped first; a sequence then moves on to the next image in state 0.
  view.EndImage();
  if (context.sequenceFlag) {
    ++context.currentImage;
    context.state = 0;
    return kCodecOk;
  }
  // Only the part the picture covers reaches the caller's alpha.
  if (!bands) {
    // shown is the reachable window at the centring offset, in caller window coordinates.
    const Rect shown = Rect::FromOriginSize(context.centring, reachableWindow.Width(), reachableWindow.Height());
    if (int status = caller.CopyAlpha(shown)) return MapCodecError(status);
  }
  // delivered is in caller window coordinates: the renderer's done rect moved by the centring
  // offset.
  delivered = done;
  delivered.Offset(context.centring);
  context.finished = 1;
  return kCodecOk;
}

std::int32_t ImageDecodeSteps::CopyFrame(DecodeContext& context, bool reduced) {
  const Rect& window = context.request.window;
  const std::int32_t format = context.request.layout.format;
  const PixelRegion colour = frame.ColourRegionAt(window);
  const PixelRegion extra = frame.ExtraRegionAt(window);
  Rect shown(0, 0, window.Height(), window.Width());
  // Without reduction, the window-sized frame regions are copied as they are and shown is the
  // whole window.
  if (!reduced) {
    if (!caller.colour.IsEmpty())
      if (int status = caller.colour.CopyFrom(colour)) return MapCodecError(status);
    if (!caller.extra.IsEmpty())
      if (int status = caller.extra.CopyFrom(extra)) return MapCodecError(status);
  } else {
    // The caller regions moved by the centring offsets, of the reachable size.
    caller.Centre(context.centring, reachableWindow.Width(), reachableWindow.Height());
    shown = Rect::FromOriginSize(context.centring, reachableWindow.Width(), reachableWindow.Height());
    // Formats holding codes are reduced by nearest pick so no in-between code is made. Levels and
    // extras go through an area-average resampler made for this one run and disposed after it.
    auto reduce = [&](const PixelRegion& from, const PixelRegion& to, bool codes) -> int {
      if (to.IsEmpty() || from.IsEmpty()) return 0;
      if (codes) {
        PickNearest(from, to);
        return 0;
      }
      PixelOperation* averager = CreateResampler(ResampleAreaAverage, to.SampleSize());
      if (averager == nullptr) return kStatusNoMemory;
      const int status = averager->RunFitted(from, to);
      DisposeOperation(averager);
      return status;
    };
    if (int status = reduce(colour, caller.centredColour, HoldsCodes(format))) return MapCodecError(status);
    if (int status = reduce(extra, caller.centredExtra, false)) return MapCodecError(status);
  }
  // When alpha goes through scratch, it reaches the caller's alpha samples only over shown.
  if (int status = caller.CopyAlpha(shown)) return MapCodecError(status);
  delivered = shown;
  context.finished = 1;
  return kCodecOk;
}

}  // namespace ov
