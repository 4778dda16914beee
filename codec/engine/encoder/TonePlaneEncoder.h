// The plane encoder of continuous-tone images: colour conversion into signed working
// planes (the reversible colour transform for RGB), smoothed padding, the S+P wavelet and
// zerotree bit-plane coding with per-plane stop planes.
#pragma once

#include "codec/engine/encoder/PlaneEncoder.h"
#include "codec/format/SPLineTransform.h"
#include "codec/format/WaveletTransform2D.h"
#include "codec/format/ZerotreeCoder.h"
#include "pixels/PixelConverter.h"

namespace ov {

// Moves the layer boundaries of the cyan (0), magenta (1) and yellow (2) planes of a
// four-ink tile from the last layer towards the first, keeping their sum; other planes
// are left alone. In single precision, so the boundaries do not depend on the compiler.
void AdjustInkLayers(std::uint16_t plane, std::uint32_t passCount, std::uint32_t* bytes);

class TonePlaneEncoder final : public PlaneEncoder {
 public:
  enum TileState : std::int32_t {
    kWaitPixels = 0,
    kConvert = 1,
    kPad = 2,
    kTransform = 3,
    kCode = 4,
    kWrite = 5,
    kDone = 6,
  };

  explicit TonePlaneEncoder(VxlWriterFacade* facade);
  ~TonePlaneEncoder() override;

  int StateClass() const override;
  std::uint32_t StepsPerTile() const override { return 7; }
  int Allocate() override;
  void Free() override;
  int Step() override;

  // The lowest bit plane coded in each plane (visually lossless files leave the ones
  // below out; lossless files code them in a last pass).
  const std::uint32_t* StopPlanes() const { return coder.stopPlane; }

 private:
  int Convert();
  int Code();
  void ReleaseConverters();

  PixelConverter* colourConverter = nullptr;  // deleted when owned
  PixelConverter* extraConverter = nullptr;
  // 8-bit extra channels that arrive in 16-bit samples (5-5-5 layouts in buffers of one
  // sample width) are copied as they are.
  PixelConverter* wideExtraConverter = nullptr;
  SPLineTransform line;
  WaveletTransform2D wavelet{&line};
  ZerotreeCoder coder;
};

}  // namespace ov
