// Fuzz target: a decoder handle driven through the VXLG interface on the input as a VXL
// file, given whole and as growing and shrinking prefixes, with every question the
// interface answers and a decode request built from the file's own answers. Destinations
// are sized from what the decoder reported, as the format plug-in sizes them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/engine/DecoderInterface.h"

namespace {

template <class Block>
Block NewBlock() {
  Block block{};
  block.size = static_cast<int32_t>(sizeof(Block));
  return block;
}

// A destination of n bytes, or none when n could not be in a file of this size.
bool Room(std::vector<uint8_t>* buffer, uint32_t n, size_t fileSize) {
  if (n > fileSize) return false;
  buffer->assign(n + 1, 0);
  return true;
}

// Image -1 stands for the file: its chunks only.
void AskAboutImage(int32_t h, int32_t image, uint32_t fileChunks, size_t fileSize) {
  VXLGImageInfo info = NewBlock<VXLGImageInfo>();
  info.imageIndex = image;
  const bool known = VXLGGetImageInfo(h, &info) == 0;

  VXLGChannelData channels = NewBlock<VXLGChannelData>();
  channels.imageIndex = image;
  uint32_t sizes[24] = {};
  channels.entries = sizes;
  if (known && info.extraCount <= 24 && VXLGGetChannelDataSizes(h, &channels) == 0) {
    std::vector<uint8_t> buffers[24];
    void* targets[24] = {};
    bool fits = true;
    for (int32_t i = 0; i < info.extraCount; ++i) {
      fits = fits && Room(&buffers[i], sizes[i], fileSize);
      targets[i] = buffers[i].data();
    }
    channels.entries = targets;
    if (fits) VXLGGetChannelData(h, &channels);
  }

  const uint32_t chunks = image < 0 ? fileChunks : known ? info.chunkCount : 2;
  for (uint32_t n = 0; n < chunks && n < 16; ++n) {
    VXLGChunkInfo chunk = NewBlock<VXLGChunkInfo>();
    chunk.imageIndex = image;
    chunk.number = n;
    if (VXLGGetChunkInfo(h, &chunk) != 0) continue;
    std::vector<uint8_t> bytes;
    if (!Room(&bytes, chunk.byteCount, fileSize)) continue;
    VXLGChunkData data = NewBlock<VXLGChunkData>();
    data.imageIndex = image;
    data.number = n;
    data.destination = bytes.data();
    VXLGReadChunk(h, &data);
  }

  if (image < 0) return;
  // A request at the image's own size, or 64 x 64 for images larger than 256.
  VXLGDecodeParams request = NewBlock<VXLGDecodeParams>();
  request.imageIndex = image;
  request.outputWidth = info.width > 0 && info.width <= 256 ? info.width : 64;
  request.outputHeight = info.height > 0 && info.height <= 256 ? info.height : 64;
  request.pixelFormat = 0x2100u + static_cast<uint32_t>(known ? info.layout : 0);
  request.partial = 1;
  static const int32_t extras[24] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  request.extraCount = known && info.extraCount <= 24 ? info.extraCount : 0;
  request.extraList = extras;
  static uint8_t colours[3][256];
  static uint8_t* planes[3] = {colours[0], colours[1], colours[2]};
  static uint8_t flags[256];
  request.palette.count = 256;
  request.palette.layout = 2;
  request.palette.data = planes;
  request.palette.flags = flags;
  if (VXLGStartDecode(h, &request) == 0) {
    std::vector<uint8_t> pixels(static_cast<size_t>(request.fullWidth) * request.fullHeight * 48 + 16);
    void* buffers[1] = {pixels.data()};
    int32_t strides[1] = {request.fullWidth * 48};  // 24 samples of 2 bytes at most
    VXLGDecodeStepParams step = NewBlock<VXLGDecodeStepParams>();
    step.planes = buffers;
    step.strides = strides;
    step.stepMode = 2;
    VXLGDecodeStep(h, &step);
  }
  VXLGEndDecode(h);
}

void AskEverything(int32_t h, size_t fileSize) {
  VXLGFileInfo file = NewBlock<VXLGFileInfo>();
  if (VXLGGetFileInfo(h, &file) != 0) return;
  for (uint32_t i = 0; i < file.paletteCount && i < 4; ++i) {
    VXLGPaletteInfo size = NewBlock<VXLGPaletteInfo>();
    size.paletteIndex = static_cast<int32_t>(i);
    if (VXLGGetPaletteSize(h, &size) != 0 || size.count > 0xFFFF) continue;
    std::vector<uint8_t> flat(4 + 4 * size.count), wide(8 + 8 * size.count), planes[3];
    for (auto& p : planes) p.resize(size.count + 1);
    uint8_t* handle = wide.data();
    uint8_t* pointers[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    void* destinations[3] = {flat.data(), &handle, pointers};
    for (int32_t layout = 0; layout < 3; ++layout) {
      VXLGPaletteData data = NewBlock<VXLGPaletteData>();
      data.paletteIndex = static_cast<int32_t>(i);
      data.layout = layout;
      data.destination = destinations[layout];
      VXLGGetPalette(h, &data);
    }
  }
  AskAboutImage(h, -1, file.chunkCount, fileSize);
  for (uint32_t image = 0; image < file.imageCount && image < 6; ++image)
    AskAboutImage(h, static_cast<int32_t>(image), 0, fileSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t isOurs = 0;
  VXLGProbeSignature(data, static_cast<uint32_t>(size), &isOurs);
  int32_t h = 0;
  if (VXLGOpenDecoder(&h) != 0) return 0;
  // The whole file first, then prefixes that cut it at layer 0 and elsewhere, on the same decoder.
  VXLGInputParams input = NewBlock<VXLGInputParams>();
  input.data = data;
  input.byteCount = static_cast<uint32_t>(size);
  VXLGSetDecoderInput(h, &input);
  const uint32_t layer0 = input.layer0Length;
  const size_t middle = layer0 < size ? layer0 + (size - layer0) / 2 : size;
  const size_t cuts[] = {size, 9, size / 3, layer0, middle, size - 1, size};
  for (size_t cut : cuts) {
    if (cut > size) continue;
    input.byteCount = static_cast<uint32_t>(cut);
    if (VXLGSetDecoderInput(h, &input) == 0) AskEverything(h, cut);
  }
  VXLGCloseDecoder(h);
  return 0;
}
