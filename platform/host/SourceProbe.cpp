#include "platform/host/SourceProbe.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "codec/engine/DecoderInterface.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlFileFacade.h"
#include "platform/fxdec32/FifSectionReader.h"
#include "platform/fxdec32/FifStreamHeader.h"
#include "platform/fxdec32/Fxdec32.h"
#include "platform/imagefile/FileNames.h"
#include "plugin/format/codec/HostChunkLookup.h"

namespace ov::host {

namespace {

// A native file through the codec's handle interface, as the plug-in probes it.
bool ProbeVxl(const std::uint8_t* data, std::uint32_t size, SourceFacts* facts) {
  std::int32_t ours = 0;
  if (VXLGProbeSignature(data, size, &ours) != 0 || ours == 0) return false;
  std::int32_t handle = 0;
  if (VXLGOpenDecoder(&handle) != 0) return false;
  bool known = false;
  VXLGInputParams input{};
  input.size = sizeof input;
  input.byteCount = size;
  input.data = data;
  VXLGImageInfo image{};
  image.size = sizeof image;
  VXLGFileInfo fileInfo{};
  fileInfo.size = sizeof fileInfo;
  // The file's information first: it tells the decoder how many images there are.
  if (VXLGSetDecoderInput(handle, &input) == 0 && input.status >= 2 && VXLGGetFileInfo(handle, &fileInfo) == 0 &&
      VXLGGetImageInfo(handle, &image) == 0) {
    // Gray is duotone by the plug-in's own rule. A chunk that cannot be read leaves gray, as
    // one of a newer writer does: opening tells why.
    const format::HostChunkLookup found = format::LookUpHostImageChunk(handle);
    const bool duotone = format::HostChunkMakesDuotone(found.reading == format::ChunkReading::kRead, found.chunk);
    known = format::StoredLayoutModeKey(image.layout, duotone, &facts->modeKey);
    facts->storedLayout = image.layout;
    facts->extraChannels = image.extraCount;
    facts->width = image.width;
    facts->height = image.height;
    facts->incomplete = input.status == 2;
  }
  VXLGCloseDecoder(handle);
  if (!known) return false;
  // The size the file declares, for telling how much of an incomplete file is there.
  MemoryStream stream(data, std::int32_t(size));
  VxlFileFacade file;
  if (file.Open(&stream) == 0 || file.IsOpen()) facts->declaredBytes = file.GetDataSize();
  facts->kind = SourceFacts::Kind::kVxl;
  return true;
}

// A FIF file through fxdec32: its stored size, or its natural size when it stores none.
bool ProbeFif(const std::uint8_t* data, std::int32_t size, SourceFacts* facts) {
  std::int32_t isFif = 0;
  if (FxdProbe(data, size, &isFif) != kFxdOk || isFif == 0) return false;
  FxdHandle handle = 0;
  if (FxdCreate(&handle) != kFxdOk) return false;
  std::int32_t state = 0, unused = 0, width = 0, height = 0;
  bool read = FxdFeedHeader(handle, data, size, &state, &unused) == kFxdOk &&
              (state == kFxdHeaderComplete || state == kFxdHeaderCompleteWithData) &&
              FxdGetImageInfo(handle, &width, &height, &unused) == kFxdOk;
  if (read && (width == 0 || height == 0))
    read = FxdSetOutputSize(handle, 300, 300) == kFxdOk && FxdGetNaturalSize(handle, &width, &height) == kFxdOk;
  FxdEndWork(handle);
  FxdDestroy(handle);
  if (!read || width <= 0 || height <= 0) return false;
  // How much of the progressive stream is there: its declared length and its whole levels.
  fxdec::FifStreamHeader header;
  if (fxdec::ParseFifHeader(data, std::size_t(size), &header) == kFxdOk) {
    facts->declaredBytes = header.streamLength;
    facts->incomplete = std::uint64_t(size) < header.streamLength;
    facts->levels = fxdec::kLevels;
    facts->levelsPresent = fxdec::LevelsPresent(header, std::size_t(size));
  }
  facts->kind = SourceFacts::Kind::kFif;
  facts->width = width;
  facts->height = height;
  facts->modeKey = format::kModeRgb;
  return true;
}

// What the first bytes say a file is, by the signatures of the kinds a user may give.
std::string Begins(const std::uint8_t* data, std::size_t size) {
  auto starts = [&](const char* signature, std::size_t length) {
    return size >= length && std::memcmp(data, signature, length) == 0;
  };
  if (starts("VXLG", 4)) return "VXL";
  std::int32_t isFif = 0;
  if (FxdProbe(data, std::int32_t(size), &isFif) != kFxdBadArgument && isFif != 0) return "FIF";
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "PNG";
  if (starts("\xFF\xD8\xFF", 3)) return "JPEG";
  if (starts("GIF8", 4)) return "GIF";
  if (starts("BM", 2)) return "BMP";
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return "TIFF";
  return "";
}

}  // namespace

SourceFacts ProbeSourceBytes(const std::uint8_t* data, std::size_t size) {
  SourceFacts facts;
  facts.fileBytes = size;
  if (data == nullptr || size == 0 || size > 0x7FFFFFFFu) return facts;
  SourceFacts found = facts;
  if (ProbeVxl(data, std::uint32_t(size), &found)) return found;
  // What the VXL probe read of a layout no mode reads says why the plug-in refuses the file.
  const std::int32_t layout = found.storedLayout;
  found = facts;
  if (ProbeFif(data, std::int32_t(size), &found)) return found;
  facts.begins = Begins(data, size);
  facts.storedLayout = layout;
  return facts;
}

bool ProbeSourceFile(const std::string& path, SourceFacts* facts, std::string* error) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(FilePath(path), ec);
  std::FILE* f = ec ? nullptr : OpenFile(path, "rb");
  if (f == nullptr) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  *facts = SourceFacts{};
  facts->fileBytes = size;
  // Larger files than the codec addresses are left to the plug-in.
  if (size == 0 || size > 0x7FFFFFFFu) {
    std::fclose(f);
    return true;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  const bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!read) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  *facts = ProbeSourceBytes(bytes.data(), bytes.size());
  return true;
}

}  // namespace ov::host
