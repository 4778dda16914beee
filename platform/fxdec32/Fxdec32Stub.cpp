// A stand-in fxdec32 whose every ordinal refuses with a status of its own, -100 minus the
// ordinal: enough to load the library, bind its ordinals and see which one a caller reached.
#include "platform/fxdec32/Fxdec32Stub.h"

extern "C" {
// Each stub below ignores its arguments and writes through none of its pointers, so an
// out-parameter such as the handle here is left as the caller set it and only the returned status
// says anything. The extern "C" block keeps the names unmangled.
FxdStatus OV_CDECL FxdCreate(FxdHandle*) { return FxdStubStatus(kFxdOrdinalCreate); }
FxdStatus OV_CDECL FxdDestroy(FxdHandle) { return FxdStubStatus(kFxdOrdinalDestroy); }
// The data pointer and its length are never read, so a null pointer or any length gets the same
// refusal as a real buffer.
FxdStatus OV_CDECL FxdAttach(FxdHandle, const void*, std::int32_t) { return FxdStubStatus(kFxdOrdinalAttach); }
FxdStatus OV_CDECL FxdEndWork(FxdHandle) { return FxdStubStatus(kFxdOrdinalEndWork); }
FxdStatus OV_CDECL FxdGetImageInfo(FxdHandle, std::int32_t*, std::int32_t*, std::int32_t*) {
  return FxdStubStatus(kFxdOrdinalGetImageInfo);
}
FxdStatus OV_CDECL FxdGetOutputSize(FxdHandle, std::int32_t*, std::int32_t*) {
  return FxdStubStatus(kFxdOrdinalGetOutputSize);
}
FxdStatus OV_CDECL FxdSetOutputSize(FxdHandle, std::int32_t, std::int32_t) {
  return FxdStubStatus(kFxdOrdinalSetOutputSize);
}
FxdStatus OV_CDECL FxdSetPixelLayout(FxdHandle, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                     std::int32_t) {
  return FxdStubStatus(kFxdOrdinalSetPixelLayout);
}
// The destination buffer is not touched; a caller that checks its pixels after this call sees
// whatever it put there itself.
FxdStatus OV_CDECL FxdDecodeRect(FxdHandle, void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t) {
  return FxdStubStatus(kFxdOrdinalDecodeRect);
}
// The progress callback is neither stored nor called.
FxdStatus OV_CDECL FxdSetProgressProc(FxdHandle, FxdProgressProc, std::int32_t) {
  return FxdStubStatus(kFxdOrdinalSetProgressProc);
}
FxdStatus OV_CDECL FxdGetNaturalSize(FxdHandle, std::int32_t*, std::int32_t*) {
  return FxdStubStatus(kFxdOrdinalGetNaturalSize);
}
FxdStatus OV_CDECL FxdSetChannelOrder(FxdHandle, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  return FxdStubStatus(kFxdOrdinalSetChannelOrder);
}
FxdStatus OV_CDECL FxdGetPalette(FxdHandle, std::uint8_t*) { return FxdStubStatus(kFxdOrdinalGetPalette); }
FxdStatus OV_CDECL FxdSetPalette(FxdHandle, const std::uint8_t*, const std::uint8_t*, std::int32_t) {
  return FxdStubStatus(kFxdOrdinalSetPalette);
}
// Needs no handle, so it can be reached without a successful FxdCreate, and it refuses like the
// rest.
FxdStatus OV_CDECL FxdProbe(const void*, std::int32_t, std::int32_t*) { return FxdStubStatus(kFxdOrdinalProbe); }
FxdStatus OV_CDECL FxdFeedHeader(FxdHandle, const void*, std::int32_t, std::int32_t*, std::int32_t*) {
  return FxdStubStatus(kFxdOrdinalFeedHeader);
}
// The plane pointers and the array behind the second argument are neither read nor written.
FxdStatus OV_CDECL FxdGetPlanes(FxdHandle, std::uint8_t* const*, const std::int32_t*) {
  return FxdStubStatus(kFxdOrdinalGetPlanes);
}

// Gives ordinal n a function FxdReserved<n> taking nothing and returning FxdStubStatus(n):
// FxdReserved12, for example, returns -112.
#define OV_FXD_RESERVED(n) \
  FxdStatus OV_CDECL FxdReserved##n(void) { return FxdStubStatus(n); }
// One refusing function per number listed; the numbers need not run in sequence, and each one's
// status is -100 minus that number.
OV_FXD_RESERVED(5) OV_FXD_RESERVED(6) OV_FXD_RESERVED(7) OV_FXD_RESERVED(8) OV_FXD_RESERVED(12)
OV_FXD_RESERVED(15) OV_FXD_RESERVED(16) OV_FXD_RESERVED(19) OV_FXD_RESERVED(21) OV_FXD_RESERVED(22)
OV_FXD_RESERVED(25) OV_FXD_RESERVED(26) OV_FXD_RESERVED(27) OV_FXD_RESERVED(30) OV_FXD_RESERVED(31)
OV_FXD_RESERVED(32) OV_FXD_RESERVED(33) OV_FXD_RESERVED(34)
#undef OV_FXD_RESERVED
}
