/*
 * Wraps each fxdec32 ordinal the plug-in calls in a function that takes the bound pointer from the
 * library object Decoder() returns, calls it, and turns a non-zero status into a reported and
 * thrown failure. FIFDecoder holds one context handle from construction until Close or
 * destruction, and forwards each method to these wrappers with that handle. An ordinal that is not
 * bound fails as an installation fault before anything is called.
 */
#include "plugin/format/fif/VX6Glue.h"

#include <initializer_list>

#include "plugin/format/entry/ModuleSetup.h"
#include "plugin/format/failure/FailureCodes.h"
#include "plugin/format/failure/FailureReport.h"

namespace ov::format {

namespace {

constexpr const char* kUnit = "VX6Glue";

// A status whose low 16 bits are not zero fails as -8000 + status; quiet statuses are thrown
// without a message.
void Check(std::int32_t status, std::int32_t line, std::initializer_list<FxdStatus> quiet = {}) {
  // Only the low 16 bits count: a status of 0x00010000 passes, while one whose low half is
  // kFxdCancelled becomes kFxdecCancelCode.
  const auto code = static_cast<FxdStatus>(status & 0xFFFF);
  if (code == 0) return;
  // Narrowed to 16 bits, the width of the kFxdec*Code constants that callers compare caught codes
  // against.
  const auto failure = static_cast<std::int16_t>(kFxdecBase + code);
  // A quiet status is thrown without a message; the callers of Probe, FeedHeader and DecodeRect
  // catch these codes and act on them.
  for (FxdStatus q : quiet)
    if (code == q) FailSilently(failure, kUnit, line);
  Fail(failure, kUnit, line);
}

// The bound function; a library that is not loaded fails as an installation fault.
template <class Fn>
Fn Bound(Fn fn, std::int32_t line) {
  // The accessors read cleared slots when the library was never loaded or has been unloaded, so
  // the pointer is null here.
  if (fn == nullptr) Fail(kInstallation, kUnit, line);
  return fn;
}

}  // namespace

namespace vx6 {

FxdHandle Create() {
  FxdHandle handle = 0;
  // Each wrapper passes the same tag to Bound and Check, so a missing ordinal and a failing status
  // are both reported under it.
  Check(Bound(Decoder().Create(), 234)(&handle), 234);
  return handle;
}

void Destroy(FxdHandle handle) { Check(Bound(Decoder().Destroy(), 63)(handle), 63); }

void Attach(FxdHandle handle, const void* data, std::int32_t size) {
  Check(Bound(Decoder().Attach(), 283)(handle, data, size), 283);
}

void EndWork(FxdHandle handle) { Check(Bound(Decoder().EndWork(), 45)(handle), 45); }

void GetImageInfo(FxdHandle handle, std::int32_t* width, std::int32_t* height, std::int32_t* third) {
  Check(Bound(Decoder().GetImageInfo(), 159)(handle, width, height, third), 159);
}

void GetOutputSize(FxdHandle handle, std::int32_t* width, std::int32_t* height) {
  Check(Bound(Decoder().GetOutputSize(), 212)(handle, width, height), 212);
}

void SetOutputSize(FxdHandle handle, std::int32_t width, std::int32_t height) {
  Check(Bound(Decoder().SetOutputSize(), 347)(handle, width, height), 347);
}

void SetPixelLayout(FxdHandle handle, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                    std::int32_t e) {
  Check(Bound(Decoder().SetPixelLayout(), 337)(handle, a, b, c, d, e), 337);
}

void DecodeRect(FxdHandle handle, void* buffer, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height, std::int32_t rowBytes) {
  // Only the cancel is quiet here, because DecodeWithDecoder turns it into kUserCancel.
  Check(Bound(Decoder().DecodeRect(), 78)(handle, buffer, x, y, width, height, rowBytes), 78, {kFxdCancelled});
}

void SetProgressProc(FxdHandle handle, FxdProgressProc proc, std::int32_t mode) {
  Check(Bound(Decoder().SetProgressProc(), 272)(handle, proc, mode), 272);
}

void GetNaturalSize(FxdHandle handle, std::int32_t* width, std::int32_t* height) {
  Check(Bound(Decoder().GetNaturalSize(), 109)(handle, width, height), 109);
}

void SetChannelOrder(FxdHandle handle, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  Check(Bound(Decoder().SetChannelOrder(), 262)(handle, a, b, c, d), 262);
}

void GetPalette(FxdHandle handle, std::uint8_t* rgb) { Check(Bound(Decoder().GetPalette(), 169)(handle, rgb), 169); }

void SetPalette(FxdHandle handle, const std::uint8_t* rgb, const std::uint8_t* flags, std::int32_t count) {
  Check(Bound(Decoder().SetPalette(), 305)(handle, rgb, flags, count), 305);
}

void Probe(const void* data, std::int32_t size, std::int32_t* isFif) {
  // The version statuses are quiet because ProbeFIFBuffer catches them and sets isFif together
  // with the matching version flag.
  Check(Bound(Decoder().Probe(), 36)(data, size, isFif), 36, {kFxdOlderVersion, kFxdNewerVersion});
}

void FeedHeader(FxdHandle handle, const void* data, std::int32_t size, std::int32_t* state, std::int32_t* second) {
  Check(Bound(Decoder().FeedHeader(), 359)(handle, data, size, state, second), 359,
        {kFxdOlderVersion, kFxdNewerVersion});
}

}  // namespace vx6

// vx6::Create throws when no context is made, so a constructed FIFDecoder holds a non-zero handle
// until Close.
FIFDecoder::FIFDecoder() : handle_(vx6::Create()) {}

FIFDecoder::~FIFDecoder() {
  // On a way out that is already failing: both ordinals run, neither reports.
  if (handle_ == 0) return;
  const FxdecLibrary& decoder = Decoder();
  // Raw calls without Check, so nothing is reported or thrown from a destructor that may run
  // during unwinding. Each ordinal is skipped only when it is unbound.
  if (decoder.EndWork() != nullptr) decoder.EndWork()(handle_);
  if (decoder.Destroy() != nullptr) decoder.Destroy()(handle_);
}

void FIFDecoder::Close() {
  if (handle_ == 0) return;
  const FxdHandle handle = handle_;
  // Cleared before the calls, so the destructor does nothing afterwards, even when EndWork or
  // Destroy throws.
  handle_ = 0;
  try {
    vx6::EndWork(handle);
  } catch (...) {
    // The context is still destroyed when EndWork fails. The raw ordinal is used so that the
    // EndWork failure is the one rethrown.
    if (Decoder().Destroy() != nullptr) Decoder().Destroy()(handle);
    throw;
  }
  vx6::Destroy(handle);
}

}  // namespace ov::format
