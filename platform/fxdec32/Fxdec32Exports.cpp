// fxdec32's ordinals: a table of decoder contexts named by small handles (1 to 255), and
// one function per ordinal that finds the context, checks its arguments and answers an
// int16 status. Nothing escapes a call: running out of memory is a status.
#include <new>

#include "platform/fxdec32/FifDecoder.h"
#include "platform/fxdec32/FifStreamHeader.h"
#include "platform/fxdec32/Fxdec32.h"

namespace {

using ov::fxdec::FifDecoder;

// Handles are indices into g_decoders, and slot 0 stays null so that a handle of 0 is never open.
// That leaves 255 usable handles, 1 to 255.
constexpr FxdHandle kHandles = 256;  // slot 0 is never used
FifDecoder* g_decoders[kHandles] = {};

// A handle outside 1 to 255 or a free slot yields null, which callers turn into kFxdBadHandle;
// negative values and 256 never index the table.
FifDecoder* Find(FxdHandle handle) { return handle > 0 && handle < kHandles ? g_decoders[handle] : nullptr; }

// Turns a std::bad_alloc thrown inside body into kFxdNoMemory, so that it never crosses the C
// boundary to the caller.
template <class Body>
FxdStatus Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kFxdNoMemory;
  }
}

// Runs body(decoder) for an open handle.
template <class Body>
FxdStatus WithDecoder(FxdHandle handle, Body body) {
  // The handle is checked before Guarded runs, so a bad handle is reported without body being
  // entered at all.
  FifDecoder* decoder = Find(handle);
  if (!decoder) return kFxdBadHandle;
  return Guarded([&] { return body(*decoder); });
}

const std::uint8_t* Bytes(const void* data) { return static_cast<const std::uint8_t*>(data); }

}  // namespace

