// The plug-in's only door to fxdec32: one wrapper per ordinal it calls, and FIFDecoder, which
// owns one decoder context for a scope.
//
// Each wrapper calls its ordinal and, when the status's low 16 bits are not zero, reports
// -8000 + status and throws that code (unit VX6Glue, the wrapper's line). The statuses a
// caller takes as an answer are thrown without a message: the version statuses of the
// probe and the header feed (the header check tells the user once, in its own words) and
// the cancel of a decode (a cancel is never a failure). Windows only.
#pragma once

#include <cstdint>

#include "platform/fxdec32/Fxdec32.h"

namespace ov::format {

namespace vx6 {

FxdHandle Create();                                             // 1
void Destroy(FxdHandle handle);                                 // 2
void Attach(FxdHandle handle, const void* data, std::int32_t size);  // 3
void EndWork(FxdHandle handle);                                 // 4
void GetImageInfo(FxdHandle handle, std::int32_t* width, std::int32_t* height, std::int32_t* third);  // 9
void GetOutputSize(FxdHandle handle, std::int32_t* width, std::int32_t* height);                    // 10
void SetOutputSize(FxdHandle handle, std::int32_t width, std::int32_t height);                      // 11
void SetPixelLayout(FxdHandle handle, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                    std::int32_t e);  // 13
// 14; a cancel throws -8002 without a message.
void DecodeRect(FxdHandle handle, void* buffer, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, std::int32_t rowBytes);
void SetProgressProc(FxdHandle handle, FxdProgressProc proc, std::int32_t mode);  // 17
void GetNaturalSize(FxdHandle handle, std::int32_t* width, std::int32_t* height);  // 18
void SetChannelOrder(FxdHandle handle, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);  // 20
void GetPalette(FxdHandle handle, std::uint8_t* rgb);  // 23
void SetPalette(FxdHandle handle, const std::uint8_t* rgb, const std::uint8_t* flags, std::int32_t count);  // 24
// 28; the version statuses are thrown (-8062, -8069) without a message.
void Probe(const void* data, std::int32_t size, std::int32_t* isFif);
// 29; the version statuses are thrown (-8062, -8069) without a message.
void FeedHeader(FxdHandle handle, const void* data, std::int32_t size, std::int32_t* state, std::int32_t* second);

}  // namespace vx6

// The codes the wrappers throw for the statuses callers give a meaning to.
constexpr std::int16_t kFxdecCancelCode = -8000 + kFxdCancelled;   // -8002
constexpr std::int16_t kFxdecOlderCode = -8000 + kFxdOlderVersion;  // -8062
constexpr std::int16_t kFxdecNewerCode = -8000 + kFxdNewerVersion;  // -8069

// One fxdec32 decoder context: created by the constructor (ordinal 1), ended by Close or the
// destructor with ordinals 4 and then 2. Both run whenever a handle is set, also when 4
// fails, also while unwinding.
class FIFDecoder {
 public:
  FIFDecoder();
  ~FIFDecoder();
  FIFDecoder(const FIFDecoder&) = delete;
  FIFDecoder& operator=(const FIFDecoder&) = delete;

  // Ordinals 4 and 2; a failure is reported and thrown after both have run.
  void Close();
  FxdHandle handle() const { return handle_; }

  void AttachInput(const void* data, std::int32_t size) { vx6::Attach(handle_, data, size); }
  void GetImageInfo(std::int32_t* width, std::int32_t* height, std::int32_t* third) {
    vx6::GetImageInfo(handle_, width, height, third);
  }
  void GetOutputSize(std::int32_t* width, std::int32_t* height) { vx6::GetOutputSize(handle_, width, height); }
  void SetOutputSize(std::int32_t width, std::int32_t height) { vx6::SetOutputSize(handle_, width, height); }
  void SetPixelLayout(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e) {
    vx6::SetPixelLayout(handle_, a, b, c, d, e);
  }
  void DecodeRect(void* buffer, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                  std::int32_t rowBytes) {
    vx6::DecodeRect(handle_, buffer, x, y, width, height, rowBytes);
  }
  void SetProgressProc(FxdProgressProc proc, std::int32_t mode) { vx6::SetProgressProc(handle_, proc, mode); }
  void GetNaturalSize(std::int32_t* width, std::int32_t* height) { vx6::GetNaturalSize(handle_, width, height); }
  void SetChannelOrder(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    vx6::SetChannelOrder(handle_, a, b, c, d);
  }
  void GetPalette(std::uint8_t* rgb) { vx6::GetPalette(handle_, rgb); }
  void SetPalette(const std::uint8_t* rgb, const std::uint8_t* flags, std::int32_t count) {
    vx6::SetPalette(handle_, rgb, flags, count);
  }
  void FeedHeader(const void* data, std::int32_t size, std::int32_t* state, std::int32_t* second) {
    vx6::FeedHeader(handle_, data, size, state, second);
  }

 private:
  FxdHandle handle_ = 0;
};

}  // namespace ov::format
