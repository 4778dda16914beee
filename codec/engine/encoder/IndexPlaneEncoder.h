// The plane encoder of palette images: the index plane and the extra channels are kept as
// they are, padded with zeros, and each is coded in Adam7 order and deflated.
#pragma once

#include "codec/engine/encoder/PlaneEncoder.h"
#include "codec/format/Adam7PlaneCodec.h"

namespace ov {

class IndexPlaneEncoder final : public PlaneEncoder {
 public:
  enum TileState : std::int32_t {
    kWaitPixels = 0,
    kCopy = 1,
    kPad = 2,
    kCode = 3,
    kWrite = 4,
    kDone = 5,
  };

  explicit IndexPlaneEncoder(VxlWriterFacade* facade) : PlaneEncoder(facade, kWrite, kDone) {}

  int StateClass() const override;
  std::uint32_t StepsPerTile() const override { return 6; }
  int Allocate() override;
  int Step() override;

 private:
  int Copy();

  Adam7PlaneCodec codec;
};

}  // namespace ov
