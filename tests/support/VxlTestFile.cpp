/*
 * Builds VXL files in memory from test images by driving the container writer and the plane codecs
 * directly. WriteTestFile opens the writer and adds the colour tables. It then adds each image
 * through WriteImage, which sets the image record and codes every tile with WriteTile, and finally
 * the file's keyed records and, if asked, a progress table built from the layer fractions the
 * writer reports. Each tile is copied into padded working planes (RGB turned to Y U V first) and
 * coded either by Adam7 or by the forward wavelet and a zerotree coder shared by all tiles of the
 * image. MakeTestImage and MakeTestPalette draw pixels and colours from a seeded generator, so
 * every run gives the same bytes.
 */
#include "tests/support/VxlTestFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "codec/format/Adam7PlaneCodec.h"
#include "codec/format/GrowableMemoryStream.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/PointList.h"
#include "codec/format/SPLineTransform.h"
#include "codec/format/VxlWriterFacade.h"
#include "codec/format/WaveletTransform2D.h"
#include "codec/format/ZerotreeCoder.h"
#include "pixels/Palette.h"
#include "pixels/PixelRegion.h"
#include "pixels/PlanarStore.h"
#include "pixels/SampleArithmetic.h"
#include "scaling/BorderFill.h"

namespace ov::testing {
namespace {

// A small deterministic generator: the same pixels on every platform and library.
struct Lcg {
  std::uint32_t state;
  // Returns the state's high 24 bits, since the low bits of such a generator repeat with short
  // periods.
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// Tiles needed to cover extent, rounded up: 300 pixels with a side of 256 take 2. side must be
// positive.
std::uint32_t CountOf(std::int32_t extent, std::int32_t side) {
  return static_cast<std::uint32_t>((extent + side - 1) / side);
}

// The working planes of one tile, padded, as the plane codecs take them.
struct TilePlanes {
  TilePlanes(std::uint16_t planes, std::int16_t depth, std::int32_t pw, std::int32_t ph)
      : store(planes, depth, pw * ph) {}
  PlanarStore store;
  PixelRegion region;
};

// The planes of a pixel as the file stores them: Y U V for RGB, the samples otherwise.
void StoredSamples(const TestImage& image, std::int32_t x, std::int32_t y, std::int32_t* out) {
  std::uint32_t k = 0;
  // out must have room for every channel. RGB's first three planes become Y U V and the extra
  // channels follow unchanged, so an RGB image with one extra fills out[0..3].
  if (image.model == ModelRgb) {
    const YuvSample yuv = ForwardColorTransform(image.Sample(0, x, y), image.Sample(1, x, y), image.Sample(2, x, y));
    out[0] = yuv.y;
    out[1] = yuv.u;
    out[2] = yuv.v;
    k = 3;
  }
  for (; k < image.channels.size(); ++k) out[k] = image.Sample(k, x, y);
}

std::int32_t WriteTile(VxlWriterFacade& writer, const TestFile& file, std::uint32_t index, std::uint32_t t,
                       ZerotreeCoder& coder, WaveletTransform2D& wavelet) {
  const TestImage& image = file.images[index];
  const std::int32_t side = file.tileSide;
  const std::uint32_t columns = CountOf(image.Width(), side);
  // Tiles are numbered row by row. With 300x300 pixels and a side of 256 there are 2 columns, so
  // tile 3 starts at left 256, top 256 and is 44x44.
  const std::int32_t left = static_cast<std::int32_t>(t % columns) * side;
  const std::int32_t top = static_cast<std::int32_t>(t / columns) * side;
  const std::int32_t w = image.Width() - left < side ? image.Width() - left : side;
  const std::int32_t h = image.Height() - top < side ? image.Height() - top : side;
  // Padded up to multiples of 8, so the 44x44 edge tile above becomes 48x48.
  const std::int32_t pw = (w + 7) / 8 * 8, ph = (h + 7) / 8 * 8;
  const bool indexed = image.model == ModelIndexed;
  const std::uint16_t planes = static_cast<std::uint16_t>(image.channels.size());

  TilePlanes work(planes, indexed ? 8 : -16, pw, ph);
  if (int status = work.store.Allocate()) return status;
  // The region spans the whole padded tile with rows of pw samples, 1 byte each for indices and 2
  // for coefficients. The direct addressing in the copy loop below must match this layout.
  work.region.Set(Rect(0, 0, ph, pw), &work.store, pw * (indexed ? 1 : 2), ph, planes, IdentityChannelList, 0);
  // Zeroing first leaves zero padding in indexed tiles, which are not border-filled.
  work.store.Fill(0);
  std::int32_t samples[kMaxChannels];
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      StoredSamples(image, left + x, top + y, samples);
      for (std::uint16_t c = 0; c < planes; ++c) {
        std::uint8_t* at = work.store.ChannelData(c) + (static_cast<std::size_t>(y) * pw + x) * work.store.bytesPerSample;
        if (indexed) {
          *at = static_cast<std::uint8_t>(samples[c]);
        } else {
          const std::int16_t v = static_cast<std::int16_t>(samples[c]);
          std::memcpy(at, &v, 2);
        }
      }
    }
  }
  // Only a padded continuous-tone tile gets its w x h samples smoothly extended into the padding.
  if (!indexed && (w != pw || h != ph)) {
    if (int status = GetBorderFill(BorderExtendSmoothed)->Fill(w, h, work.region)) return status;
  }

