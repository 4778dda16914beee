/*
 * Loads the recording library from a path and resolves its exported controls by name into function
 * pointers. Each wrapper in the class calls one of these pointers directly. Calls and Ordinals
 * copy the library's log out one entry at a time. Callers must check Bound() before using any
 * wrapper.
 */
#include "tests/plugin/format/recording/RecordingFxdec32.h"

namespace ov::testing {

namespace {

template <class Fn>
Fn Bind(HMODULE module, const char* name) {
  // Returns nullptr when the library failed to load. The cast goes through void* because
  // GetProcAddress returns a generic procedure pointer.
  return module != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

RecordingDecoder::RecordingDecoder(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {
  count_ = Bind<RecCallCountFn>(module_, "RecCallCount");
  get_ = Bind<RecGetCallFn>(module_, "RecGetCall");
  inject_ = Bind<RecInjectFn>(module_, "RecInject");
  hide_ = Bind<RecHideStoredSizeFn>(module_, "RecHideStoredSize");
  cancel_ = Bind<RecCancelDecodesFn>(module_, "RecCancelDecodes");
  live_ = Bind<RecLiveHandlesFn>(module_, "RecLiveHandles");
  hook_ = Bind<RecSetCancelHookFn>(module_, "RecSetCancelHook");
  // RecReset is bound only when all seven other controls resolved, so Bound() being true means
  // every pointer is usable.
  if (count_ && get_ && inject_ && hide_ && cancel_ && live_ && hook_) reset_ = Bind<RecResetFn>(module_, "RecReset");
}

RecordingDecoder::~RecordingDecoder() {
  // Balances the LoadLibraryW in the constructor. The bound pointers must not be called after
  // this.
  if (module_ != nullptr) FreeLibrary(module_);
}

std::vector<RecordedCall> RecordingDecoder::Calls() const {
  // Sizes the vector from the current count and then fills it by index; for example, a count of 3
  // calls get_ with 0, 1 and 2.
  std::vector<RecordedCall> calls(static_cast<std::size_t>(count_()));
  for (std::size_t i = 0; i < calls.size(); ++i) get_(static_cast<std::int32_t>(i), &calls[i]);
  return calls;
}

std::vector<std::int32_t> RecordingDecoder::Ordinals() const {
  std::vector<std::int32_t> ordinals;
  for (const RecordedCall& c : Calls()) ordinals.push_back(c.ordinal);
  return ordinals;
}

}  // namespace ov::testing
