/*
 * Implements the C entry points of the VXLG decoder over a DecodeContext behind each handle. Each
 * call resolves its handle with EnterContext, checks that a file is open and that its indices are
 * in range, asks the file facade, and passes internal statuses through MapCodecError. Calls depend
 * on one another's state: SetDecoderInput opens the file, GetFileInfo stores the image count and
 * sequence flag that later index checks and StartDecode rely on, StartDecode parses the request
 * and prepares the step machine, DecodeStep runs it, and EndDecode releases the image.
 */
#include "codec/engine/DecoderInterface.h"

#include <algorithm>
#include <new>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/DecodeContext.h"
#include "codec/engine/PaletteSpec.h"
#include "codec/engine/decode/DecodeView.h"
#include "codec/format/AvailabilityMap.h"
#include "pixels/PixelFormat.h"

using namespace ov;

namespace {

bool ImageIndexInRange(const DecodeContext& context, std::int32_t index) {
  // The unsigned cast turns a negative index into a huge one, so one comparison rejects both
  // cases, e.g. -1 becomes 4294967295. imageCount stays 0 until VXLGGetFileInfo runs, so until
  // then every index fails.
  return static_cast<std::uint32_t>(index) < context.imageCount;
}

// The VXLGPixelFormat layout that shows a stored colour model as it is.
bool LayoutForModel(int model, std::int32_t* layout) {
  // The numbers are VXLGPixelFormat layout codes. A model whose pixel format is not listed has no
  // layout, and VXLGGetImageInfo then fails with -18006.
  switch (ColorModelToPixelFormat(model)) {
    case Samples8: *layout = 17; return true;
    case Gray8: *layout = 14; return true;
    case Gray12: *layout = 15; return true;
    case Indexed8: *layout = 12; return true;
    case Rgb8: *layout = 0; return true;
    case Cmyk8: *layout = 16; return true;
    case Lab8: *layout = 18; return true;
    default: return false;
  }
}

// Colour table n of the file; only numbers below the file's table count are asked for.
std::int32_t ReadFilePalette(DecodeContext& context, std::int32_t n, Palette* palette) {
  if (!context.file.IsOpen()) return kCodecNoInput;
  // n is checked for a negative value first, because the unsigned cast alone would let the facade
  // see a huge table number.
  if (n < 0 || static_cast<std::uint32_t>(n) >= context.file.GetPaletteCount())
    return MapCodecError(kStatusPaletteIndex);
  return MapCodecError(context.file.ReadPalette(static_cast<std::uint32_t>(n), palette));
}

// A chunk of the file (-1) or of an image, by number: its key and byte size.
std::int32_t FindChunk(DecodeContext& context, std::int32_t image, std::uint32_t number, std::uint32_t* key,
                       std::uint32_t* size) {
  if (!context.file.IsOpen()) return kCodecNoInput;
  // -1 selects the file's own chunks, which no image index check applies to.
  if (image != -1 && !ImageIndexInRange(context, image)) return kCodecIndexRange;
  std::uint32_t count = 0;
  if (int status = context.file.GetKeyedRecordCount(image, &count)) return MapCodecError(status);
  // Chunk numbers are unsigned, so the one test covers every out-of-range number, including a
  // count of 0.
  if (number >= count) return kCodecIndexRange;
  return MapCodecError(context.file.GetKeyedRecordList(image, number, key, size));
}

// The image record behind a channel-data block, after the checks both functions share.
std::int32_t ChannelImage(DecodeContext& context, const VXLGChannelData& params, ImageInfoRecord* info) {
  if (!context.file.IsOpen()) return kCodecNoInput;
  if (!ImageIndexInRange(context, params.imageIndex)) return kCodecIndexRange;
  // The record is cleared before the facade fills it, so fields the facade leaves alone read as
  // cleared.
  info->Clear();
  if (int status = context.file.GetImageInfo(params.imageIndex, info)) return MapCodecError(status);
  // The caller's entry array may be null only when the image has no extra channels.
  if (info->format.extraCount != 0 && params.entries == nullptr) return kCodecNullPointer;
  return kCodecOk;
}

// Parses the request of a decode block into the context, field after field; a field that
// fails leaves those before it stored.
std::int32_t ParseRequest(DecodeContext& context, const VXLGDecodeParams& p) {
  DecodeRequest& request = context.request;
  // A zero or negative output size is refused before anything is stored.
  if (p.outputWidth <= 0 || p.outputHeight <= 0) return kCodecEmptyOutput;
  // The rect takes top, left, bottom, right, so the output spans rows 0 to height and columns 0 to
  // width.
  request.output = Rect(0, 0, p.outputHeight, p.outputWidth);

  // In 64 bits: x + w and y + h of a caller's window may lie beyond the int32 range.
  const std::int64_t left = p.windowX, top = p.windowY;
  // For example, windowX 2147483640 with width 20 gives a right edge of 2147483660, which int32
  // could not hold.
  const std::int64_t right = left + p.windowWidth, bottom = top + p.windowHeight;
  // A zero or negative window width or height selects the whole output instead of failing.
  if (right <= left || bottom <= top) {
    request.window = request.output;
  } else if (left < 0 || top < 0 || right > p.outputWidth || bottom > p.outputHeight) {
    return kCodecWindowOutside;
  } else {
    request.window = Rect(static_cast<std::int32_t>(top), static_cast<std::int32_t>(left),
                          static_cast<std::int32_t>(bottom), static_cast<std::int32_t>(right));
  }

  // Only the low 16 bits count, e.g. 0x10003 requests 3 extra channels.
  const std::uint16_t extraCount = static_cast<std::uint16_t>(p.extraCount & 0xFFFF);
  // A caller's partial value of 0 asks for reachable-only rendering, and any other value turns it
  // off.
  request.reachableMode = p.partial == 0 ? 1 : 0;
  // Only the value 1 turns on band mode, so any other value leaves it off.
  request.bandMode = p.bandMode == 1 ? 1 : 0;
  if (!ScaleMethodsForCode(p.scaleMethod, &request.enlarge, &request.resample)) return kCodecScaleMethod;
  if (std::int32_t result = ParsePixelFormat(p.pixelFormat, &request.layout)) return result;
  if (std::int32_t result = CheckChannelCounts(request.layout, extraCount)) return result;

  // The previous list is freed only after the format and channel checks pass, and the count is
  // zeroed before allocating, so a failed allocation leaves a null list with count 0.
  context.FreeExtraList();
  request.extraCount = 0;
  if (extraCount > 0) {
    request.extraList = AllocateArray<std::uint16_t>(extraCount);
    if (request.extraList == nullptr) return kCodecNoMemory;
    for (std::uint16_t i = 0; i < extraCount; ++i)
      request.extraList[i] = static_cast<std::uint16_t>(p.extraList[i] & 0xFFFF);
  }
  request.extraCount = extraCount;

  const std::int32_t format = request.layout.format;
  // Both indexed formats need the caller's colour table, and nothing else does.
  if (format == Indexed8 || format == Indexed8Dithered) {
    // The count is tested on its low 16 bits, so 0x10000 counts as an empty table.
    if ((p.palette.count & 0xFFFF) == 0) return kCodecPaletteProblem;
    if (p.palette.data == nullptr) return kCodecNullPointer;
    if (std::int32_t result = PaletteFromSpec(p.palette, &context.palette)) return result;
    // The caller's data pointer and layout are kept so that computed colours can be written back
    // into the caller's table.
    context.paletteData = p.palette.data;
    context.paletteLayout = p.palette.layout;
  } else {
    // A palette left from an indexed decode would be handed to this one's output.
    context.ClearPalette();
  }
  return kCodecOk;
}

// Bytes of the file from its start that the request needs, by the progress table.
std::int32_t BytesNeeded(DecodeContext& context, std::uint32_t* bytes) {
  *bytes = 0;
  // A file without a progress table reports 0 bytes needed and succeeds.
  if (!context.file.HasProgressTable()) return kCodecOk;
  AvailabilityMap map;
  if (int status = map.Attach(&context.file)) return MapCodecError(status);
  map.outputRect = context.request.output;
  map.windowRect = context.request.window;
  // A sequence whose requested frame is composed already resumes one image past it.
  map.imageIndex = std::min(context.currentImage, context.requestedImage);
  // The map's answer depends on the output and window of the request, so it has to run after
  // ParseRequest and Prepare.
  return MapCodecError(map.BytesNeededForScale(bytes));
}

}  // namespace

