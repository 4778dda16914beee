/*
 * Implements the encoder half of the VXLG interface over 'ENCO' handles, each function entering
 * its context through EnterContext and answering 0 or a negative codec error. A caller declares
 * the file with VXLGSetEncoderOutput (image count, sequence flag, palettes) and may set strip or
 * lossy coding with VXLGSetEncoderOptions. For each image, VXLGAddImage checks the description and
 * tells the caller what to supply, then VXLGEncodeStep drives the step machine until it reports
 * 100 percent. VXLGWriteChunk adds records while the file is open. VXLGFinishEncode completes the
 * file and reports its size, and VXLGReadEncoded copies it out, releasing the file once the last
 * byte has gone.
 */
#include "codec/engine/EncoderInterface.h"

#include <new>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/EncodeContext.h"
#include "codec/engine/EncodeSteps.h"
#include "codec/engine/PaletteSpec.h"
#include "codec/engine/encoder/PlaneEncoder.h"
#include "codec/format/MemoryStream.h"
#include "pixels/PixelFormat.h"

using namespace ov;

namespace {

// Indexed formats need a palette index below the declared palette count, which VXLGAddImage
// checks.
bool IsIndexed(std::int32_t format) { return format == Indexed8 || format == Indexed8Dithered; }

// Whether the file can still take images and chunks: declared, not yet finished.
bool FileOpenForWriting(const EncodeContext& context) {
  return context.writer.HeaderWritten() && !context.fileFinished;
}

// The caller's colour tables as palettes of the engine (an array made with new[]): 0 or
// the first refusal, with nothing kept.
std::int32_t MakePalettes(const VXLGEncodeOutput& p, Palette** out) {
  *out = nullptr;
  // With no palettes, out stays null, and that null with count 0 is what AddColourTables receives.
  if (p.paletteCount == 0) return kCodecOk;
  // The nothrow form turns an allocation failure into kCodecNoMemory, so no exception crosses the
  // C interface.
  Palette* tables = new (std::nothrow) Palette[p.paletteCount];
  if (tables == nullptr) return kCodecNoMemory;
  for (std::uint32_t i = 0; i < p.paletteCount; ++i) {
    // A table with null data is refused before PaletteFromSpec sees it, and any refusal frees the
    // whole array, so no partial set is ever returned.
    std::int32_t result = p.palettes[i].data == nullptr ? kCodecNullPointer : kCodecOk;
    if (result == kCodecOk) result = PaletteFromSpec(p.palettes[i], &tables[i]);
    if (result != kCodecOk) {
      delete[] tables;
      return result;
    }
  }
  *out = tables;
  return kCodecOk;
}

// The image's rectangle from the caller's origin and size: false for an empty one, an
// origin before (0, 0) (the file stores origins unsigned) or one that leaves the int32 range.
bool ImageRect(const VXLGEncodeImage& p, Rect* out) {
  if (p.width <= 0 || p.height <= 0 || p.x < 0 || p.y < 0) return false;
  // The sums are taken in 64 bits so they cannot wrap: x = INT32_MAX - 10 with width 20 gives
  // right = INT32_MAX + 10, which is refused.
  const std::int64_t right = std::int64_t{p.x} + p.width, bottom = std::int64_t{p.y} + p.height;
  if (right > INT32_MAX || bottom > INT32_MAX) return false;
  *out = Rect(p.y, p.x, static_cast<std::int32_t>(bottom), static_cast<std::int32_t>(right));
  return true;
}

// The extra channels' auxiliary bytes concatenated in channel order: 0 or a refusal.
std::int32_t ExtraData(const VXLGEncodeImage& p, std::uint32_t* sizes, MemoryStream* data) {
  // The sum is kept in 64 bits and capped at INT32_MAX because MemoryStream::Allocate takes an
  // int32 size.
  std::uint64_t sum = 0;
  for (std::uint16_t i = 0; i < p.extraCount; ++i) {
    sizes[i] = p.extraData[i].byteCount;
    // Null bytes are refused only for a channel that claims a non-zero size.
    if (sizes[i] != 0 && p.extraData[i].bytes == nullptr) return kCodecNullPointer;
    sum += sizes[i];
  }
  if (sum > static_cast<std::uint64_t>(INT32_MAX)) return kCodecNoMemory;
  if (data->Allocate(static_cast<std::int32_t>(sum)) != 0) return kCodecNoMemory;
  for (std::uint16_t i = 0; i < p.extraCount; ++i) {
    std::uint32_t n = sizes[i];
    // Zero-size channels write nothing, and the next channel's bytes follow directly.
    if (n != 0 && data->Write(static_cast<const std::uint8_t*>(p.extraData[i].bytes), &n) != 0)
      return kCodecNoMemory;
  }
  // Rewound so that reading starts at the first channel's bytes.
  data->position = 0;
  return kCodecOk;
}

}  // namespace

