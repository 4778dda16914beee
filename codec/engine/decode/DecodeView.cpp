/*
 * Holds one decode's output settings and turns them into one ScaledRenderer per selected image.
 * SetOutput, and for SelectImage also SetRects, must succeed first. SelectImage checks the file,
 * the image's colour model and the requested extras, then builds, configures and starts the
 * renderer and reports its first band. The caller then alternates RenderInto, with regions of the
 * current band's size, and Step until Step reports finished. After that, FetchPalette copies the
 * held palette out, and EndImage frees the renderer and that palette.
 */
#include "codec/engine/decode/DecodeView.h"

#include "codec/engine/CodecErrors.h"
#include "codec/format/VxlLayout.h"
#include "pixels/PixelFormat.h"

namespace ov {

int CheckTilesCover(VxlFileFacade& file, std::int32_t image) {
  std::uint32_t width = 0, height = 0;
  // The layout is asked for only for its checks. End of data counts as success; any other status,
  // 0 included, is returned as it is.
  const int status = file.GetTileLayout(image, &width, &height);
  return status == kFormatEndOfData ? kStatusOk : status;
}

int DecodeView::SetOutput(std::int32_t outputFormat, std::uint16_t count, const std::uint16_t* list,
                          const Palette* outputPalette) {
  // An indexed format needs a palette with a positive count, and any other format must come
  // without one.
  const bool indexed = outputFormat == Indexed8 || outputFormat == Indexed8Dithered;
  const bool hasEntries = outputPalette != nullptr && outputPalette->count > 0;
  if (indexed && !hasEntries) return kStatusNoOutputPalette;
  if (!indexed && hasEntries) return kStatusUnwantedPalette;
  if (count > kMaxChannels) return kStatusTooManyChannels;
  format = outputFormat;
  extraCount = count;
  // Format and extras are stored before the palette checks, so a later palette failure still
  // leaves them changed while outputSet keeps its old value.
  for (std::uint16_t i = 0; i < count; ++i) extraList[i] = list[i];
  if (hasEntries) {
    bool usable = false;
    // Usable means at least one entry flagged fixed or free. A null entries array with a positive
    // count is never usable.
    for (std::uint16_t i = 0; i < outputPalette->count && outputPalette->entries != nullptr; ++i) {
      const std::uint8_t flag = EntryFlag(outputPalette->entries[i]);
      usable = usable || flag == EntryFixed || flag == EntryFree;
    }
    if (!usable) return kStatusNoUsableEntry;
    // The old copy is deleted before the new one is made, so after an allocation failure palette
    // is null.
    delete palette;
    palette = new (std::nothrow) Palette();
    if (palette == nullptr) return kStatusNoMemory;
    palette->count = outputPalette->count;
    if (palette->AllocateEntries() != 0) {
      delete palette;
      palette = nullptr;
      return kStatusNoMemory;
    }
    palette->CopyFrom(*outputPalette);
  } else {
    delete palette;
    palette = nullptr;
  }
  outputSet = true;
  return kStatusOk;
}

int DecodeView::SetRects(const Rect& outputSize, const Rect& windowRect) {
  // Output must be non-empty and start at (0, 0). A non-empty window must lie inside it: output
  // 0,0,100,200 accepts window 10,20,50,200 but not one whose right edge is 201.
  if (outputSize.IsEmpty() || outputSize.top != 0 || outputSize.left != 0) return kStatusBadOutputRect;
  if (!windowRect.IsEmpty() && (windowRect.top < 0 || windowRect.left < 0 || windowRect.bottom > outputSize.bottom ||
                                windowRect.right > outputSize.right))
    return kStatusWindowOutside;
  outputRect = outputSize;
  window = windowRect.IsEmpty() ? outputSize : windowRect;
  rectsSet = true;
  return kStatusOk;
}

int DecodeView::CheckFormat() {
  const ImageFormat& f = image.format;
  // Extras are checked against the image's own count, both how many are asked for and each listed
  // index.
  if (extraCount > f.extraCount) return kStatusTooManyExtras;
  for (std::uint16_t i = 0; i < extraCount; ++i)
    if (extraList[i] >= f.extraCount) return kStatusExtraIndex;
  hasColour = false;
  // Sample formats need no colour model, only at least one extra; hasColour stays false for them.
  if (format >= Samples8 && format <= Samples16) {
    if (extraCount == 0) return kStatusNoExtraRequested;
    return kStatusOk;
  }
  // Formats are matched by enum ranges, so the order of the format and model enums decides what is
  // accepted here.
  if ((format >= Gray8 && format <= Yuv16) || (format >= Indexed8 && format <= Rgb8)) {
    if (f.model < ModelGray8 || f.model > ModelRgb) return kStatusUnmatchedFormat;
  } else if (format == YuvK16 || format == Cmyk8 || format == Cmyk9) {
    if (f.model != ModelCmyk) return kStatusUnmatchedFormat;
  } else if (format == Lab8) {
    if (f.model != ModelLab) return kStatusUnmatchedFormat;
  } else {
    return kStatusUnmatchedFormat;
  }
  hasColour = true;
  return kStatusOk;
}

int DecodeView::CheckImage(std::int32_t index) {
  if (file == nullptr) return kStatusNoFile;
  if (!file->IsOpen()) return kStatusHeaderNotRead;
  if (!outputSet) return kStatusFrameFormatNotSet;
  // image is cleared before each read so nothing from a previously read image remains in it.
  image.Clear();
  if (int status = file->GetImageInfo(index, &image)) return status;
  if (int status = CheckTilesCover(*file, index)) return status;
  return CheckFormat();
}

int DecodeView::SelectImage(std::int32_t index, Rect* band) {
  *band = Rect();
  if (file == nullptr) return kStatusNoFile;
  if (!file->IsOpen()) return kStatusHeaderNotRead;
  if (!outputSet) return kStatusFrameFormatNotSet;
  if (!rectsSet) return kStatusEmptyFrame;
  FileInfoRecord info;
  if (int status = file->GetFileInfo(&info)) return status;
  if (info.version != kVxlgVersion) return kStatusVersion;
  if (index < 0 || static_cast<std::uint32_t>(index) > info.imageCount) return kStatusImageIndex;
  image.Clear();
  if (int status = file->GetImageInfo(index, &image)) return status;
  if (int status = CheckFormat()) return status;

  // The earlier renderer is deleted before the checks below can fail, so a failure leaves renderer
  // null or only partly set up.
  delete renderer;
  renderer = nullptr;
  if (image.format.model > kLastColorModel) return kStatusNoMemory;
  renderer = new (std::nothrow) ScaledRenderer(file);
  if (renderer == nullptr) return kStatusNoMemory;
  selected = index;
  // Settings reach the renderer in order: methods, output, extra bits, held bytes, rects, then the
  // image. ChooseLevel, BuildChain and Start follow, and a failed BuildChain releases whatever
  // chain was built.
  renderer->SetMethods(enlargeMethod, resampleMethod);
  renderer->SetOutput(format, extraCount, extraList, palette);
  renderer->SetExtraSampleBits(extraSampleBits);
  renderer->heldBytes = heldBytes;
  renderer->SetRects(outputRect, window);
  if (int status = renderer->SetImage(index, image)) return status;
  renderer->ChooseLevel();
  if (int status = renderer->BuildChain()) {
    renderer->ReleaseChain();
    return status;
  }
  if (int status = renderer->Start()) return status;
  return renderer->FirstBand(band);
}

int DecodeView::RenderInto(const PixelRegion& colour, const PixelRegion& extra) {
  if (renderer == nullptr) return kStatusNoRenderer;
  const Rect band = renderer->BandRect();
  // Each region must match the band exactly. Colour is checked only when the format has colour,
  // and extra only when extras were requested.
  if (hasColour && (colour.Width() != band.Width() || colour.Height() != band.Height())) return kStatusTargetTooSmall;
  if (extraCount > 0 && (extra.Width() != band.Width() || extra.Height() != band.Height()))
    return kStatusTargetTooSmall;
  return renderer->SetTargets(colour, extra);
}

int DecodeView::Step(Rect* band, Rect* done, bool* finished) {
  *band = Rect();
  *done = Rect();
  *finished = false;
  if (file == nullptr) return kStatusNoFile;
  if (renderer == nullptr) return kStatusNoRenderer;
  // Waiting is not an error: the band is reported and the caller must call RenderInto before
  // stepping on. Any state other than waiting or working counts as finished and yields the done
  // rect and Finish's status.
  switch (renderer->RenderState()) {
    case ScaledRenderer::kWaitingForTargets:
      *band = renderer->BandRect();
      return kStatusOk;
    case ScaledRenderer::kWorking:
      return renderer->Step();
    default:
      *done = renderer->DoneRect();
      *finished = true;
      return renderer->Finish();
  }
}

int DecodeView::FetchPalette(Palette* target) {
  if (file == nullptr) return kStatusNoFile;
  if (!file->IsOpen()) return kStatusHeaderNotRead;
  if (renderer == nullptr) return kStatusNoRenderer;
  if (renderer->RenderState() != ScaledRenderer::kRendered) return kStatusRendererNotReady;
  if (palette == nullptr) return kStatusNoOutputPalette;
  // The target's arrays are freed only when the counts differ; AllocateEntries runs either way
  // before the copy.
  if (target->count != palette->count) {
    target->FreeArrays();
    target->count = palette->count;
  }
  if (int status = target->AllocateEntries()) return status;
  target->CopyFrom(*palette);
  return kStatusOk;
}

// Both pointers are nulled after deletion, so the destructor or a repeated call never deletes them
// twice.
void DecodeView::EndImage() {
  delete renderer;
  renderer = nullptr;
  delete palette;
  palette = nullptr;
  image.format.FreeData();
}

}  // namespace ov