extern "C" {

int32_t VXLGOpenDecoder(int32_t* handleOut) { return OpenContext<DecodeContext>(handleOut); }

int32_t VXLGCloseDecoder(int32_t handle) { return CloseContext<DecodeContext>(handle); }

int32_t VXLGSetDecoderInput(int32_t handle, VXLGInputParams* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, true, &refusal);
  if (context == nullptr) return refusal;
  // The out fields are zeroed first, so any failure below reports status 0 and a layer-0 length of
  // 0.
  params->status = 0;
  params->layer0Length = 0;
  if (params->data == nullptr) return kCodecNullPointer;
  // A stream addresses at most 2^31 - 1 bytes.
  if (params->byteCount > static_cast<std::uint32_t>(INT32_MAX)) return kCodecNoMemory;
  // ReplaceInput ends any decode under way before the new stream replaces the old one.
  if (int status = context->ReplaceInput(params->data, params->byteCount)) return MapCodecError(status);
  const int opened = context->file.Open(context->input);
  // Running out of data while opening does not fail the call: a truncated input is still accepted,
  // and the facade may then stay unopened.
  if (opened != kStatusOk && opened != kStatusEndOfData) return MapCodecError(opened);

  VxlFileFacade& file = context->file;
  // The layer-0 length is reported whether or not the file opened.
  const std::uint32_t layer0 = file.GetLayer0Length();
  params->layer0Length = layer0;
  if (file.IsOpen()) {
    const std::uint32_t declared = file.GetDataSize();
    // For example, with 5000 bytes declared and a layer 0 of 1200, an input of 3000 bytes gives 2,
    // an input of 1000 gives 1, and an input of 6000 gives 3.
    params->status = declared == 0                    ? 1
                     : declared <= params->byteCount  ? 3
                     : params->byteCount < layer0     ? 1
                                                      : 2;
  } else {
    // When the file did not open, the status is 1 if a layer-0 length was found and 0 otherwise.
    params->status = layer0 != 0 ? 1 : 0;
  }
  return kCodecOk;
}

