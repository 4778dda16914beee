// The rendering request of a decoder between its context and the scaled renderer: checks
// the output settings against the file and the selected image, makes and sets up one
// renderer per image, hands it caller regions and steps, reports bands, progress and the
// delivered part, and gives a computed palette back. Internal statuses throughout.
#pragma once

#include <cstdint>

#include "codec/engine/decode/ScaledRenderer.h"
#include "codec/format/EngineRecords.h"
#include "codec/format/VxlFileFacade.h"
#include "pixels/Palette.h"
#include "pixels/PixelRegion.h"

namespace ov {

// Places every tile of the image, which refuses (the reader's corrupt status) an image its
// tiles do not cover exactly; tiles whose bytes are not present yet are checked when they
// are. 0, or the reader's status.
int CheckTilesCover(VxlFileFacade& file, std::int32_t image);

class DecodeView : public LibraryAllocated {
 public:
  DecodeView() = default;
  ~DecodeView() { EndImage(); }
  DecodeView(const DecodeView&) = delete;
  DecodeView& operator=(const DecodeView&) = delete;

  void SetFacade(VxlFileFacade* facade) { file = facade; }
  bool HasFile() const { return file != nullptr; }
  void SetMethods(std::uint32_t enlarge, std::uint32_t resample) {
    enlargeMethod = enlarge;
    resampleMethod = resample;
  }
  // 21 an indexed format without a palette; 22 a palette for another format; 37 a palette
  // with neither fixed nor free entries; 1 out of memory.
  int SetOutput(std::int32_t format, std::uint16_t extraCount, const std::uint16_t* extraList, const Palette* palette);
  // 23 an empty output or one not at (0, 0); 24 a window outside it. An empty window is
  // the whole output.
  int SetRects(const Rect& outputSize, const Rect& windowRect);
  // Checks the output settings against an image's colour model and extras without making
  // its renderer (a sequence's frames are composed only once the decode steps).
  int CheckImage(std::int32_t index);
  // Makes the renderer of an image and reports its first band.
  int SelectImage(std::int32_t index, Rect* band);
  // The caller's regions for the current band; 36 when one is not the band's size.
  int RenderInto(const PixelRegion& colour, const PixelRegion& extra);
  // One step of the renderer. *band: the band it waits for targets for; *done and
  // *finished once the image is rendered.
  int Step(Rect* band, Rect* done, bool* finished);
  std::uint32_t WorkDone() const { return renderer != nullptr ? renderer->WorkDone() : 0; }
  std::uint32_t WorkTotal() const { return renderer != nullptr ? renderer->WorkTotal() : 1; }
  Rect FullRect() const { return renderer != nullptr ? renderer->FullRect() : Rect(); }
  bool WaitingForTargets() const {
    return renderer != nullptr && renderer->RenderState() == ScaledRenderer::kWaitingForTargets;
  }
  // The computed palette of a finished image into palette.
  int FetchPalette(Palette* palette);
  void EndImage();

  bool HasColour() const { return hasColour; }
  ScaledRenderer* Renderer() const { return renderer; }

  VxlFileFacade* file = nullptr;  // not owned
  ScaledRenderer* renderer = nullptr;
  ImageInfoRecord image;
  bool outputSet = false, rectsSet = false;
  std::int32_t selected = -1;
  std::int32_t format = 0;
  std::uint16_t extraCount = 0;
  std::uint16_t extraList[kMaxChannels] = {};
  bool hasColour = false;
  Palette* palette = nullptr;  // owned copy of the output palette
  Rect outputRect, window;
  std::uint32_t enlargeMethod = 3, resampleMethod = 0;
  std::int32_t extraSampleBits = 0;  // of the caller's extra samples; 0: by the format
  std::uint64_t heldBytes = 0;       // what the decode holds beside the renderer (a composed frame)

 private:
  int CheckFormat();
};

}  // namespace ov
