// One decoder context of fxdec32: the stream attached to it, the output it is asked for
// (size, pixel layout, palette, progress procedure) and what it has decoded so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fxdec32/FifDecodedPicture.h"
#include "platform/fxdec32/FifOutputScaler.h"
#include "platform/fxdec32/FifStreamHeader.h"

namespace ov::fxdec {

// Asked after each region with the percentage done; true cancels.
struct DecodeProgress {
  bool (*cancel)(void* user, std::int32_t percent) = nullptr;
  void* user = nullptr;
};

// Whether the first size bytes hold the stream's coarsest level with the bits that every
// region's size asks of it: 0, kFxdIncomplete (the level is not all there), kFxdDamaged.
FxdStatus CheckCoarsestLevel(const FifStreamHeader& header, std::size_t size);

// Decodes every region of a stream from the first size bytes (the header parsed from
// them): 0, kFxdCancelled, kFxdIncomplete (not even the coarsest level is there),
// kFxdDamaged. Throws std::bad_alloc when memory runs out.
FxdStatus DecodePicture(const FifStreamHeader& header, const std::uint8_t* data, std::size_t size,
                        const DecodeProgress& progress, DecodedPicture* picture);

class FifDecoder {
 public:
  explicit FifDecoder(FxdHandle handle) : handle_(handle) {}

  // The header from all bytes read so far: *state kFxdHeaderComplete once it is complete,
  // kFxdHeaderNeedsBytes while it is not. A file's header: a region's own first-pass stream
  // is damaged here.
  FxdStatus FeedHeader(const std::uint8_t* data, std::size_t size, std::int32_t* state);
  // The whole stream (or a prefix of it), which the caller keeps until the context ends.
  FxdStatus Attach(const std::uint8_t* data, std::size_t size);
  // Drops what was decoded and the attached bytes; the settings stay.
  void EndWork();

  FxdStatus ImageInfo(std::int32_t* width, std::int32_t* height) const;
  FxdStatus NaturalSize(std::int32_t* width, std::int32_t* height) const;
  FxdStatus OutputSize(std::int32_t* width, std::int32_t* height) const;
  FxdStatus SetOutputSize(std::int32_t width, std::int32_t height);
  FxdStatus SetPixelLayout(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e);
  FxdStatus SetChannelOrder(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
  FxdStatus SetPalette(const std::uint8_t* rgb, const std::uint8_t* flags, std::int32_t count);
  FxdStatus GetPalette(std::uint8_t* rgb) const;
  FxdStatus SetProgressProc(FxdProgressProc proc, std::int32_t mode);
  FxdStatus DecodeRect(void* buffer, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       std::int32_t rowBytes);
  FxdStatus GetPlanes(std::uint8_t* const* planes, const std::int32_t* strides);

 private:
  enum class Layout { kRgb, kPadRgb, kIndexed };

  // Whether the attached or fed header is of a picture: kFxdNoStream before one, kFxdDamaged
  // for a region's own first-pass stream, which gives its planes only.
  FxdStatus PictureHeader() const;
  // Refuses, before anything is allocated, a decode of a rectangle whose working memory
  // would pass the limit (kFxdNoMemory); a stream without its coarsest level first.
  FxdStatus CheckMemory(std::int32_t rectWidth, std::int32_t rectHeight) const;
  FxdStatus Decode();  // the coded picture, once
  // The entries to choose, from the whole output image the scaler renders.
  FxdStatus ChoosePalette(FifOutputScaler& scaler);
  // Rows of the rectangle band by band into out, rowBytes apart, in the pixel layout.
  FxdStatus WriteRect(FifOutputScaler& scaler, std::uint8_t* out, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                      std::int32_t rowBytes);
  bool Cancelled(std::int32_t percent);
  bool ChoosesPalette() const;

  FxdHandle handle_;
  bool headerKnown_ = false;
  FifStreamHeader header_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::int32_t outputWidth_ = 0, outputHeight_ = 0;  // 0: the natural size
  Layout layout_ = Layout::kRgb;
  std::int32_t channelOrder_[4] = {1, 2, 3, 4};
  std::uint8_t palette_[256 * 3] = {};
  std::uint8_t paletteFlags_[256] = {};
  bool paletteSet_ = false, paletteChosen_ = false;
  std::int32_t chosenWidth_ = 0, chosenHeight_ = 0;  // the output size the entries were chosen at
  FxdProgressProc progress_ = nullptr;
  bool decoded_ = false;
  DecodedPicture picture_;
};

}  // namespace ov::fxdec