extern "C" {

int32_t VXLGOpenEncoder(int32_t* handleOut) { return OpenContext<EncodeContext>(handleOut); }

int32_t VXLGCloseEncoder(int32_t handle) { return CloseContext<EncodeContext>(handle); }

int32_t VXLGSetEncoderOutput(int32_t handle, VXLGEncodeOutput* params) {
  std::int32_t refusal = 0;
  // When no context comes back, refusal holds the handle or block error to return.
  EncodeContext* context = EnterContext<EncodeContext>(handle, params, true, &refusal);
  if (context == nullptr) return refusal;
  // Once declared, a file is declared; once its writer is gone, so is the file.
  if (context->fileReleased || context->writer.HeaderWritten()) return kCodecOutOfOrder;
  // A non-zero count with a null palette array is refused before anything is allocated.
  if (params->paletteCount > 0 && params->palettes == nullptr) return kCodecPaletteProblem;
  if (params->imageCount == 0) return kCodecIndexRange;
  Palette* tables = nullptr;
  // Palettes are built before the writer is touched, so a refusal here leaves the context as it
  // was.
  if (std::int32_t result = MakePalettes(*params, &tables)) return result;

  EncodeWriter& writer = context->writer;
  writer.Attach(&context->file);
  int status = writer.BeginFile(params->imageCount, params->sequenceFlag, params->sequenceValue);
  if (status == kStatusOk) {
    status = writer.AddColourTables(params->paletteCount, tables);
  } else {
    // Tables are freed here only when BeginFile failed; once BeginFile succeeds they are always
    // passed to AddColourTables.
    delete[] tables;
  }
  if (status != kStatusOk) {
    // A half-declared file is thrown away, so that the declaration can be tried again.
    writer.Detach();
    // A fresh writer makes the declaration retryable; if even that fails, the file counts as
    // released, and every later declaration is refused as out of order.
    if (context->file.CreateWriter() != kStatusOk) context->fileReleased = 1;
    return MapCodecError(status);
  }
  // The declaration is recorded only after the writer accepted all of it.
  context->imageCount = params->imageCount;
  context->sequence = params->sequenceFlag != 0 ? 1 : 0;
  context->paletteCount = params->paletteCount;
  context->currentImage = 0;
  return kCodecOk;
}

int32_t VXLGWriteChunk(int32_t handle, VXLGChunkWrite* params) {
  std::int32_t refusal = 0;
  EncodeContext* context = EnterContext<EncodeContext>(handle, params, false, &refusal);
  if (context == nullptr) return refusal;
  if (!FileOpenForWriting(*context)) return kCodecOutOfOrder;
  const std::int32_t image = params->imageIndex;
  // -1 is accepted alongside indexes 0 to imageCount - 1; with 3 images declared, 3 is refused.
  if (image != -1 && (image < 0 || static_cast<std::uint32_t>(image) >= context->imageCount)) return kCodecIndexRange;
  if (params->bytes == nullptr && params->byteCount != 0) return kCodecNullPointer;
  // Capped because MemoryStream::Allocate takes an int32 size.
  if (params->byteCount > static_cast<std::uint32_t>(INT32_MAX)) return kCodecNoMemory;
  auto* stream = new (std::nothrow) MemoryStream();
  if (stream == nullptr) return kCodecNoMemory;
  std::uint32_t n = params->byteCount;
  // The stream is allocated even for zero bytes, and only the write is skipped; it is deleted here
  // only when filling it fails.
  if (stream->Allocate(static_cast<std::int32_t>(n)) != 0 ||
      (n != 0 && stream->Write(static_cast<const std::uint8_t*>(params->bytes), &n) != 0)) {
    delete stream;
    return kCodecNoMemory;
  }
  return MapCodecError(context->file.AddKeyedRecord(image, params->type, stream));
}

int32_t VXLGSetEncoderOptions(int32_t handle, VXLGEncodeOptions* params) {
  std::int32_t refusal = 0;
  EncodeContext* context = EnterContext<EncodeContext>(handle, params, true, &refusal);
  if (context == nullptr) return refusal;
  // Strip mode is refused for a declared sequence.
  if (context->sequence && params->strip != 0) return kCodecStripsOnSequence;
  // Only 1 turns strip mode on, so on a plain file 2 leaves it off.
  context->stripMode = params->strip == 1 ? 1 : 0;
  if (params->lossy != 0 && params->lossy != 1) return kCodecLossyFlag;
  context->writer.lossy = params->lossy;
  context->currentImage = 0;
  // Options may come before the output is declared, so the writer is attached here unless the file
  // was already dropped.
  if (!context->writer.Attached() && !context->fileReleased) context->writer.Attach(&context->file);
  return kCodecOk;
}

int32_t VXLGAddImage(int32_t handle, VXLGEncodeImage* params) {
  std::int32_t refusal = 0;
  EncodeContext* context = EnterContext<EncodeContext>(handle, params, true, &refusal);
  if (context == nullptr) return refusal;
  EncodeContext& ctx = *context;
  const VXLGEncodeImage& p = *params;

  // The caller's description first: nothing changes while any of it is refused.
  ParsedPixelFormat parsed;
  if (std::int32_t result = ParsePixelFormat(p.pixelFormat, &parsed)) return result;
  // A null extra-channel array is refused only when extra channels are declared.
  if (p.extraCount != 0 && p.extraData == nullptr) return kCodecExtraChannels;
  if (std::int32_t result = CheckChannelCounts(parsed, p.extraCount)) return result;
  // 5-5-5 words become three planes: the planes stored must fit as well.
  if (WorkingColourChannels(parsed.format) + p.extraCount > kMaxChannels) return kCodecTooManyChannels;
  // A format without colour and without extra channels has nothing to code.
  if (parsed.colourChannels == 0 && p.extraCount == 0) return kCodecExtraChannels;
  Rect rect;
  if (!ImageRect(p, &rect)) return kCodecEmptyOutput;
  // Checked here as well as in ExtraData so that this refusal comes before SetImageFormat changes
  // the writer.
  for (std::uint16_t i = 0; i < p.extraCount; ++i)
    if (p.extraData[i].byteCount != 0 && p.extraData[i].bytes == nullptr) return kCodecNullPointer;

  if (!FileOpenForWriting(ctx)) return kCodecOutOfOrder;
  // Once every declared image has been added, a further image is refused.
  if (ctx.currentImage >= ctx.imageCount) return kCodecIndexRange;
  const bool laterFrame = ctx.sequence && ctx.currentImage > 0;
  // Later sequence frames must repeat the first frame's rectangle, the low byte of its pixel
  // format and its extra-channel count.
  if (laterFrame && (rect != ctx.frame || static_cast<std::int32_t>(p.pixelFormat & 0xFF) != ctx.firstLayout ||
                     p.extraCount != ctx.extraCount))
    return kCodecSequenceMismatch;
  // Later frames code with the first frame's parsed format.
  const std::int32_t format = laterFrame ? ctx.layout.format : parsed.format;
  // The unsigned cast makes a negative index huge, so -1 becomes 0xFFFFFFFF and is refused.
  if (IsIndexed(format) && static_cast<std::uint32_t>(p.paletteIndex) >= ctx.paletteCount)
    return kCodecPaletteProblem;

  if (!laterFrame) {
    ctx.frame = rect;
    ctx.firstLayout = static_cast<std::int32_t>(p.pixelFormat & 0xFF);
    ctx.layout = parsed;
    ctx.extraCount = p.extraCount;
    ctx.colourBytes = BytesPerSampleForDepth(static_cast<std::int16_t>(parsed.colourBits));
    // Extra samples have their own depth only in organisation 0; otherwise they share the colour
    // depth, matching the staging built for each step.
    ctx.extraBytes = BytesPerSampleForDepth(
        static_cast<std::int16_t>(parsed.organisation == 0 ? parsed.extraBits : parsed.colourBits));
  }
  EncodeWriter& writer = ctx.writer;
  if (int status = writer.SetImageFormat(format, ctx.extraCount, p.paletteIndex)) return MapCodecError(status);
  std::uint32_t sizes[kMaxChannels] = {};
  MemoryStream data;
  if (std::int32_t result = ExtraData(p, sizes, &data)) return result;
  if (int status = writer.SetExtraData(sizes, data)) return MapCodecError(status);
  // Kept because sequence images set their rectangle only at the step machine's kStartImage, after
  // the changed rectangle is known.
  ctx.perImageValue = p.perImageValue;

  XYWH supply = RectToXYWH(rect);
  std::int32_t tileWidth = supply.width, tileHeight = supply.height;
  // Only plain images start their job here; sequence images start it during stepping.
  if (!ctx.sequence) {
    if (int status = writer.SetImageRect(rect, p.perImageValue)) return MapCodecError(status);
    Rect first;
    if (int status = writer.StartImage(ctx.currentImage, &first)) return MapCodecError(status);
    ctx.strip = first;
    // In strip mode the caller supplies the job's first tile rather than the whole image, and
    // learns its tile size from the job.
    if (ctx.stripMode) {
      supply = RectToXYWH(first);
      const Rect size = writer.JobFirstTileSize();
      tileWidth = size.Width();
      tileHeight = size.Height();
    }
  }
  params->supplyX = supply.x;
  params->supplyY = supply.y;
  params->supplyWidth = supply.width;
  params->supplyHeight = supply.height;
  params->tileWidth = tileWidth;
  params->tileHeight = tileHeight;
  // A new image restarts the step machine at taking buffers, and imageAdded lets VXLGEncodeStep
  // run.
  ctx.done = 0;
  ctx.state = kTakeBuffers;
  ctx.imageAdded = 1;
  return kCodecOk;
}

int32_t VXLGEncodeStep(int32_t handle, VXLGEncodeStepParams* params) {
  std::int32_t refusal = 0;
  EncodeContext* context = EnterContext<EncodeContext>(handle, params, true, &refusal);
  if (context == nullptr) return refusal;
  if (params->buffers == nullptr || params->strides == nullptr) return kCodecNullPointer;
  // Stepping needs an attached writer and at least one added image.
  if (!context->writer.Attached() || !context->imageAdded) return kCodecOutOfOrder;
  return RunEncodeSteps(*context, *params);
}

int32_t VXLGFinishEncode(int32_t handle, VXLGEncodeResult* params) {
  std::int32_t refusal = 0;
  EncodeContext* context = EnterContext<EncodeContext>(handle, params, false, &refusal);
  if (context == nullptr) return refusal;
  EncodeContext& ctx = *context;
  // A repeated finish reports the same size without touching the file.
  if (ctx.fileFinished) {
    // Finished once: the same file, nothing added to it.
    params->totalSize = ctx.totalSize;
    return kCodecOk;
  }
  // The size stays 0 unless the finish succeeds.
  params->totalSize = 0;
  if (!ctx.done) {
    // No complete image: no partial file is offered.
    ctx.ReleaseFile();
    return kCodecOk;
  }
  // A plain file holds every image it declared; a sequence holds the frames coded so far.
  if (!ctx.sequence && ctx.currentImage < ctx.imageCount) return kCodecNothingFinished;
  // A sequence stopped early keeps only its coded frames; imagesKept stops a retried finish from
  // trimming twice.
  if (ctx.currentImage < ctx.imageCount && !ctx.imagesKept) {
    if (int status = ctx.writer.KeepImages(ctx.currentImage)) return MapCodecError(status);
    ctx.imagesKept = 1;
  }
  std::uint32_t total = 0;
  if (int status = ctx.writer.TotalSize(&total)) return MapCodecError(status);
  // A file that measures empty is not offered.
  if (total == 0) return kCodecNothingFinished;
  // The table is added once, also when measuring the file afterwards fails and the
  // finish is tried again.
  if (!ctx.progressTableWritten) {
    if (int status = ctx.writer.WriteProgressTable()) return MapCodecError(status);
    ctx.progressTableWritten = 1;
  }
  // Measured again because the progress table adds bytes.
  if (int status = ctx.writer.TotalSize(&total)) return MapCodecError(status);
  ctx.fileFinished = 1;
  // Reading out starts with the whole file left.
  ctx.totalSize = ctx.bytesLeft = total;
  params->totalSize = total;
  return kCodecOk;
}

int32_t VXLGReadEncoded(int32_t handle, VXLGEncodedData* params) {
  std::int32_t refusal = 0;
  EncodeContext* context = EnterContext<EncodeContext>(handle, params, false, &refusal);
  if (context == nullptr) return refusal;
  EncodeContext& ctx = *context;
  // A byteCount of 0 asks for everything that is left.
  std::uint32_t count = params->byteCount != 0 ? params->byteCount : ctx.bytesLeft;
  // Nothing left returns 0 before any other check, as happens after the file is released.
  if (count == 0) return kCodecOk;
  if (!ctx.writer.Attached()) return kCodecOutOfOrder;
  if (!ctx.fileFinished) return kCodecNothingFinished;
  if (params->destination == nullptr) return kCodecNullPointer;
  // Never more than the caller sized its destination for, nor than the file has left.
  if (count > ctx.bytesLeft) count = ctx.bytesLeft;
  // Capped because the sink's capacity is an int32.
  if (count > static_cast<std::uint32_t>(INT32_MAX)) count = static_cast<std::uint32_t>(INT32_MAX);
  MemoryStream sink(static_cast<std::uint8_t*>(params->destination), static_cast<std::int32_t>(count));
  // With size 0 the sink fills the caller's memory from its start, with count as its capacity.
  sink.size = 0;
  std::uint32_t n = count;
  // n goes in as the count requested and comes back as the bytes actually read.
  if (int status = ctx.writer.ReadOut(sink, &n)) return MapCodecError(status);
  ctx.bytesLeft -= n;
  // The file's memory goes as soon as its last byte has been read.
  if (ctx.bytesLeft == 0) ctx.ReleaseFile();
  return kCodecOk;
}

}  // extern "C"