int32_t VXLGGetFileInfo(int32_t handle, VXLGFileInfo* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, true, &refusal);
  if (context == nullptr) return refusal;
  if (!context->file.IsOpen()) return kCodecNoInput;
  FileInfoRecord info;
  if (int status = context->file.GetFileInfo(&info)) return MapCodecError(status);
  std::uint32_t chunks = 0;
  // -1 counts the file-level chunks, not those of an image.
  if (int status = context->file.GetKeyedRecordCount(-1, &chunks)) return MapCodecError(status);
  params->imageCount = info.imageCount;
  params->paletteCount = context->file.GetPaletteCount();
  params->sequenceFlag = static_cast<std::int32_t>(info.sequenceFlag);
  params->sequenceValue = info.sequenceValue;
  params->chunkCount = chunks;
  // These two fields are what ImageIndexInRange and the band-mode refusal of VXLGStartDecode read.
  context->imageCount = info.imageCount;
  context->sequenceFlag = info.sequenceFlag != 0 ? 1 : 0;
  return kCodecOk;
}

int32_t VXLGGetImageInfo(int32_t handle, VXLGImageInfo* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, true, &refusal);
  if (context == nullptr) return refusal;
  VxlFileFacade& file = context->file;
  if (!file.IsOpen()) return kCodecNoInput;
  const std::int32_t index = params->imageIndex;
  if (!ImageIndexInRange(*context, index)) return kCodecIndexRange;
  ImageInfoRecord info;
  info.Clear();
  if (int status = file.GetImageInfo(index, &info)) return MapCodecError(status);
  if (int status = CheckTilesCover(file, index)) return MapCodecError(status);
  std::int32_t layout = 0;
  // An image whose colour model has no layout fails the whole call, even though its geometry was
  // read.
  if (!LayoutForModel(info.format.model, &layout)) return kCodecBadPixelFormat;
  std::uint32_t chunks = 0;
  if (int status = file.GetKeyedRecordCount(index, &chunks)) return MapCodecError(status);

  // Every image of a sequence is shown in the frame that image 0 sets.
  Rect geometry = info.rect;
  if (context->sequenceFlag && index != 0) {
    ImageInfoRecord frame;
    frame.Clear();
    if (int status = file.GetImageInfo(0, &frame)) return MapCodecError(status);
    geometry = frame.rect;
  }
  // The reachable rect stays default-constructed when the file has no progress table or the
  // geometry is empty.
  Rect reachable;
  if (file.HasProgressTable() && !geometry.IsEmpty()) {
    AvailabilityMap map;
    if (int status = map.Attach(&file)) return MapCodecError(status);
    // The map is asked about the image at its full size, placed at the origin, with the whole
    // output as the window.
    map.outputRect = Rect(0, 0, geometry.Height(), geometry.Width());
    map.windowRect = map.outputRect;
    map.imageIndex = index;
    Rect window;
    // Only the reachable rect is reported, and the window result is dropped.
    if (int status = map.ReachableRects(&reachable, &window)) return MapCodecError(status);
  }

  const XYWH at = RectToXYWH(geometry), shown = RectToXYWH(reachable);
  params->x = at.x;
  params->y = at.y;
  params->width = at.width;
  params->height = at.height;
  params->reachableX = shown.x;
  params->reachableY = shown.y;
  params->reachableWidth = shown.width;
  params->reachableHeight = shown.height;
  params->layout = layout;
  params->extraCount = info.format.extraCount;
  params->paletteIndex = info.paletteIndex;
  params->perImageValue = info.perImageValue;
  params->chunkCount = chunks;
  return kCodecOk;
}

