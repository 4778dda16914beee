// One decoder behind a 'DECO' handle: the file it reads (a facade over the caller's bytes,
// which are never copied), what the file information told it, the request that
// VXLGStartDecode parsed, the decode's progress fields, the caller's palette for indexed
// output, and the step machine that does the rendering.
#pragma once

#include <cstdint>

#include "codec/engine/DecodeSteps.h"
#include "codec/engine/HandleTable.h"
#include "codec/engine/PixelFormatCode.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlFileFacade.h"
#include "pixels/Palette.h"
#include "pixels/Rect.h"
#include "scaling/EnlargeMethod.h"
#include "scaling/ResampleMethod.h"

namespace ov {

// A render request as VXLGStartDecode parsed it.
struct DecodeRequest {
  Rect output;  // (0, 0, output height, output width)
  Rect window;  // inside the output; the whole output when the caller's window was empty
  ParsedPixelFormat layout;          // layout.format is the internal output format
  std::uint16_t extraCount = 0;
  std::uint16_t* extraList = nullptr;  // owned: stored extra channel per requested channel
  std::int32_t reachableMode = 0;      // render only what the bytes present can show
  EnlargeMethod enlarge = EnlargeFractalTwoStep;
  ResampleMethod resample = ResampleCubic;
  std::int32_t bandMode = 0;           // band by band into buffers supplied per band
};

// The enlarge and resample methods of a scale-method code; false for a code without.
bool ScaleMethodsForCode(std::int32_t code, EnlargeMethod* enlarge, ResampleMethod* resample);

class DecodeContext final : public HandleObject {
 public:
  static constexpr std::uint32_t kTag = kDecoderTag;

  DecodeContext() : HandleObject(kTag) {}
  ~DecodeContext() override;

  // What opening needs besides the object: its step machine. 0 or 1.
  int SetUp();
  // Frees the extra channel list and ends the current image; the decode must be started
  // again before it steps.
  void EndDecode();
  void FreeExtraList();
  // Replaces the input by the caller's bytes, ending any decode under way and starting a
  // sequence composition afresh. 0 or 1.
  int ReplaceInput(const void* data, std::uint32_t byteCount);
  // The internal palette keeps the caller's colours only for indexed outputs.
  void ClearPalette();

  VxlFileFacade file;
  DecodeSteps* steps = nullptr;     // owned
  MemoryStream* input = nullptr;    // owned; over the caller's bytes, not owning them
  bool hasInput = false;            // the step machine has been given the file

  std::uint32_t imageCount = 0;     // from VXLGGetFileInfo
  std::int32_t sequenceFlag = 0;

  DecodeRequest request;
  Rect outputCopy, windowCopy;      // the request rects as the step machine adjusts them
  std::int32_t requestedImage = 0;
  std::int32_t currentImage = 0;    // of a sequence: the image being composed
  std::int32_t started = 0;         // a VXLGStartDecode succeeded since the last end or input
  std::int32_t finished = 0;
  std::int32_t state = 0;           // of the step machine
  Rect bandRect;                    // the current band, as the renderer reports it
  Point centring;                   // offsets of a reduced, centred part of the window

  Palette palette;                  // the caller's colours for indexed output
  void* paletteData = nullptr;      // the caller's colour data, written back when computed
  std::int32_t paletteLayout = 0;
};

}  // namespace ov
