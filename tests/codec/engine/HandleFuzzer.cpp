// Fuzz target: a decoder handle driven through the VXLG interface on the input as a VXL
// file, given whole and as growing and shrinking prefixes, with every question the
// interface answers, a decode of each image at its own size (any size, through a window of
// at most 256 x 256) and one whose size (up to 32767 a side), crop, layout, organisation,
// speed and band mode come from a hash of the input, stepped to the end; that request is
// also decoded whole and band by band into interleaved buffers, and the bands must give
// the whole picture (a mismatch, or a failure of the bands alone, stops the run).
// Destinations are sized from what the decoder reported, as the format plug-in sizes them.
//
// No allocation limit of the library's own hides a large allocation: the engine bounds a
// decode's memory itself, to a lower limit here, and an allocation past the fuzzer's
// malloc limit is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/engine/CodecErrors.h"
#include "codec/engine/DecoderInterface.h"
#include "codec/engine/PixelFormatCode.h"
#include "codec/engine/decode/DecodeBudget.h"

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

uint64_t hash = 0;  // of the current input

// A caller's palette: 256 entries in three planes with their flag bytes.
struct CallerPalette {
  uint8_t colours[3][256] = {};
  uint8_t* planes[3] = {colours[0], colours[1], colours[2]};
  uint8_t flags[256] = {};
  // The request reads this object's planes (a copy points them at its own).
  void Into(VXLGDecodeParams* request) {
    for (int i = 0; i < 3; ++i) planes[i] = colours[i];
    request->palette.count = 256;
    request->palette.layout = 2;
    request->palette.data = planes;
    request->palette.flags = flags;
  }
};

// The request of a decode, with the caller's palette, organisation and step mode.
struct Asked {
  VXLGDecodeParams request;
  CallerPalette palette;
  uint32_t organisation = 2;
  int32_t stepMode = 2;
};

// With bits 0, the image's own size in its own layout, whole, through a window of at most
// 256 x 256; otherwise everything from the bits, up to 32767 a side through a window of at
// most 64 x 64, or small outputs whole.
VXLGDecodeParams MakeRequest(int32_t image, const VXLGImageInfo* info, uint64_t bits, CallerPalette* palette,
                             uint32_t* organisation, int32_t* stepMode) {
  const int32_t extraCount = info != nullptr && info->extraCount <= 24 ? info->extraCount : 0;
  VXLGDecodeParams request = NewBlock<VXLGDecodeParams>();
  request.imageIndex = image;
  request.partial = 1;
  static const int32_t extras[24] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  request.extraList = extras;
  palette->Into(&request);
  *organisation = 2;
  *stepMode = 2;
  if (bits == 0) {
    const bool own = info != nullptr && info->width > 0 && info->height > 0;
    request.outputWidth = own ? info->width : 64;
    request.outputHeight = own ? info->height : 64;
    request.windowWidth = request.outputWidth < 256 ? request.outputWidth : 256;
    request.windowHeight = request.outputHeight < 256 ? request.outputHeight : 256;
    request.pixelFormat = 0x2100u + static_cast<uint32_t>(info != nullptr ? info->layout : 0);
    request.extraCount = extraCount;
    for (uint8_t& f : palette->flags) f = 1;
    return request;
  }
  if ((bits >> 61) & 1) {
    request.outputWidth = 1 + static_cast<int32_t>(bits % 32767);
    request.outputHeight = 1 + static_cast<int32_t>((bits >> 16) % 32767);
    request.windowX = static_cast<int32_t>((bits >> 15) % static_cast<uint64_t>(request.outputWidth));
    request.windowY = static_cast<int32_t>((bits >> 22) % static_cast<uint64_t>(request.outputHeight));
    const int32_t w = request.outputWidth - request.windowX, h = request.outputHeight - request.windowY;
    request.windowWidth = 1 + static_cast<int32_t>((bits >> 29) % static_cast<uint64_t>(w < 64 ? w : 64));
    request.windowHeight = 1 + static_cast<int32_t>((bits >> 36) % static_cast<uint64_t>(h < 64 ? h : 64));
  } else {
    request.outputWidth = 1 + static_cast<int32_t>(bits % 96);
    request.outputHeight = 1 + static_cast<int32_t>((bits >> 7) % 96);
    if ((bits >> 14) & 1) {
      request.windowX = static_cast<int32_t>((bits >> 15) % static_cast<uint64_t>(request.outputWidth));
      request.windowY = static_cast<int32_t>((bits >> 22) % static_cast<uint64_t>(request.outputHeight));
      request.windowWidth = 1 + static_cast<int32_t>((bits >> 29) % static_cast<uint64_t>(request.outputWidth - request.windowX));
      request.windowHeight = 1 + static_cast<int32_t>((bits >> 36) % static_cast<uint64_t>(request.outputHeight - request.windowY));
    }
  }
  *organisation = static_cast<uint32_t>((bits >> 43) % 3);
  request.pixelFormat = static_cast<uint32_t>((bits >> 45) % 19) | (((bits >> 50) & 1) ? 0x200u : 0x100u) | *organisation << 12;
  static const int32_t kCodes[4] = {0, 15, 16, 32};
  request.scaleMethod = kCodes[(bits >> 51) & 3];
  request.bandMode = static_cast<int32_t>((bits >> 53) & 1);
  request.extraCount = extraCount < 2 ? extraCount : static_cast<int32_t>((bits >> 54) % 3);
  request.partial = static_cast<int32_t>((bits >> 56) & 1);
  for (int i = 0; i < 256; ++i) palette->flags[i] = static_cast<uint8_t>(((bits >> 57) + static_cast<uint64_t>(i)) % 3);
  *stepMode = static_cast<int32_t>((bits >> 59) % 3);
  return request;
}