  std::vector<std::unique_ptr<GrowableMemoryStream>> streams;
  std::vector<ByteStream*> pointers;
  for (std::uint16_t c = 0; c < planes; ++c) {
    streams.emplace_back(new (std::nothrow) GrowableMemoryStream());
    if (!streams.back()) return 1;
    pointers.push_back(streams.back().get());
  }
  Adam7PlaneCodec adam7;
  PlaneCodec* codec = &adam7;
  // The wavelet transforms the region in place before the zerotree coder takes the coefficients.
  if (!indexed) {
    wavelet.ForwardAuto(work.region);
    codec = &coder;
  }
  if (int status = codec->Encode(work.region, pointers.data())) return status;

  TileRecord record;
  record.rect = Rect(top, left, top + h, left + w);
  record.paddedWidth = static_cast<std::uint32_t>(pw);
  record.paddedHeight = static_cast<std::uint32_t>(ph);
  record.planeCount = planes;
  // A nonzero claimedMethod is written instead of the real one, so a tile can name a method it was
  // not coded by. ReadBack picks its decoder from this field.
  record.method = image.claimedMethod != 0 ? image.claimedMethod : static_cast<std::uint16_t>(indexed ? MethodAdam7 : MethodZerotree);
  if (int status = writer.SetTile(index, t, &record)) return status;
  std::uint32_t counts[kMaxChannels];
  const std::uint32_t* sizes[kMaxChannels];
  for (std::uint16_t c = 0; c < planes; ++c) {
    // Per plane, the number of coding passes and the byte size of each pass, as the codec recorded
    // them during Encode.
    counts[c] = codec->passCount[c];
    sizes[c] = codec->passBytes[c];
  }
  if (int status = writer.SetTilePlanes(index, t, pointers.data(), counts, sizes)) return status;
  // Released only after SetTilePlanes succeeds. Any earlier return frees the streams through their
  // unique_ptrs.
  for (auto& s : streams) s.release();  // the writer's now
  return 0;
}

std::int32_t WriteImage(VxlWriterFacade& writer, const TestFile& file, std::uint32_t index) {
  const TestImage& image = file.images[index];
  // What the writer would refuse anyway, refused before the sample arrays see it.
  if (image.channels.size() > kMaxChannels || image.channels.size() < image.ColourChannels()) return 4;
  const std::uint16_t extras = image.ExtraCount();
  const std::uint32_t all = CountOf(image.Width(), file.tileSide) * CountOf(image.Height(), file.tileSide);
  // A tilesLeftOut above the tile count leaves 0 tiles rather than wrapping. For example, 4 tiles
  // with 1 left out writes tiles 0..2, and the record counts 3.
  const std::uint32_t tiles = all - std::min(all, image.tilesLeftOut);
  ImageInfoRecord info;
  info.Clear();
  info.rect = image.rect;
  info.tileCount = tiles;
  info.format.Init(image.model, static_cast<std::uint8_t>(extras));
  std::uint32_t sizes[kMaxExtraChannels] = {};
  GrowableMemoryStream data;
  // The extra channels' auxiliary bytes go end to end into one stream, with each length in sizes.
  // Channels without data keep size 0. ReadData below reads the bytes back into the format record
  // from the rewound stream.
  for (std::uint16_t i = 0; i < extras && i < kMaxExtraChannels; ++i) {
    if (i >= image.extraData.size()) continue;
    std::uint32_t n = static_cast<std::uint32_t>(image.extraData[i].size());
    sizes[i] = n;
    if (n != 0 && data.Write(image.extraData[i].data(), &n) != 0) return data.error;
  }
  data.position = 0;
  if (int status = info.format.ReadData(sizes, data)) return status;
  info.paletteIndex = image.paletteIndex;
  info.perImageValue = image.perImageValue;
  if (int status = writer.SetImage(index, &info)) return status;

  // Allocated for the largest tile, as the encoder does for its first.
  const std::int32_t side = file.tileSide;
  // Sized for the largest tile: min(width, side) rounded up to 8, so a 100x40 image with side 256
  // gives 104x40. No later tile is larger, so the coder and wavelet are allocated once and reused
  // by WriteTile.
  const std::uint32_t pw = static_cast<std::uint32_t>((std::min(image.Width(), side) + 7) / 8 * 8);
  const std::uint32_t ph = static_cast<std::uint32_t>((std::min(image.Height(), side) + 7) / 8 * 8);
  ZerotreeCoder coder;
  SPLineTransform line;
  WaveletTransform2D wavelet(&line);
  std::uint32_t stops[kMaxChannels];
  for (std::uint32_t c = 0; c < kMaxChannels; ++c) stops[c] = 3;
  if (image.model == ModelCmyk) stops[3] = 2;  // black keeps one more bit plane
  coder.SetSize(pw, ph);
  coder.SetStopPlanes(static_cast<std::uint16_t>(image.channels.size()), stops);
  coder.truncate = file.truncated ? 1 : 0;
  if (int status = coder.Allocate()) return status;
  if (int status = wavelet.Allocate(pw, ph)) return status;
  for (std::uint32_t t = 0; t < tiles; ++t)
    if (int status = WriteTile(writer, file, index, t, coder, wavelet)) return status;

  for (const TestChunk& chunk : image.chunks) {
    auto* stream = new (std::nothrow) GrowableMemoryStream();
    if (stream == nullptr) return 1;
    std::uint32_t n = static_cast<std::uint32_t>(chunk.bytes.size());
    if (n != 0) stream->Write(chunk.bytes.data(), &n);
    // The stream is handed to the writer and not freed here. The image's index ties the record to
    // this image, while the file's own records use -1.
    if (int status = writer.AddKeyedRecord(static_cast<std::int32_t>(index), chunk.key, stream)) return status;
  }
  return 0;
}

// The progress table from the layer structure, as the encoder builds it; a point that
// would contradict one already there is left out.
std::int32_t AddProgressTable(VxlWriterFacade& writer, const TestFile& file, std::uint32_t layers) {
  auto* list = new (std::nothrow) PointList();
  if (list == nullptr) return 1;
  // Both coordinates are narrowed to 16 bits, and status 52 is taken as success, so that point is
  // skipped and the table goes on.
  auto insert = [&](double x, double y) {
    const int status = list->Insert(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
    return status == 52 ? 0 : status;
  };
  int status = 0;
  if (layers <= 2) {
    status = insert(65535, 65535);
    if (status == 0) status = insert(0, 65469);
  } else {
    static const float kScales[5] = {1.0f, 0.8f, 0.5f, 0.2f, 0.1f};
    // Points run from layer top downwards. For example, with 4 layers, not truncated, top is 2,
    // giving (fraction of layer 2, 65535) and (fraction of layer 1, 52428); there are at most
    // five.
    const std::uint32_t top = file.truncated ? layers - 1 : layers - 2;
    for (std::uint32_t i = 0; i < top && i < 5 && status == 0; ++i) {
      const float x = writer.GetLayerFraction(top - i) * 65535.0f + 0.5f;
      const float y = kScales[i] * 65535.0f + 0.5f;
      // A layer whose fraction rounds to an x of 0 adds no point.
      if (static_cast<std::uint16_t>(x) != 0) status = insert(x, y);
    }
    if (status == 0) status = insert(0, 0);
  }
  // On failure the list is freed here. On success it goes to SetProgressTable and is not freed
  // here.
  if (status != 0) {
    delete list;
    return status;
  }
  return writer.SetProgressTable(list);
}

}  // namespace

std::uint16_t TestImage::ColourChannels() const {
  // Models above kLastColorModel count 0 colour channels, so WriteImage then treats every channel
  // as extra.
  static constexpr std::uint16_t kChannels[] = {0, 1, 1, 1, 3, 4, 3};
  return model <= kLastColorModel ? kChannels[model] : 0;
}

int WriteTestFile(const TestFile& file, WrittenFile* out) {
  VxlWriterFacade writer;
  if (int status = writer.CreateWriter()) return status;
  FileInfoRecord info;
  info.imageCount = static_cast<std::uint32_t>(file.images.size());
  info.version = kVxlgVersion;
  info.sequenceFlag = file.sequence ? 1 : 0;
  info.sequenceValue = file.sequenceValue;
  if (int status = writer.BeginFile(&info)) return status;

  if (!file.palettes.empty()) {
    const std::size_t n = file.palettes.size();
    // The tables are one array whose entries are masked to 24 bits. It is freed here only if an
    // entry allocation fails; otherwise it is passed to AddPalettes.
    auto* palettes = new (std::nothrow) Palette[n];
    if (palettes == nullptr) return 1;
    for (std::size_t i = 0; i < n; ++i) {
      const TestPalette& source = file.palettes[i];
      palettes[i].count = static_cast<std::uint16_t>(source.colours.size());
      palettes[i].transparentIndex = source.transparent;
      if (palettes[i].AllocateEntries() != 0) {
        delete[] palettes;
        return 1;
      }
      for (std::size_t k = 0; k < source.colours.size(); ++k) palettes[i].entries[k] = source.colours[k] & 0xFFFFFF;
    }
    if (int status = writer.AddPalettes(static_cast<std::uint32_t>(n), palettes)) return status;
  }

  for (std::uint32_t i = 0; i < file.images.size(); ++i)
    if (int status = WriteImage(writer, file, i)) return status;
  for (const TestChunk& chunk : file.chunks) {
    auto* stream = new (std::nothrow) GrowableMemoryStream();
    if (stream == nullptr) return 1;
    std::uint32_t n = static_cast<std::uint32_t>(chunk.bytes.size());
    if (n != 0) stream->Write(chunk.bytes.data(), &n);
    if (int status = writer.AddKeyedRecord(-1, chunk.key, stream)) return status;
  }

  // This first total is replaced after the progress table, which the second GetTotalSize includes.
  // The length given to GetOutput is that second total.
  std::uint32_t total = 0;
  if (int status = writer.GetTotalSize(&total)) return status;
  WrittenFile result;
  if (int status = writer.GetLayerCount(&result.layerCount)) return status;
  // Fractions are read before the progress table is added; AddProgressTable asks the writer for
  // them again.
  for (std::uint32_t n = 0; n < result.layerCount; ++n) result.layerFractions.push_back(writer.GetLayerFraction(n));
  if (file.progressTable)
    if (int status = AddProgressTable(writer, file, result.layerCount)) return status;
  if (int status = writer.GetTotalSize(&total)) return status;
  if (int status = writer.writer->Layer0Size(&result.layer0Length)) return status;
  GrowableMemoryStream sink;
  std::uint32_t length = total;
  if (int status = writer.GetOutput(sink, &length)) return status;
  result.bytes.assign(sink.buffer, sink.buffer + sink.size);
  *out = std::move(result);
  return 0;
}

TestImage MakeTestImage(std::uint8_t model, std::int32_t width, std::int32_t height, std::uint16_t extras,
                        std::uint32_t seed, std::uint16_t paletteSize) {
  TestImage image;
  image.model = model;
  image.rect = Rect(0, 0, height, width);
  const std::uint16_t colour = image.ColourChannels();
  const std::int32_t maxValue = model == ModelGrayDeep ? 4095 : 255;
  Lcg random{seed * 2654435761u + 12345u};
  image.channels.resize(colour + extras);
  for (std::uint32_t c = 0; c < image.channels.size(); ++c) {
    std::vector<std::uint16_t>& plane = image.channels[c];
    plane.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Draws depend on the loop order: one per channel for its phase, one per noisy pixel and one
    // per 12-bit sample. Reordering the loops therefore changes every image.
    const std::int32_t phase = static_cast<std::int32_t>(random.Next() % 97);
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        // A ramp in both directions, a disc with a hard edge, and noise in one quadrant.
        std::int32_t v = (x * (3 + static_cast<std::int32_t>(c)) + y * 2 + phase) % 256;
        const std::int32_t dx = x - width / 2, dy = y - height / 3;
        // The disc is centred at (width/2, height/3) with a radius of about width/4. For example,
        // a value of 47 inside it becomes 255 - 15 = 240.
        if (dx * dx + dy * dy < (width * width) / 16) v = 255 - v / 3;
        if (x < width / 2 && y >= height / 2) v = (v + static_cast<std::int32_t>(random.Next() % 64)) % 256;
        // 12-bit gray scales v by 16 and adds 0..15 of noise, so 255 maps into 4080..4095.
        std::int32_t sample = maxValue == 255 ? v : v * 16 + static_cast<std::int32_t>(random.Next() % 16);
        // paletteSize must be nonzero for an indexed image. Channel 0 takes v modulo it, so 256
        // keeps v as it is.
        if (model == ModelIndexed && c == 0) sample = v % paletteSize;
        plane[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint16_t>(sample);
      }
    }
  }
  if (model == ModelIndexed) image.paletteIndex = 0;
  return image;
}

TestPalette MakeTestPalette(std::uint16_t count, std::uint32_t seed) {
  TestPalette palette;
  Lcg random{seed * 40503u + 7u};
  for (std::uint16_t i = 0; i < count; ++i) palette.colours.push_back(random.Next() & 0xFFFFFF);
  return palette;
}

TestFile OneImageFile(std::uint8_t model, std::int32_t width, std::int32_t height, std::uint16_t extras,
                      std::uint32_t seed) {
  TestFile file;
  file.images.push_back(MakeTestImage(model, width, height, extras, seed));
  // A full 256-colour table, so indices below the default paletteSize of 256 all name a colour.
  if (model == ModelIndexed) file.palettes.push_back(MakeTestPalette(256, seed));
  return file;
}

}  // namespace ov::testing
