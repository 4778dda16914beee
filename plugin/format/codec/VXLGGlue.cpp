/*
 * Turns the codec's 32-bit results into reported, thrown failures and keeps the state that shapes
 * them: a stack of quiet scopes linked through the objects themselves, with g_quiet at the top,
 * and an optional hook run on each new decoder handle. The decoder wrappers and the handle's chunk
 * helpers all go through CheckCodecResult. The holder's destructor and EndDecodeQuietly call the
 * codec directly and ignore its answer.
 */
#include "plugin/format/codec/VXLGGlue.h"

#include "codec/engine/DecoderInterface.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "VXLGGlue";
constexpr std::int16_t kNotNative = -18005;

QuietCodecResults* g_quiet = nullptr;  // the innermost scope; the host calls on one thread
DecoderOpenedHook g_decoderOpened = nullptr;

}  // namespace

void CheckCodecResult(std::int32_t result, std::int32_t line) {
  // Only the low 16 bits count, so a result such as 0x00010000 is success.
  const auto code = static_cast<std::int16_t>(result & 0xFFFF);
  if (code == 0) return;
  // A code the innermost scope covers goes to FailSilently; every other nonzero code goes to Fail.
  if (g_quiet != nullptr && g_quiet->Covers(code)) FailSilently(code, kUnit, line);
  Fail(code, kUnit, line);
}

// Pushes this scope by remembering the current top and becoming the new one. Codes past the fourth
// are dropped without notice and are not covered.
QuietCodecResults::QuietCodecResults(std::initializer_list<std::int16_t> codes) : outer_(g_quiet) {
  for (std::int16_t code : codes)
    if (count_ < kMaxCodes) codes_[count_++] = code;
  g_quiet = this;
}

// Restores the previous top, so scopes must end in the reverse order of their creation, as
// automatic variables do.
QuietCodecResults::~QuietCodecResults() { g_quiet = outer_; }

// Searches only this scope's stored codes; outer scopes are never consulted.
bool QuietCodecResults::Covers(std::int16_t code) const {
  for (int i = 0; i < count_; ++i)
    if (codes_[i] == code) return true;
  return false;
}

namespace vxlg {

void CloseDecoder(std::int32_t handle) { CheckCodecResult(VXLGCloseDecoder(handle), 26); }

void DecodeStep(std::int32_t handle, VXLGDecodeStepParams* params) {
  CheckCodecResult(VXLGDecodeStep(handle, WithOwnSize(params)), 36);
}

void EndDecode(std::int32_t handle) { CheckCodecResult(VXLGEndDecode(handle), 45); }

void GetChunkInfo(std::int32_t handle, VXLGChunkInfo* params) {
  CheckCodecResult(VXLGGetChunkInfo(handle, WithOwnSize(params)), 95);
}

void ReadChunk(std::int32_t handle, VXLGChunkData* params) {
  CheckCodecResult(VXLGReadChunk(handle, WithOwnSize(params)), 105);
}

void GetFileInfo(std::int32_t handle, VXLGFileInfo* params) {
  CheckCodecResult(VXLGGetFileInfo(handle, WithOwnSize(params)), 115);
}

void GetImageInfo(std::int32_t handle, VXLGImageInfo* params) {
  CheckCodecResult(VXLGGetImageInfo(handle, WithOwnSize(params)), 125);
}

std::int32_t OpenDecoder() {
  std::int32_t handle = 0;
  CheckCodecResult(VXLGOpenDecoder(&handle), 134);
  return handle;
}

void SetDecoderInput(std::int32_t handle, VXLGInputParams* params) {
  CheckCodecResult(VXLGSetDecoderInput(handle, WithOwnSize(params)), 144);
}

void StartDecode(std::int32_t handle, VXLGDecodeParams* params) {
  CheckCodecResult(VXLGStartDecode(handle, WithOwnSize(params)), 154);
}

std::int32_t ProbeSignature(const void* data, std::uint32_t size, std::int32_t* isOurs) {
  const std::int32_t result = VXLGProbeSignature(data, size, isOurs);
  // Only a result of exactly -18005 returns unreported, so a caller can treat a foreign file as an
  // answer; every other result goes through the usual check.
  if (result == kNotNative) return result;
  CheckCodecResult(result, 164);
  return result;
}

}  // namespace vxlg

void SetDecoderOpenedHook(DecoderOpenedHook hook) { g_decoderOpened = hook; }

// The hook only sees a handle whose open succeeded, because a failed open throws first.
VXLGDecoderHandle::VXLGDecoderHandle() : handle_(vxlg::OpenDecoder()) {
  if (g_decoderOpened != nullptr) g_decoderOpened(handle_);
}

VXLGDecoderHandle::~VXLGDecoderHandle() {
  // Closing a handle this holder opened cannot fail.
  if (handle_ != 0) VXLGCloseDecoder(handle_);
}

// Calls the codec directly and discards its result.
void VXLGDecoderHandle::EndDecodeQuietly() noexcept { VXLGEndDecode(handle_); }

std::int32_t VXLGDecoderHandle::FindChunk(std::uint32_t type) {
  VXLGFileInfo file{};
  GetFileInfo(&file);
  // Scans in order and returns the first match; a failing info call throws rather than ending the
  // search. ChunkSize and ReadChunkByType each repeat this scan.
  for (std::uint32_t n = 0; n < file.chunkCount; ++n) {
    VXLGChunkInfo chunk{};
    // -1 asks for file-level chunks rather than an image's.
    chunk.imageIndex = -1;
    chunk.number = n;
    GetChunkInfo(&chunk);
    if (chunk.type == type) return static_cast<std::int32_t>(n);
  }
  return -1;
}

std::uint32_t VXLGDecoderHandle::ChunkSize(std::uint32_t type) {
  const std::int32_t n = FindChunk(type);
  if (n < 0) return 0;
  VXLGChunkInfo chunk{};
  chunk.imageIndex = -1;
  chunk.number = static_cast<std::uint32_t>(n);
  // The found chunk's info is fetched again to read its length.
  GetChunkInfo(&chunk);
  return chunk.byteCount;
}

bool VXLGDecoderHandle::ReadChunkByType(std::uint32_t type, void* destination) {
  const std::int32_t n = FindChunk(type);
  if (n < 0) return false;
  VXLGChunkData data{};
  data.imageIndex = -1;
  data.number = static_cast<std::uint32_t>(n);
  data.destination = destination;
  ReadChunk(&data);
  return true;
}

}  // namespace ov::format
