// fxdec32, the FIF decompressor, as its callers see it: a library that exports its functions
// by ordinal only (ordinals 1 to 35, no names). The format plug-in binds ordinals 1 to 34
// with GetProcAddress; fxenc32 imports 1, 2, 3 and 35 through the import library made from
// fxdec32.def. Every function returns an int16 status, 0 for success; a decoder context is
// named by an int32 handle. Ordinals not declared below exist so that the library's table
// is complete; nothing calls them.
#pragma once

#include <cstdint>

#include "platform/hostapi/CallingConvention.h"

typedef std::int16_t FxdStatus;
typedef std::int32_t FxdHandle;

// Called during a decode with a value of the decoder's choice and a percentage; a non-zero
// answer cancels the decode, which then returns kFxdCancelled.
typedef std::int16_t(OV_CDECL* FxdProgressProc)(std::int32_t value, std::int32_t percent);

// Statuses the callers give a meaning to.
constexpr FxdStatus kFxdOk = 0;
constexpr FxdStatus kFxdCancelled = -2;      // the progress procedure answered non-zero
constexpr FxdStatus kFxdOlderVersion = -62;  // a FIF stream of an older, unsupported version
constexpr FxdStatus kFxdNewerVersion = -69;  // a FIF stream of a newer version
// The decoder's other failures; none of them is a status of fxenc32, which passes the
// decoder's statuses on to its own callers.
constexpr FxdStatus kFxdBadHandle = -51;      // not a handle of an open decoder
constexpr FxdStatus kFxdBadArgument = -52;    // a null pointer, or a value out of range
constexpr FxdStatus kFxdNotFif = -53;         // the bytes do not begin a FIF stream
constexpr FxdStatus kFxdDamaged = -54;        // the stream contradicts itself or its sizes
constexpr FxdStatus kFxdIncomplete = -55;     // too few bytes: the header, or the coarsest level
// Memory ran out, or a decode would hold more than 1 GiB of working memory (the picture's
// planes, and the larger of a region's rebuild and the output's scaling band by band with
// the colours each band reads; the caller's buffer aside), refused before anything is
// allocated. A reduced output or a small rectangle of a large output size costs, beyond the
// planes, memory in proportion to the rectangle, not the picture or the output.
constexpr FxdStatus kFxdNoMemory = -56;
constexpr FxdStatus kFxdUnsupported = -57;    // a pixel layout, palette or request not served
constexpr FxdStatus kFxdNoStream = -58;       // nothing attached yet
constexpr FxdStatus kFxdRefused = -59;        // an ordinal that does nothing
constexpr FxdStatus kFxdTooManyHandles = -60;
// Header states of FxdFeedHeader before it is complete.
constexpr std::int32_t kFxdHeaderNeedsBytes = 1;

// Header states of FxdFeedHeader: the header is complete at either.
constexpr std::int32_t kFxdHeaderComplete = 2;
constexpr std::int32_t kFxdHeaderCompleteWithData = 3;

// Pixel layouts of FxdSetPixelLayout (five values each).
//   1, 2, 3, 4, 0   RGB, three bytes a pixel, in the order red, green, blue
//   5, 1, 2, 3, 0   four bytes a pixel, a pad byte first, then red, green, blue
//  10, 4, 4, 4, 0   one palette index a pixel
// Palette flags of FxdSetPalette.
constexpr std::uint8_t kFxdPaletteFixed = 1;   // the entry is given
constexpr std::uint8_t kFxdPaletteChosen = 2;  // the decoder chooses the entry

enum FxdOrdinal : int {
  kFxdOrdinalCreate = 1,
  kFxdOrdinalDestroy = 2,
  kFxdOrdinalAttach = 3,
  kFxdOrdinalEndWork = 4,
  kFxdOrdinalGetImageInfo = 9,
  kFxdOrdinalGetOutputSize = 10,
  kFxdOrdinalSetOutputSize = 11,
  kFxdOrdinalSetPixelLayout = 13,
  kFxdOrdinalDecodeRect = 14,
  kFxdOrdinalSetProgressProc = 17,
  kFxdOrdinalGetNaturalSize = 18,
  kFxdOrdinalSetChannelOrder = 20,
  kFxdOrdinalGetPalette = 23,
  kFxdOrdinalSetPalette = 24,
  kFxdOrdinalProbe = 28,
  kFxdOrdinalFeedHeader = 29,
  kFxdOrdinalGetPlanes = 35,
};
constexpr int kFxdBoundOrdinals = 34;  // ordinals 1 to 34 are bound by the format plug-in
constexpr int kFxdExportedOrdinals = 35;

