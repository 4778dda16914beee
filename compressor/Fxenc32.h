/* The fractal compressor's flat interface: 24 functions over small integer handles
 * (1 to 255). Every function returns 0 or a negative status (see the list below); a
 * call whose arguments fail a check returns its status and changes nothing.
 * Shared by the library and by the programs that load it. */
#ifndef FXENC32_H
#define FXENC32_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define FXENC_CALL __cdecl
#else
#define FXENC_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Progress function: called with the handle and a percentage 1 to 100; a non-zero
 * answer cancels the run, which then returns FXENC_CANCELLED. */
typedef int16_t(FXENC_CALL* CompressCallback)(int32_t handle, int32_t percent);

/* Statuses. */
enum CompressorError {
  FXENC_OK = 0,
  FXENC_CANCELLED = -2,            /* the progress function asked to stop */
  FXENC_COPY_FAILED = -4,          /* the pixels could not be copied out of the caller's buffer */
  FXENC_UNSUPPORTED_LAYOUT = -16,  /* a pixel size, row order or depth the coder does not take */
  FXENC_NOT_TRACKED = -19,         /* a block to release is not one the run allocated */
  FXENC_NO_MEMORY = -20,           /* out of memory, block table full, or an output bound reached */
  FXENC_RELEASE_FAILED = -21,      /* a block of the run could not be released */
  FXENC_BAD_PROGRESS_MODE = -30,
  FXENC_BAD_ARGUMENT = -40,        /* handle 0, or a null pointer where a value is to be written */
  FXENC_NO_FREE_HANDLE = -100,
  FXENC_HANDLE_NOT_OPEN = -101,
  FXENC_HANDLE_OUT_OF_RANGE = -102,
  FXENC_BAD_INPUT_FORMAT = -120,
  FXENC_BAD_IMAGE_SIZE = -121,     /* size 0 or too large (also for the search box: a padded side past
                                      65,535), size never set, or a row stride too short */
  FXENC_BAD_ASPECT = -122,
  FXENC_COLOUR_TABLE_TOO_LONG = -123,
  FXENC_NO_BOARD = -140,           /* accelerator boards are not supported */
  FXENC_NOT_INCREMENTAL = -150,
  FXENC_NO_MORE_REGIONS = -151,
  FXENC_NO_REGION_FETCHED = -152,
  FXENC_RUN_UNDER_WAY = -153,      /* the handle is in the middle of a run: a call from its progress function,
                                      or a setting between StartIncrementalCompression and
                                      EndIncrementalCompression */
  FXENC_BAD_SPEED = -160,
  FXENC_BAD_QUALITY = -161,
  FXENC_BAD_SEARCH_BOX = -170,    /* box under 64, or so small that the stream header would pass 64 KB */
  FXENC_NO_DECODER = -180,        /* the FIF decompressor fxdec32 could not be loaded beside the library */
  FXENC_NO_IMAGE = -190            /* no image buffer, or a null image, output or size pointer */
};

/* The picture sizes the coder takes with the default search box (256 x 256): both sides 1 to
 * 65,504, and the area, each side rounded up to a multiple of 32, small enough that 18 bits a
 * padded pixel stay below 2^32 (the 32-bit output bound of GetMaxFIFSize). The decoder opens
 * every stream of such a size. A caller checks a size here before it opens a compressor for
 * it. With another search box, GetMaxFIFSize (after SetSearchBoxDimensions and
 * SetImageResolution) answers: a box that leaves a last region of a few pixels may carry the
 * padded picture past the stream's 16-bit sides, and regions of many millions of pixels are
 * more than the decoder can rebuild. */
static inline int FxencPictureSizeSupported(uint32_t width, uint32_t height) {
  uint64_t w, h;
  if (width == 0 || height == 0 || width > 65504u || height > 65504u) return 0;
  w = ((uint64_t)width + 31u) / 32u * 32u;
  h = ((uint64_t)height + 31u) / 32u * 32u;
  return 18u * w * h < ((uint64_t)1 << 32);
}

/* Input layouts for SetInputFormat: (3, 2, 1, 4) is three bytes per pixel, blue, green,
 * red; rowOrder 0 means the first buffer row is the top row, 1 the bottom row. */

int32_t FXENC_CALL OpenCompressor(int32_t* handle, int32_t boardType, uint32_t boardCount, uint32_t* boardIds);
int32_t FXENC_CALL ResetCompressor(int32_t handle);
int32_t FXENC_CALL CloseCompressor(int32_t handle);
int32_t FXENC_CALL StartIncrementalCompression(int32_t handle, uint32_t* regionCount, uint32_t* maxRegionBytes);
int32_t FXENC_CALL GetNextImageRect(int32_t handle, uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height);
int32_t FXENC_CALL CompressToBuffer(int32_t handle, int32_t quality, uint8_t* output, uint32_t* size);
int32_t FXENC_CALL EndIncrementalCompression(int32_t handle, uint8_t* output, uint8_t** regionStreams,
                                             uint32_t* size);
int32_t FXENC_CALL SetInputFormat(int32_t handle, int32_t a, int32_t b, int32_t c, int32_t d, int32_t rowOrder);
int32_t FXENC_CALL GetInputFormat(int32_t handle, int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* rowOrder);
int32_t FXENC_CALL SetImageResolution(int32_t handle, uint32_t width, uint32_t height, uint32_t outX, uint32_t outY,
                                      uint32_t unit, int32_t exponent);
int32_t FXENC_CALL GetImageResolution(int32_t handle, uint32_t* width, uint32_t* height, uint32_t* outX,
                                      uint32_t* outY, uint32_t* unit, int32_t* exponent);
int32_t FXENC_CALL SetFIFFormat(int32_t handle, int32_t format);
int32_t FXENC_CALL GetFIFFormat(int32_t handle, int32_t* format);
int32_t FXENC_CALL SetFIFColorTable(int32_t handle, uint32_t count, const uint8_t* rgb);
int32_t FXENC_CALL GetMaxFIFSize(int32_t handle, uint32_t* bytes);
int32_t FXENC_CALL SetCompressCallback(int32_t handle, CompressCallback callback);
int32_t FXENC_CALL SetSearchBoxDimensions(int32_t handle, uint32_t width, uint32_t height);
int32_t FXENC_CALL GetSearchBoxDimensions(int32_t handle, uint32_t* width, uint32_t* height);
int32_t FXENC_CALL SetCompressionSpeed(int32_t handle, int32_t speed);
int32_t FXENC_CALL GetCompressionSpeed(int32_t handle, int32_t* speed);
int32_t FXENC_CALL GetCompVersion(int32_t* major, int32_t* minor);
int32_t FXENC_CALL ClearImageBuffer(int32_t handle);
int32_t FXENC_CALL SetImageBuffer(int32_t handle, const uint8_t* pixels, uint32_t stride);
int32_t FXENC_CALL GetFIFSizeEstimate(int32_t handle, int32_t quality, int32_t speed, uint32_t* bytes);

#ifdef __cplusplus
}
#endif

#endif /* FXENC32_H */
