// A recording fxdec32 for the plug-in's tests: a library with fxdec32's ordinals that logs
// every call with its arguments and status, forwards it to our decoder, and can be told to
// answer with other statuses. Its controls are exported by name; RecordingDecoder binds them
// in the library already loaded from a given path (the copy beside the plug-in under test).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// One logged call: the ordinal, its arguments as integers (pointers by address), the status.
struct RecordedCall {
  std::int32_t ordinal;
  std::int32_t status;
  std::int64_t args[7];
};

extern "C" {
typedef void (*RecResetFn)();
typedef std::int32_t (*RecCallCountFn)();
typedef std::int32_t (*RecGetCallFn)(std::int32_t index, RecordedCall* call);
// Every later call of the ordinal answers status without reaching the decoder (0: forward
// again). The probe's version statuses also say is-FIF.
typedef void (*RecInjectFn)(std::int32_t ordinal, std::int32_t status);
// Ordinal 9 answers 0 x 0, as for a stream that stores no size.
typedef void (*RecHideStoredSizeFn)(std::int32_t on);
// The progress procedure of every decode answers cancel at its first call (after the
// plug-in's own procedure has been called).
typedef void (*RecCancelDecodesFn)(std::int32_t on);
// Called each time an injected cancel is answered (before the decoder hears it).
typedef void (*RecCancelHook)();
typedef void (*RecSetCancelHookFn)(RecCancelHook hook);
// Contexts created and not yet destroyed.
typedef std::int32_t (*RecLiveHandlesFn)();
}

namespace ov::testing {

class RecordingDecoder {
 public:
  // Binds the controls of the recording library at path (loaded here, or already loaded).
  explicit RecordingDecoder(const std::wstring& path);
  ~RecordingDecoder();
  RecordingDecoder(const RecordingDecoder&) = delete;
  RecordingDecoder& operator=(const RecordingDecoder&) = delete;

  bool Bound() const { return reset_ != nullptr; }
  void Reset() const { reset_(); }
  std::vector<RecordedCall> Calls() const;
  // The ordinals called, in order.
  std::vector<std::int32_t> Ordinals() const;
  void Inject(std::int32_t ordinal, std::int32_t status) const { inject_(ordinal, status); }
  void HideStoredSize(bool on) const { hide_(on ? 1 : 0); }
  void CancelDecodes(bool on) const { cancel_(on ? 1 : 0); }
  void SetCancelHook(RecCancelHook hook) const { hook_(hook); }
  std::int32_t LiveHandles() const { return live_(); }

 private:
  HMODULE module_ = nullptr;
  RecResetFn reset_ = nullptr;
  RecCallCountFn count_ = nullptr;
  RecGetCallFn get_ = nullptr;
  RecInjectFn inject_ = nullptr;
  RecHideStoredSizeFn hide_ = nullptr;
  RecCancelDecodesFn cancel_ = nullptr;
  RecLiveHandlesFn live_ = nullptr;
  RecSetCancelHookFn hook_ = nullptr;
};

}  // namespace ov::testing