extern "C" {

FxdStatus OV_CDECL FxdCreate(FxdHandle* handle) {
  if (!handle) return kFxdBadArgument;
  // Takes the lowest free slot from 1 upward: with slots 1 to 3 open and 2 freed by FxdDestroy,
  // the next create gets 2.
  FxdHandle slot = 1;
  while (slot < kHandles && g_decoders[slot]) ++slot;
  if (slot == kHandles) return kFxdTooManyHandles;
  // This call is outside Guarded, so it uses nothrow new: a failed allocation gives null here
  // instead of throwing past the export.
  FifDecoder* decoder = new (std::nothrow) FifDecoder(slot);
  if (!decoder) return kFxdNoMemory;
  // The slot is filled only once the context exists, so a failed create leaves the table as it
  // was.
  g_decoders[slot] = decoder;
  *handle = slot;
  return kFxdOk;
}

FxdStatus OV_CDECL FxdDestroy(FxdHandle handle) {
  FifDecoder* decoder = Find(handle);
  if (!decoder) return kFxdBadHandle;
  // Clearing the slot before the delete returns the handle to the free pool, and Find answers null
  // for it from then on.
  g_decoders[handle] = nullptr;
  delete decoder;
  return kFxdOk;
}

FxdStatus OV_CDECL FxdAttach(FxdHandle handle, const void* data, std::int32_t size) {
  // Argument faults are tested first, but a bad handle still wins, so a null pointer with an
  // unknown handle answers kFxdBadHandle. Past this test size is non-negative, so the cast to
  // size_t keeps its value.
  if (!data || size < 0) return Find(handle) ? kFxdBadArgument : kFxdBadHandle;
  return WithDecoder(handle, [&](FifDecoder& d) { return d.Attach(Bytes(data), static_cast<std::size_t>(size)); });
}

FxdStatus OV_CDECL FxdEndWork(FxdHandle handle) {
  return WithDecoder(handle, [](FifDecoder& d) {
    d.EndWork();
    return kFxdOk;
  });
}

FxdStatus OV_CDECL FxdGetImageInfo(FxdHandle handle, std::int32_t* width, std::int32_t* height, std::int32_t* third) {
  return WithDecoder(handle, [&](FifDecoder& d) {
    if (!width || !height) return kFxdBadArgument;
    // The third value is optional; when a pointer is given it is always set to 0 before the
    // decoder answers.
    if (third) *third = 0;
    return d.ImageInfo(width, height);
  });
}

FxdStatus OV_CDECL FxdGetOutputSize(FxdHandle handle, std::int32_t* width, std::int32_t* height) {
  // The null outputs are tested inside WithDecoder, so a bad handle takes precedence over them.
  return WithDecoder(handle, [&](FifDecoder& d) { return !width || !height ? kFxdBadArgument : d.OutputSize(width, height); });
}

FxdStatus OV_CDECL FxdSetOutputSize(FxdHandle handle, std::int32_t width, std::int32_t height) {
  return WithDecoder(handle, [&](FifDecoder& d) { return d.SetOutputSize(width, height); });
}

FxdStatus OV_CDECL FxdSetPixelLayout(FxdHandle handle, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                     std::int32_t e) {
  return WithDecoder(handle, [&](FifDecoder& decoder) { return decoder.SetPixelLayout(a, b, c, d, e); });
}

FxdStatus OV_CDECL FxdDecodeRect(FxdHandle handle, void* buffer, std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height, std::int32_t rowBytes) {
  return WithDecoder(handle, [&](FifDecoder& d) { return d.DecodeRect(buffer, x, y, width, height, rowBytes); });
}

FxdStatus OV_CDECL FxdSetProgressProc(FxdHandle handle, FxdProgressProc proc, std::int32_t mode) {
  return WithDecoder(handle, [&](FifDecoder& d) { return d.SetProgressProc(proc, mode); });
}

FxdStatus OV_CDECL FxdGetNaturalSize(FxdHandle handle, std::int32_t* width, std::int32_t* height) {
  return WithDecoder(handle, [&](FifDecoder& d) { return !width || !height ? kFxdBadArgument : d.NaturalSize(width, height); });
}

FxdStatus OV_CDECL FxdSetChannelOrder(FxdHandle handle, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  return WithDecoder(handle, [&](FifDecoder& decoder) { return decoder.SetChannelOrder(a, b, c, d); });
}

FxdStatus OV_CDECL FxdGetPalette(FxdHandle handle, std::uint8_t* rgb) {
  return WithDecoder(handle, [&](FifDecoder& d) { return d.GetPalette(rgb); });
}

FxdStatus OV_CDECL FxdSetPalette(FxdHandle handle, const std::uint8_t* rgb, const std::uint8_t* flags, std::int32_t count) {
  return WithDecoder(handle, [&](FifDecoder& d) { return d.SetPalette(rgb, flags, count); });
}

// Needs no decoder context, so any caller can test bytes before creating a handle.
FxdStatus OV_CDECL FxdProbe(const void* data, std::int32_t size, std::int32_t* isFif) {
  if (!data || !isFif || size < 0) return kFxdBadArgument;
  bool fif = false;
  // ProbeFif sets fif for a FIF stream of any version. Of its statuses only kFxdOlderVersion is
  // turned into success below; kFxdNewerVersion passes through unchanged.
  const FxdStatus status = ov::fxdec::ProbeFif(Bytes(data), static_cast<std::size_t>(size), &fif);
  *isFif = fif ? 1 : 0;
  // An older stream is still FIF: reading its header tells the caller it is too old.
  return status == kFxdOlderVersion ? kFxdOk : status;
}

FxdStatus OV_CDECL FxdFeedHeader(FxdHandle handle, const void* data, std::int32_t size, std::int32_t* state,
                                 std::int32_t* second) {
  return WithDecoder(handle, [&](FifDecoder& d) {
    // Unlike FxdAttach, the argument faults here are tested after the handle, inside WithDecoder.
    if (!data || !state || size < 0) return kFxdBadArgument;
    // The second value is optional and is zeroed when given.
    if (second) *second = 0;
    return d.FeedHeader(Bytes(data), static_cast<std::size_t>(size), state);
  });
}

FxdStatus OV_CDECL FxdGetPlanes(FxdHandle handle, std::uint8_t* const* planes, const std::int32_t* strides) {
  // planes and strides are passed on as given; any test of them is left to FifDecoder::GetPlanes.
  return WithDecoder(handle, [&](FifDecoder& d) { return d.GetPlanes(planes, strides); });
}

// Each reserved ordinal is a function of no arguments answering kFxdRefused, so the library has an
// export at every ordinal from 1 to 35.
#define OV_FXD_RESERVED(n) \
  FxdStatus OV_CDECL FxdReserved##n(void) { return kFxdRefused; }
OV_FXD_RESERVED(5) OV_FXD_RESERVED(6) OV_FXD_RESERVED(7) OV_FXD_RESERVED(8) OV_FXD_RESERVED(12)
OV_FXD_RESERVED(15) OV_FXD_RESERVED(16) OV_FXD_RESERVED(19) OV_FXD_RESERVED(21) OV_FXD_RESERVED(22)
OV_FXD_RESERVED(25) OV_FXD_RESERVED(26) OV_FXD_RESERVED(27) OV_FXD_RESERVED(30) OV_FXD_RESERVED(31)
OV_FXD_RESERVED(32) OV_FXD_RESERVED(33) OV_FXD_RESERVED(34)
#undef OV_FXD_RESERVED
}
