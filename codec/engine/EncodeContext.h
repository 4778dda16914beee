// One encoder behind an 'ENCO' handle: the file being built in memory and the writer that
// keeps its order, what the caller declared of the file and of the current image, the
// step machine's state, and the staging stores that lie over the caller's pixel buffers.
#pragma once

#include <cstdint>

#include "codec/engine/HandleTable.h"
#include "codec/engine/PixelFormatCode.h"
#include "codec/engine/encoder/EncodeWriter.h"
#include "codec/format/VxlWriterFacade.h"
#include "pixels/InterleavedStore.h"
#include "pixels/PixelRegion.h"
#include "pixels/PlanarStore.h"
#include "pixels/Rect.h"

namespace ov {

// States of the step machine.
enum EncodeStepState : std::int32_t {
  kTakeBuffers = 0,
  kFindChangedRect = 1,
  kStartImage = 2,
  kCodeWholeImage = 3,
  kCodeChangedRect = 4,
  kEndImage = 5,
};

class EncodeContext final : public HandleObject {
 public:
  static constexpr std::uint32_t kTag = kEncoderTag;

  EncodeContext() : HandleObject(kTag) {}
  ~EncodeContext() override;

  // The file writer: 0 or 1.
  int SetUp();
  // Drops the file and everything of it: job, writer, pending bytes.
  void ReleaseFile();
  void FreeScratch();

  VxlWriterFacade file;
  EncodeWriter writer;
  std::uint32_t imageCount = 0;    // declared by VXLGSetEncoderOutput
  std::uint32_t currentImage = 0;  // 0 based
  std::uint32_t bytesLeft = 0;     // of the finished file, to read out
  std::uint32_t totalSize = 0;     // of the finished file
  std::uint32_t paletteCount = 0;

  // The first image's rectangle (every image of a sequence has it) and pixel format.
  Rect frame;
  std::int32_t firstLayout = 0;
  ParsedPixelFormat layout;
  std::uint16_t colourBytes = 0;  // bytes per sample of the colour staging store
  std::uint16_t extraBytes = 0;   // and of the extra-channel staging store
  std::uint16_t extraCount = 0;
  std::uint32_t perImageValue = 0;

  std::int32_t sequence = 0;
  std::int32_t stripMode = 0;
  Rect changed;  // the part of the current image that is coded, in image coordinates
  Rect strip;    // the tile whose pixels the job wants next, in image coordinates

  std::int32_t imageAdded = 0;    // an image has been added since the file was declared
  std::int32_t done = 0;          // the current image is complete
  std::int32_t state = kTakeBuffers;
  std::int32_t imagesKept = 0;  // a sequence finished early dropped the images not coded
  std::int32_t progressTableWritten = 0;
  std::int32_t fileFinished = 0;  // VXLGFinishEncode completed the file
  std::int32_t fileReleased = 0;  // the file was read out or dropped

  // Over the caller's memory, never owning it; laid over the buffers of every call.
  Rect staged;  // what the caller's buffers hold: the image, or in strip mode the tile
  InterleavedStore interleaved;
  PlanarStore planar;
  std::uint8_t* alphaScratch = nullptr;  // owned
  PixelRegion colour;  // the caller's pixels: empty without colour
  PixelRegion extra;   // empty without extra channels
};

}  // namespace ov
