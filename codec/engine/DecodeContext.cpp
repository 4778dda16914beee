#include "codec/engine/DecodeContext.h"

#include <new>

#include "codec/engine/CodecErrors.h"

namespace ov {

bool ScaleMethodsForCode(std::int32_t code, EnlargeMethod* enlarge, ResampleMethod* resample) {
  switch (code) {
    case 0: *enlarge = EnlargeFractalTwoStep; break;     // HQ
    case 15: *enlarge = EnlargeFractalActivity; break;
    case 16: *enlarge = EnlargeCubicFixed; break;        // turbo
    case 32: *enlarge = EnlargeEdgeDirected; break;      // fast
    default: return false;
  }
  *resample = ResampleCubic;
  return true;
}

DecodeContext::~DecodeContext() {
  // The step machine goes first: its regions and renderer point into the file and input.
  if (steps != nullptr) steps->EndImage(*this);
  delete steps;
  FreeExtraList();
  // The facade's reader keeps a pointer to the input but never reads it while it dies.
  delete input;
}

int DecodeContext::SetUp() {
  steps = CreateDecodeSteps();
  return steps != nullptr ? kStatusOk : kStatusNoMemory;
}

void DecodeContext::FreeExtraList() {
  Release(request.extraList);
  request.extraList = nullptr;
}

void DecodeContext::EndDecode() {
  FreeExtraList();
  steps->EndImage(*this);
  started = 0;
}

void DecodeContext::ClearPalette() {
  palette.FreeArrays();
  palette.count = 0;
  palette.transparentIndex = -1;
  paletteData = nullptr;
  paletteLayout = 0;
}

int DecodeContext::ReplaceInput(const void* data, std::uint32_t byteCount) {
  // New bytes under a live renderer would leave it reading plane streams sized from the
  // old ones: a decode under way ends as VXLGEndDecode would end it.
  if (started) EndDecode();
  auto* stream = new (std::nothrow) MemoryStream(static_cast<const std::uint8_t*>(data),
                                                 static_cast<std::int32_t>(byteCount));
  if (stream == nullptr) return kStatusNoMemory;
  if (!hasInput) {
    steps->AttachFile(&file);
    hasInput = true;
  }
  // The caller opens the facade on the new stream next; until then it must not be asked.
  delete input;
  input = stream;
  currentImage = 0;
  steps->InputReplaced(*this);
  return kStatusOk;
}

}  // namespace ov