extern "C" {
// 1: a new decoder context.
FxdStatus OV_CDECL FxdCreate(FxdHandle* handle);
// 2: frees the context; the handle is then invalid.
FxdStatus OV_CDECL FxdDestroy(FxdHandle handle);
// 3: attaches the whole compressed file, which stays alive until after 4 and 2.
FxdStatus OV_CDECL FxdAttach(FxdHandle handle, const void* data, std::int32_t size);
// 4: ends the context's work; called before 2.
FxdStatus OV_CDECL FxdEndWork(FxdHandle handle);
// 9: the stored image size (0, 0 when the stream stores none); the third value is unused.
FxdStatus OV_CDECL FxdGetImageInfo(FxdHandle handle, std::int32_t* width, std::int32_t* height,
                                   std::int32_t* unused);
// 10: the current output size.
FxdStatus OV_CDECL FxdGetOutputSize(FxdHandle handle, std::int32_t* width, std::int32_t* height);
// 11: the size of the whole decoded image.
FxdStatus OV_CDECL FxdSetOutputSize(FxdHandle handle, std::int32_t width, std::int32_t height);
// 13: the bytes of an output pixel, one of the three layouts above.
FxdStatus OV_CDECL FxdSetPixelLayout(FxdHandle handle, std::int32_t a, std::int32_t b, std::int32_t c,
                                     std::int32_t d, std::int32_t e);
// 14: decodes a rectangle of the output image into buffer (all five zero: the whole image).
FxdStatus OV_CDECL FxdDecodeRect(FxdHandle handle, void* buffer, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height, std::int32_t rowBytes);
// 17: the progress procedure of later decodes; the plug-in passes 2 as the last value.
FxdStatus OV_CDECL FxdSetProgressProc(FxdHandle handle, FxdProgressProc proc, std::int32_t mode);
// 18: the stream's natural size, for streams that store no image size.
FxdStatus OV_CDECL FxdGetNaturalSize(FxdHandle handle, std::int32_t* width, std::int32_t* height);
// 20: channel order of indexed output (the plug-in passes 1, 2, 3, 4).
FxdStatus OV_CDECL FxdSetChannelOrder(FxdHandle handle, std::int32_t a, std::int32_t b, std::int32_t c,
                                      std::int32_t d);
// 23: the 768-byte RGB palette that the last indexed decode used.
FxdStatus OV_CDECL FxdGetPalette(FxdHandle handle, std::uint8_t* rgb);
// 24: palette entries (768 RGB bytes, one flag a entry, the entry count 256).
FxdStatus OV_CDECL FxdSetPalette(FxdHandle handle, const std::uint8_t* rgb, const std::uint8_t* flags,
                                 std::int32_t count);
// 28: signature test on the first bytes of a file; kFxdNewerVersion for a newer FIF.
FxdStatus OV_CDECL FxdProbe(const void* data, std::int32_t size, std::int32_t* isFif);
// 29: parses the header from all bytes read so far; state kFxdHeaderComplete or
// kFxdHeaderCompleteWithData once it is complete; the second value is unused.
FxdStatus OV_CDECL FxdFeedHeader(FxdHandle handle, const void* data, std::int32_t size, std::int32_t* state,
                                 std::int32_t* unused);
// 35: copies the planes of the last decode into the caller's buffers, with their strides.
// The closed loop's stream of one region of a larger picture is decoded through 3 and 35
// alone: it states the whole picture's size, so 9, 14, 18 and 29 answer kFxdDamaged for it.
FxdStatus OV_CDECL FxdGetPlanes(FxdHandle handle, std::uint8_t* const* planes, const std::int32_t* strides);

// The remaining ordinals: 5 to 8, 12, 15, 16, 19, 21, 22, 25 to 27, 30 to 34.
#define OV_FXD_RESERVED(n) FxdStatus OV_CDECL FxdReserved##n(void);
OV_FXD_RESERVED(5) OV_FXD_RESERVED(6) OV_FXD_RESERVED(7) OV_FXD_RESERVED(8) OV_FXD_RESERVED(12)
OV_FXD_RESERVED(15) OV_FXD_RESERVED(16) OV_FXD_RESERVED(19) OV_FXD_RESERVED(21) OV_FXD_RESERVED(22)
OV_FXD_RESERVED(25) OV_FXD_RESERVED(26) OV_FXD_RESERVED(27) OV_FXD_RESERVED(30) OV_FXD_RESERVED(31)
OV_FXD_RESERVED(32) OV_FXD_RESERVED(33) OV_FXD_RESERVED(34)
#undef OV_FXD_RESERVED
}

// Pointer types of the bound ordinals.
typedef decltype(&FxdCreate) FxdCreateFn;
typedef decltype(&FxdDestroy) FxdDestroyFn;
typedef decltype(&FxdAttach) FxdAttachFn;
typedef decltype(&FxdEndWork) FxdEndWorkFn;
typedef decltype(&FxdGetImageInfo) FxdGetImageInfoFn;
typedef decltype(&FxdGetOutputSize) FxdGetOutputSizeFn;
typedef decltype(&FxdSetOutputSize) FxdSetOutputSizeFn;
typedef decltype(&FxdSetPixelLayout) FxdSetPixelLayoutFn;
typedef decltype(&FxdDecodeRect) FxdDecodeRectFn;
typedef decltype(&FxdSetProgressProc) FxdSetProgressProcFn;
typedef decltype(&FxdGetNaturalSize) FxdGetNaturalSizeFn;
typedef decltype(&FxdSetChannelOrder) FxdSetChannelOrderFn;
typedef decltype(&FxdGetPalette) FxdGetPaletteFn;
typedef decltype(&FxdSetPalette) FxdSetPaletteFn;
typedef decltype(&FxdProbe) FxdProbeFn;
typedef decltype(&FxdFeedHeader) FxdFeedHeaderFn;
typedef decltype(&FxdGetPlanes) FxdGetPlanesFn;