int32_t VXLGGetPaletteSize(int32_t handle, VXLGPaletteInfo* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, false, &refusal);
  if (context == nullptr) return refusal;
  Palette palette;
  if (std::int32_t result = ReadFilePalette(*context, params->paletteIndex, &palette)) return result;
  params->count = palette.count;
  return kCodecOk;
}

int32_t VXLGGetPalette(int32_t handle, VXLGPaletteData* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, false, &refusal);
  if (context == nullptr) return refusal;
  Palette palette;
  if (std::int32_t result = ReadFilePalette(*context, params->paletteIndex, &palette)) return result;
  if (std::int32_t result = PaletteToSpec(palette, params->destination, params->layout)) return result;
  // A transparent index of -1, meaning none, reaches the caller as 0xFFFF through the 16-bit cast.
  params->transparent = static_cast<std::uint16_t>(palette.transparentIndex);
  return kCodecOk;
}

int32_t VXLGGetChannelDataSizes(int32_t handle, VXLGChannelData* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, false, &refusal);
  if (context == nullptr) return refusal;
  ImageInfoRecord info;
  if (std::int32_t result = ChannelImage(*context, *params, &info)) return result;
  // Here entries is an array of 32-bit sizes, one per extra channel, so the caller must size it
  // from the extra count that VXLGGetImageInfo reports.
  auto* sizes = static_cast<std::uint32_t*>(params->entries);
  for (std::uint32_t i = 0; i < info.format.extraCount; ++i) sizes[i] = info.format.extraSizes[i];
  return kCodecOk;
}

int32_t VXLGGetChannelData(int32_t handle, VXLGChannelData* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, false, &refusal);
  if (context == nullptr) return refusal;
  ImageInfoRecord info;
  if (std::int32_t result = ChannelImage(*context, *params, &info)) return result;
  const ImageFormat& format = info.format;
  // Here the same entries field is an array of destination pointers, one per extra channel.
  auto* const* targets = static_cast<std::uint8_t* const*>(params->entries);
  // Every destination is checked before any is written.
  for (std::uint32_t i = 0; i < format.extraCount; ++i)
    if (targets[i] == nullptr && format.extraSizes[i] != 0) return kCodecNullPointer;
  // With no extra data at all, the call succeeds without touching any destination.
  if (format.DataSize() == 0) return kCodecOk;
  // Sizes that promise data while there is no stream to read it from count as corrupt.
  if (format.extraData == nullptr) return kCodecCorrupt;
  ByteStream& data = *format.extraData;
  // The stream is rewound and its error cleared, so each call reads the channels from the start.
  data.position = 0;
  data.error = 0;
  // Channels are read back to back in index order. A zero-length channel is skipped, which is why
  // its target may be null. A read that fails partway leaves the earlier targets already written.
  for (std::uint32_t i = 0; i < format.extraCount; ++i) {
    std::uint32_t length = format.extraSizes[i];
    if (length == 0) continue;
    if (int status = data.Read(targets[i], &length)) return MapCodecError(status);
  }
  return kCodecOk;
}

int32_t VXLGGetChunkInfo(int32_t handle, VXLGChunkInfo* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, false, &refusal);
  if (context == nullptr) return refusal;
  std::uint32_t key = 0, size = 0;
  if (std::int32_t result = FindChunk(*context, params->imageIndex, params->number, &key, &size)) return result;
  params->type = key;
  params->byteCount = size;
  return kCodecOk;
}

int32_t VXLGReadChunk(int32_t handle, VXLGChunkData* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, false, &refusal);
  if (context == nullptr) return refusal;
  std::uint32_t key = 0, size = 0;
  if (std::int32_t result = FindChunk(*context, params->imageIndex, params->number, &key, &size)) return result;
  // An empty chunk succeeds without looking at the destination, so a null destination is accepted
  // then.
  if (size == 0) return kCodecOk;
  if (params->destination == nullptr) return kCodecNullPointer;
  // A MemoryStream is sized by an int32, so a chunk larger than 2^31 - 1 bytes cannot be read into
  // one.
  if (size > static_cast<std::uint32_t>(INT32_MAX)) return kCodecCorrupt;
  // Exactly the chunk's size: the caller sized its buffer from VXLGGetChunkInfo.
  MemoryStream sink(static_cast<std::uint8_t*>(params->destination), static_cast<std::int32_t>(size));
  return MapCodecError(context->file.ReadKeyedRecord(params->imageIndex, params->number, sink));
}

