// The plug-in's only door to the native codec: one wrapper per operation of the codec's
// handle interface, and holders that own a decoder or an encoder handle for a scope.
//
// Each wrapper sets the size field of its block, calls the operation and, when the result's
// low 16 bits are not zero, reports the code and throws it (unit VXLGGlue, the wrapper's
// line). The decoder half is in VXLGGlue.cpp, the encoder half in VXLGEncoderGlue.cpp.
// One lookup passes the door: the host chunk's (HostChunkLookup.h), shared with the stand-in
// host; the probe hands its result to CheckCodecResult.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "codec/engine/ParameterBlocks.h"

namespace ov::format {

namespace vxlg {

// Decoder.
void CloseDecoder(std::int32_t handle);
void DecodeStep(std::int32_t handle, VXLGDecodeStepParams* params);
void EndDecode(std::int32_t handle);
void GetChunkInfo(std::int32_t handle, VXLGChunkInfo* params);
void ReadChunk(std::int32_t handle, VXLGChunkData* params);
void GetFileInfo(std::int32_t handle, VXLGFileInfo* params);
void GetImageInfo(std::int32_t handle, VXLGImageInfo* params);
std::int32_t OpenDecoder();
void SetDecoderInput(std::int32_t handle, VXLGInputParams* params);
void StartDecode(std::int32_t handle, VXLGDecodeParams* params);
// 0 with *isOurs set, or -18005 (not a native file) without a message; other failures are
// reported and thrown.
std::int32_t ProbeSignature(const void* data, std::uint32_t size, std::int32_t* isOurs);

// Encoder.
void CloseEncoder(std::int32_t handle);
void EncodeStep(std::int32_t handle, VXLGEncodeStepParams* params);
void FinishEncode(std::int32_t handle, VXLGEncodeResult* params);
void ReadEncoded(std::int32_t handle, VXLGEncodedData* params);
std::int32_t OpenEncoder();
void SetEncoderOutput(std::int32_t handle, VXLGEncodeOutput* params);
void AddImage(std::int32_t handle, VXLGEncodeImage* params);
void WriteChunk(std::int32_t handle, VXLGChunkWrite* params);
void SetEncoderOptions(std::int32_t handle, VXLGEncodeOptions* params);

}  // namespace vxlg

// While one lives, the wrappers throw the listed codec results without a message: for a
// caller to whom such a result is an answer rather than a failure (the header probe reads on
// when the codec wants more bytes). Scopes nest; the innermost decides.
class QuietCodecResults {
 public:
  explicit QuietCodecResults(std::initializer_list<std::int16_t> codes);
  ~QuietCodecResults();
  QuietCodecResults(const QuietCodecResults&) = delete;
  QuietCodecResults& operator=(const QuietCodecResults&) = delete;

  bool Covers(std::int16_t code) const;

 private:
  static constexpr int kMaxCodes = 4;
  std::int16_t codes_[kMaxCodes] = {};
  int count_ = 0;
  QuietCodecResults* outer_;
};

// A decoder handle for the length of a scope: opened by the constructor (a failure is
// reported and thrown), closed by the destructor, also during unwinding. The methods forward
// to the wrappers.
class VXLGDecoderHandle {
 public:
  VXLGDecoderHandle();
  ~VXLGDecoderHandle();
  VXLGDecoderHandle(const VXLGDecoderHandle&) = delete;
  VXLGDecoderHandle& operator=(const VXLGDecoderHandle&) = delete;

  std::int32_t handle() const { return handle_; }

  void SetInput(VXLGInputParams* params) { vxlg::SetDecoderInput(handle_, params); }
  void GetFileInfo(VXLGFileInfo* params) { vxlg::GetFileInfo(handle_, params); }
  void GetImageInfo(VXLGImageInfo* params) { vxlg::GetImageInfo(handle_, params); }
  void GetChunkInfo(VXLGChunkInfo* params) { vxlg::GetChunkInfo(handle_, params); }
  void ReadChunk(VXLGChunkData* params) { vxlg::ReadChunk(handle_, params); }
  void StartDecode(VXLGDecodeParams* params) { vxlg::StartDecode(handle_, params); }
  void DecodeStep(VXLGDecodeStepParams* params) { vxlg::DecodeStep(handle_, params); }
  void EndDecode() { vxlg::EndDecode(handle_); }
  // Ends a decode on a way out that is already failing: never reports or throws.
  void EndDecodeQuietly() noexcept;

  // The number of the first file-level chunk of that four-character type, -1 when none.
  std::int32_t FindChunk(std::uint32_t type);
  // That chunk's byte length, 0 when the file has none.
  std::uint32_t ChunkSize(std::uint32_t type);
  // Copies the chunk into destination, which holds ChunkSize(type) bytes; false (nothing
  // copied) when the file has none.
  bool ReadChunkByType(std::uint32_t type, void* destination);

 private:
  std::int32_t handle_ = 0;
};

// Called with each handle a VXLGDecoderHandle opens, when set: tests stand a step machine of
// their own in for the renderer there. Never set in the plug-in.
using DecoderOpenedHook = void (*)(std::int32_t handle);
void SetDecoderOpenedHook(DecoderOpenedHook hook);

// An encoder handle for the length of a scope, like the decoder's.
class VXLGEncoderHandle {
 public:
  VXLGEncoderHandle();
  ~VXLGEncoderHandle();
  VXLGEncoderHandle(const VXLGEncoderHandle&) = delete;
  VXLGEncoderHandle& operator=(const VXLGEncoderHandle&) = delete;

  std::int32_t handle() const { return handle_; }

  void SetOutput(VXLGEncodeOutput* params) { vxlg::SetEncoderOutput(handle_, params); }
  void WriteChunk(VXLGChunkWrite* params) { vxlg::WriteChunk(handle_, params); }
  void SetOptions(VXLGEncodeOptions* params) { vxlg::SetEncoderOptions(handle_, params); }
  void AddImage(VXLGEncodeImage* params) { vxlg::AddImage(handle_, params); }
  void EncodeStep(VXLGEncodeStepParams* params) { vxlg::EncodeStep(handle_, params); }
  void FinishEncode(VXLGEncodeResult* params) { vxlg::FinishEncode(handle_, params); }
  void ReadEncoded(VXLGEncodedData* params) { vxlg::ReadEncoded(handle_, params); }

 private:
  std::int32_t handle_ = 0;
};

// Four-character chunk types of the files the plug-in reads and writes.
constexpr std::uint32_t kImageResourcesChunk = 0x3842494D;  // '8BIM'
constexpr std::uint32_t kIccProfileChunk = 0x69434370;      // 'iCCp'

// Reports the result of a codec operation and throws it when its low 16 bits are not zero
// (a code the innermost QuietCodecResults covers is thrown without a message).
void CheckCodecResult(std::int32_t result, std::int32_t line);

// Every block carries its own size; the codec compares it with the same sizeof.
template <class Block>
Block* WithOwnSize(Block* params) {
  if (params != nullptr) params->size = static_cast<std::int32_t>(sizeof(Block));
  return params;
}

}  // namespace ov::format
