// fxdec32, loaded by full path and bound by ordinal. Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "platform/fxdec32/Fxdec32.h"

namespace ov::format {

class FxdecLibrary {
 public:
  FxdecLibrary() = default;
  FxdecLibrary(const FxdecLibrary&) = delete;
  FxdecLibrary& operator=(const FxdecLibrary&) = delete;
  // Not released when the plug-in unloads: a library is not freed from inside the loader.
  ~FxdecLibrary() = default;

  // Loads the library at path and binds ordinals 1 to 34. False when the file cannot be
  // loaded or an ordinal is missing; nothing stays loaded then.
  bool Load(const std::wstring& path);
  void Unload();
  bool Loaded() const { return module_ != nullptr; }

  // The bound function of an ordinal from 1 to 34 (null when not loaded).
  FARPROC Ordinal(int n) const { return n >= 1 && n <= kFxdBoundOrdinals ? ordinals_[n] : nullptr; }

  FxdCreateFn Create() const { return Get<FxdCreateFn>(kFxdOrdinalCreate); }
  FxdDestroyFn Destroy() const { return Get<FxdDestroyFn>(kFxdOrdinalDestroy); }
  FxdAttachFn Attach() const { return Get<FxdAttachFn>(kFxdOrdinalAttach); }
  FxdEndWorkFn EndWork() const { return Get<FxdEndWorkFn>(kFxdOrdinalEndWork); }
  FxdGetImageInfoFn GetImageInfo() const { return Get<FxdGetImageInfoFn>(kFxdOrdinalGetImageInfo); }
  FxdGetOutputSizeFn GetOutputSize() const { return Get<FxdGetOutputSizeFn>(kFxdOrdinalGetOutputSize); }
  FxdSetOutputSizeFn SetOutputSize() const { return Get<FxdSetOutputSizeFn>(kFxdOrdinalSetOutputSize); }
  FxdSetPixelLayoutFn SetPixelLayout() const { return Get<FxdSetPixelLayoutFn>(kFxdOrdinalSetPixelLayout); }
  FxdDecodeRectFn DecodeRect() const { return Get<FxdDecodeRectFn>(kFxdOrdinalDecodeRect); }
  FxdSetProgressProcFn SetProgressProc() const { return Get<FxdSetProgressProcFn>(kFxdOrdinalSetProgressProc); }
  FxdGetNaturalSizeFn GetNaturalSize() const { return Get<FxdGetNaturalSizeFn>(kFxdOrdinalGetNaturalSize); }
  FxdSetChannelOrderFn SetChannelOrder() const { return Get<FxdSetChannelOrderFn>(kFxdOrdinalSetChannelOrder); }
  FxdGetPaletteFn GetPalette() const { return Get<FxdGetPaletteFn>(kFxdOrdinalGetPalette); }
  FxdSetPaletteFn SetPalette() const { return Get<FxdSetPaletteFn>(kFxdOrdinalSetPalette); }
  FxdProbeFn Probe() const { return Get<FxdProbeFn>(kFxdOrdinalProbe); }
  FxdFeedHeaderFn FeedHeader() const { return Get<FxdFeedHeaderFn>(kFxdOrdinalFeedHeader); }

 private:
  template <typename Fn>
  Fn Get(int n) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(Ordinal(n)));
  }

  HMODULE module_ = nullptr;
  FARPROC ordinals_[kFxdBoundOrdinals + 1] = {};
};

}  // namespace ov::format