int32_t VXLGProbeSignature(const void* data, uint32_t size, int32_t* isOurs) {
  // No handle is needed: the probe works on the caller's bytes alone.
  if (data == nullptr || isOurs == nullptr) return kCodecNullPointer;
  *isOurs = 0;
  // Only the first 8 bytes are read.
  const std::int32_t length = size > 8 ? 8 : static_cast<std::int32_t>(size);
  MemoryStream stream(static_cast<const std::uint8_t*>(data), length);
  const int status = ProbeVxlgSignature(stream);
  if (status == kStatusOk) {
    *isOurs = 1;
    return kCodecOk;
  }
  return status == kStatusEndOfData ? kCodecNeedMoreData : kCodecCorrupt;
}

int32_t VXLGStartDecode(int32_t handle, VXLGDecodeParams* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, true, &refusal);
  if (context == nullptr) return refusal;
  if (!context->file.IsOpen()) return kCodecNoInput;
  // The index is checked against the count stored by VXLGGetFileInfo.
  if (!ImageIndexInRange(*context, params->imageIndex)) return kCodecIndexRange;
  if (params->extraCount != 0 && params->extraList == nullptr) return kCodecNullPointer;

  // From here the request is replaced, whatever follows: a decode under way ends.
  if (context->started) context->EndDecode();
  // The requested image is stored before parsing, so it changes even when the request then fails.
  context->requestedImage = params->imageIndex;
  // Any failure from here on leaves started at 0, so VXLGDecodeStep answers -18059 until a
  // VXLGStartDecode succeeds.
  if (std::int32_t result = ParseRequest(*context, *params)) return result;
  // Band mode is refused on a sequence only after parsing, since bandMode is set by the parse.
  if (context->sequenceFlag && context->request.bandMode) return kCodecBandsOnSequence;
  if (std::int32_t result = context->steps->Prepare(*context)) return result;

  std::uint32_t bytes = 0;
  // This runs after Prepare, because the current image it reads for a sequence is set there.
  if (std::int32_t result = BytesNeeded(*context, &bytes)) return result;
  params->bytesNeeded = bytes;

  const DecodeRequest& request = context->request;
  // In band mode the first band is reported, shifted by the centring offsets, and the full size is
  // the largest band, which every band buffer must hold.
  if (request.bandMode) {
    const Rect& band = context->bandRect;
    const Rect full = context->steps->FullRect();
    params->deliveredX = band.left + context->centring.x;
    params->deliveredY = band.top + context->centring.y;
    params->deliveredWidth = band.Width();
    params->deliveredHeight = band.Height();
    params->fullWidth = full.Width();
    params->fullHeight = full.Height();
  } else {
    // Without band mode the whole window is delivered in one buffer placed at 0, 0.
    params->deliveredX = 0;
    params->deliveredY = 0;
    params->deliveredWidth = request.window.Width();
    params->deliveredHeight = request.window.Height();
    params->fullWidth = request.window.Width();
    params->fullHeight = request.window.Height();
  }
  // The flags are set last, so only a request that passed every step counts as started.
  context->finished = 0;
  context->started = 1;
  return kCodecOk;
}

int32_t VXLGDecodeStep(int32_t handle, VXLGDecodeStepParams* params) {
  std::int32_t refusal = 0;
  DecodeContext* context = EnterContext<DecodeContext>(handle, params, true, &refusal);
  if (context == nullptr) return refusal;
  // The arrays are checked before any state, so a null array fails even on a finished decode.
  if (params->planes == nullptr || params->strides == nullptr) return kCodecNullPointer;
  if (!context->hasInput) return kCodecOutOfOrder;
  if (!context->started) return kCodecRendererNotReady;
  // Once finished, each further step succeeds again with 100 percent and all rects zero.
  if (context->finished) {
    params->percent = 100;
    params->nextX = params->nextY = params->nextWidth = params->nextHeight = 0;
    params->deliveredX = params->deliveredY = params->deliveredWidth = params->deliveredHeight = 0;
    return kCodecOk;
  }
  return context->steps->Step(*context, *params);
}

int32_t VXLGEndDecode(int32_t handle) {
  // Ending needs only a valid handle: it runs even when no decode was started, and it frees the
  // extra list each time.
  DecodeContext* context = ResolveContext<DecodeContext>(handle);
  if (context == nullptr) return kCodecBadHandle;
  context->EndDecode();
  return kCodecOk;
}

}  // extern "C"