// Runs one decode to its end (or its first failure), into buffers that every organisation
// can use.
Asked Ask(int32_t image, const VXLGImageInfo* info, uint64_t bits) {
  Asked a;
  a.request = MakeRequest(image, info, bits, &a.palette, &a.organisation, &a.stepMode);
  return a;
}

void Decode(int32_t h, int32_t image, const VXLGImageInfo* info, uint64_t bits) {
  Asked a = Ask(image, info, bits);
  a.palette.Into(&a.request);
  VXLGDecodeParams& request = a.request;
  const uint32_t organisation = a.organisation;
  if (VXLGStartDecode(h, &request) == 0 && request.fullWidth > 0 && request.fullHeight > 0 &&
      request.fullWidth <= 4096 && request.fullHeight <= 4096) {
    // Every plane the organisations can ask for (4 samples and the extras apart, or all in
    // one), each with room for 4 samples of 2 bytes a pixel (organisation 2: all of them).
    const int32_t samples = 4 + request.extraCount;
    const int32_t pixelBytes = organisation == 2 ? 2 * samples : 8;
    const int32_t stride = request.fullWidth * pixelBytes;
    const size_t planeBytes = static_cast<size_t>(stride) * static_cast<size_t>(request.fullHeight);
    const int32_t count = organisation == 2 ? 1 : samples + 1;
    std::vector<uint8_t> pixels(planeBytes * static_cast<size_t>(count));
    void* buffers[26] = {};
    int32_t strides[26] = {};
    for (int32_t i = 0; i < count; ++i) {
      buffers[i] = pixels.data() + planeBytes * static_cast<size_t>(i);
      strides[i] = stride;
    }
    VXLGDecodeStepParams step = NewBlock<VXLGDecodeStepParams>();
    step.planes = buffers;
    step.strides = strides;
    step.stepMode = a.stepMode;
    // To the end: a decode that neither finishes nor fails within this many calls hangs.
    for (int calls = 0; calls < 200000; ++calls)
      if (VXLGDecodeStep(h, &step) != 0 || step.percent == 100) break;
  }
  VXLGEndDecode(h);
}

// A finding: the bands of a request do not give the whole decode's picture.
[[noreturn]] void BandsDiffer() { std::abort(); }

// What one decode of a request in fully interleaved, top-down buffers gives: its start and
// step results, the window's bytes and the caller's palette.
struct Outcome {
  int32_t start = 0, step = 0;
  std::vector<uint8_t> window;
  std::vector<uint8_t> palette;
};

