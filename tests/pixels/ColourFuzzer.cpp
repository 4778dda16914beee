// libFuzzer target: any pair of pixel formats, any palette (up to 300 entries with any
// flag bytes) and any samples through the converter registry, the dither error rows and
// the palette builder, in regions of the formats' layouts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "pixels/ConverterRegistry.h"
#include "pixels/DitherErrorRows.h"
#include "pixels/Palette.h"
#include "pixels/PaletteBuilder.h"
#include "pixels/PixelFormat.h"
#include "pixels/PixelStoreFactory.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::size_t Left() const { return size_ - at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
};

// A store laid out for the format (any-channel formats take 1 to 4 channels), its samples
// filled from the input.
std::unique_ptr<ov::PixelStore> MakeStore(std::int32_t format, std::uint8_t shape, int w, int h, Input& in) {
  const ov::PixelFormatLayout layout = ov::GetPixelFormatLayout(format);
  const std::uint16_t channels = layout.channels ? layout.channels : static_cast<std::uint16_t>(1 + shape % 4);
  std::int16_t depth = layout.depthBits;
  if (depth == 0) depth = layout.sampleBytes == 2 ? ((shape & 8) ? -9 : 16) : 8;
  std::unique_ptr<ov::PixelStore> store(ov::NewPixelStore(channels, depth, w, h, (shape & 16) != 0));
  if (!store || store->Allocate() != 0) return nullptr;
  for (std::uint16_t c = 0; c < channels; ++c) {
    std::uint8_t* p = store->ChannelData(c);
    for (int i = 0; i < w * h; ++i)
      for (int b = 0; b < store->bytesPerSample; ++b) p[i * store->pixelStep + b] = in.Byte();
  }
  return store;
}

ov::PixelRegion RegionOver(ov::PixelStore* store, int w, int h, bool bottomUp) {
  ov::PixelRegion r;
  r.Set(ov::Rect(0, 0, h, w), store, w * store->pixelStep, h, store->channelCount, ov::IdentityChannelList,
        bottomUp);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::int32_t from = in.Byte() % 21, to = in.Byte() % 21;
  const int w = 1 + in.Byte() % 16, h = 1 + in.Byte() % 8;
  const std::uint8_t rectShape = in.Byte(), flags = in.Byte(), sourceShape = in.Byte(), targetShape = in.Byte();

  ov::Palette palette;
  palette.count = static_cast<std::uint16_t>((in.Byte() | (in.Byte() & 1) << 8) % 301);
  if (palette.AllocateEntries() != 0) return 0;
  for (std::uint16_t i = 0; i < palette.count; ++i) {
    const std::uint32_t r = in.Byte(), g = in.Byte(), b = in.Byte(), flag = in.Byte();
    palette.entries[i] = r | g << 8 | b << 16 | flag << 24;
  }

  std::unique_ptr<ov::PixelStore> source = MakeStore(from, sourceShape, w, h, in);
  std::unique_ptr<ov::PixelStore> target = MakeStore(to, targetShape, w, h, in);
  if (!source || !target) return 0;
  const ov::PixelRegion src = RegionOver(source.get(), w, h, flags & 1);
  const ov::PixelRegion dst = RegionOver(target.get(), w, h, flags & 2);

  // The palette pass, as a decode into indexed output with free slots makes it.
  ov::HeldOperation<ov::PaletteBuilder> builder(ov::CreatePaletteBuilder(from));
  if (builder) {
    builder->SetMaxColors(static_cast<std::uint16_t>(flags >> 2));
    builder->SetSourcePalette((flags & 4) ? &palette : nullptr);
    builder->Add(src);
    builder->EmitPalette(&palette);
  }

  ov::HeldOperation<ov::PixelConverter> converter(ov::GetConverter(from, to));
  if (!converter) return 0;
  converter->SetPalettes((flags & 8) ? &palette : nullptr, (flags & 16) ? &palette : nullptr);
  ov::DitherErrorRows rows;
  rows.channelCount = (from == ov::Indexed8 || from == ov::Indexed8Dithered) ? 3 : source->channelCount;
  rows.SetDepth(source->depthBits);
  rows.fullWidth = w;
  rows.fullHeight = h;
  rows.rectWidth = 1 + rectShape % 16;
  rows.rectHeight = 1 + (rectShape >> 4) % 8;
  if (rows.Allocate() != 0) return 0;
  rows.converter = converter.get();
  // Rects of the buffers' size or of a size chosen apart from them (refused when larger).
  const int stepX = (flags & 32) ? 1 + sourceShape % 16 : rows.rectWidth;
  const int stepY = (flags & 32) ? 1 + targetShape % 8 : rows.rectHeight;
  for (int top = 0; top < h; top += stepY)
    for (int left = 0; left < w; left += stepX) {
      const ov::Rect r(top, left, top + stepY < h ? top + stepY : h, left + stepX < w ? left + stepX : w);
      rows.BeginRect(r);
      converter->RunFitted(src.SubRegion(r), dst.SubRegion(r));
    }
  return 0;
}