Outcome DecodeInterleaved(int32_t h, VXLGDecodeParams request, const CallerPalette& given, bool bands) {
  Outcome out;
  CallerPalette palette = given;  // its own copy: a computed palette comes back in it
  palette.Into(&request);
  request.bandMode = bands ? 1 : 0;
  ov::ParsedPixelFormat parsed;
  if (ov::ParsePixelFormat(request.pixelFormat, &parsed) != 0) {
    out.start = -1;
    return out;
  }
  out.start = VXLGStartDecode(h, &request);
  if (out.start != 0) return out;
  // Every sample of a pixel, colour and extras, side by side.
  const int32_t pixelBytes = (parsed.samplesPerPixel + request.extraCount) * ((parsed.colourBits + 7) / 8);
  const int32_t windowWidth = request.windowWidth > 0 ? request.windowWidth : request.outputWidth;
  const int32_t windowHeight = request.windowHeight > 0 ? request.windowHeight : request.outputHeight;
  const size_t windowStride = static_cast<size_t>(windowWidth) * static_cast<size_t>(pixelBytes);
  out.window.assign(windowStride * static_cast<size_t>(windowHeight), 0);
  const int32_t bufferWidth = bands ? request.fullWidth : windowWidth;
  const int32_t bufferHeight = bands ? request.fullHeight : windowHeight;
  std::vector<uint8_t> buffer(static_cast<size_t>(bufferWidth) * static_cast<size_t>(pixelBytes) *
                              static_cast<size_t>(bufferHeight));
  void* planes[1] = {buffer.data()};
  int32_t strides[1] = {bufferWidth * pixelBytes};
  VXLGDecodeStepParams step = NewBlock<VXLGDecodeStepParams>();
  step.planes = planes;
  step.strides = strides;
  step.stepMode = 2;
  int32_t x = request.deliveredX, y = request.deliveredY, w = request.deliveredWidth, hgt = request.deliveredHeight;
  for (int calls = 0; calls < 200000; ++calls) {
    out.step = VXLGDecodeStep(h, &step);
    if (out.step != 0) break;
    const bool finished = step.percent == 100;
    if (bands && (finished || (step.nextWidth > 0 && step.nextHeight > 0))) {
      // The band just rendered goes to its place in the window.
      if (x < 0 || y < 0 || w > bufferWidth || hgt > bufferHeight || x + w > windowWidth || y + hgt > windowHeight)
        BandsDiffer();
      for (int32_t r = 0; r < hgt; ++r)
        std::memcpy(out.window.data() + static_cast<size_t>(y + r) * windowStride + static_cast<size_t>(x) * pixelBytes,
                    buffer.data() + static_cast<size_t>(r) * static_cast<size_t>(strides[0]),
                    static_cast<size_t>(w) * static_cast<size_t>(pixelBytes));
      std::memset(buffer.data(), 0, buffer.size());
      x = step.nextX, y = step.nextY, w = step.nextWidth, hgt = step.nextHeight;
    }
    if (finished) break;
  }
  if (!bands) out.window = buffer;
  for (const uint8_t* plane : palette.planes) out.palette.insert(out.palette.end(), plane, plane + 256);
  VXLGEndDecode(h);
  return out;
}

// The hashed request, fully interleaved and top-down, whole and band by band.
void CompareBandsWithWhole(int32_t h, int32_t image, const VXLGImageInfo* info, uint64_t bits) {
  const Asked a = Ask(image, info, bits);
  VXLGDecodeParams request = a.request;
  request.pixelFormat = (request.pixelFormat & 0xFFu) | 0x2100u;
  const CallerPalette& palette = a.palette;
  const Outcome whole = DecodeInterleaved(h, request, palette, false);
  if (whole.start != 0 || whole.step != 0) return;
  const Outcome banded = DecodeInterleaved(h, request, palette, true);
  // Sequences are composed whole only: refused in bands at the start.
  if (banded.start == ov::kCodecBandsOnSequence) return;
  if (banded.start != 0 || banded.step != 0 || banded.window != whole.window || banded.palette != whole.palette)
    BandsDiffer();
}

// Image -1 stands for the file: its chunks only.
void AskAboutImage(int32_t h, int32_t image, uint32_t fileChunks, size_t fileSize, bool hashedDecode) {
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
  // A request at the image's own size (64 x 64 for images larger than 256), then one whose
  // size, crop, format, speed and band mode come from a hash of the input.
  Decode(h, image, known ? &info : nullptr, 0);
  if (hashedDecode) {
    Decode(h, image, known ? &info : nullptr, hash);
    CompareBandsWithWhole(h, image, known ? &info : nullptr, hash);
  }
}

void AskEverything(int32_t h, size_t fileSize, bool hashedDecode) {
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
  AskAboutImage(h, -1, file.chunkCount, fileSize, false);
  for (uint32_t image = 0; image < file.imageCount && image < 6; ++image)
    AskAboutImage(h, static_cast<int32_t>(image), 0, fileSize, hashedDecode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Well below the fuzzer's malloc limit: an allocation the engine did not reckon with
  // shows as one past it.
  ov::SetDecodeMemoryLimit(std::uint64_t{48} << 20);
  hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  hash |= 1;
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
  // The hashed request runs on the whole file and on the cut in the middle of the layers.
  for (size_t k = 0; k < sizeof(cuts) / sizeof(cuts[0]); ++k) {
    const size_t cut = cuts[k];
    if (cut > size) continue;
    input.byteCount = static_cast<uint32_t>(cut);
    if (VXLGSetDecoderInput(h, &input) == 0) AskEverything(h, cut, k == 0 || k == 4);
  }
  VXLGCloseDecoder(h);
  return 0;
}
