/* The parameter blocks of the VXLG interface: plain C structs that the format plug-in
 * fills. Every block begins with its own size in bytes, which a function that checks it
 * compares with sizeof (the interface lives inside one plug-in, so both sides always see
 * the same layout). Fields are 32 bits wide unless their type says otherwise; pointers
 * are the platform's. The 32-bit build pins the sizes the plug-in was laid out for. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A colour table passed in or out. Layout 0: a 4-byte header, then R, G, B and an unused
 * byte per entry. Layout 1: a handle (pointer to a pointer) to an 8-byte header, then per
 * entry a 16-bit value field and R, G, B as 16-bit values. Layout 2: a pointer to three
 * pointers, to the R, G and B byte planes. Flag bytes: 0 unused, 2 free to be computed,
 * any other value a fixed colour; without them every entry is fixed. */
typedef struct VXLGPaletteSpec {
  uint32_t count; /* only the low 16 bits are used */
  int32_t layout;
  void* data;
  int16_t transparent; /* -1: none */
  uint16_t unused;
  uint8_t* flags; /* one per entry, or null */
} VXLGPaletteSpec;

/* The auxiliary data stored with one extra channel of an image being encoded. */
typedef struct VXLGExtraData {
  uint32_t byteCount;
  const void* bytes;
} VXLGExtraData;

/* ---- Decoder ---- */

typedef struct VXLGInputParams {
  int32_t size;
  uint32_t byteCount;   /* in */
  const void* data;     /* in: the file's bytes, kept alive by the caller */
  int32_t status;       /* out: 0 nothing parsed, 1 layer 0 incomplete, 2 file incomplete, 3 whole */
  uint32_t layer0Length; /* out */
} VXLGInputParams;

typedef struct VXLGFileInfo {
  int32_t size;
  uint32_t imageCount;    /* out */
  uint32_t paletteCount;  /* out */
  int32_t sequenceFlag;   /* out */
  uint32_t sequenceValue; /* out */
  uint32_t chunkCount;    /* out: file-level chunks */
} VXLGFileInfo;

typedef struct VXLGImageInfo {
  int32_t size;
  int32_t imageIndex;  /* in */
  int32_t x, y, width, height;                                 /* out */
  int32_t reachableX, reachableY, reachableWidth, reachableHeight; /* out; 0 without progress table */
  int32_t layout;        /* out: the VXLGPixelFormat layout of the stored colour model */
  int32_t extraCount;    /* out */
  int32_t paletteIndex;  /* out: -1 none */
  uint32_t perImageValue; /* out */
  uint32_t chunkCount;   /* out */
} VXLGImageInfo;

typedef struct VXLGPaletteInfo { /* size not checked */
  int32_t size;
  int32_t paletteIndex; /* in */
  uint32_t count;       /* out */
} VXLGPaletteInfo;

typedef struct VXLGPaletteData { /* size not checked */
  int32_t size;
  int32_t paletteIndex; /* in */
  int32_t layout;       /* in: as in VXLGPaletteSpec */
  void* destination;    /* in: room for the table's entries in that layout */
  uint32_t transparent; /* out: 0xFFFF when there is none */
} VXLGPaletteData;

typedef struct VXLGChannelData { /* size not checked */
  int32_t size;
  int32_t imageIndex; /* in */
  void* entries;      /* in: per extra channel a uint32 size (filled) or a destination pointer */
} VXLGChannelData;

typedef struct VXLGChunkInfo { /* size not checked */
  int32_t size;
  int32_t imageIndex;  /* in: -1 the file */
  uint32_t number;     /* in */
  uint32_t type;       /* out: four-character code */
  uint32_t byteCount;  /* out */
} VXLGChunkInfo;

typedef struct VXLGChunkData { /* size not checked */
  int32_t size;
  int32_t imageIndex; /* in: -1 the file */
  uint32_t number;    /* in */
  void* destination;  /* in: room for the chunk's byte count */
} VXLGChunkData;

typedef struct VXLGDecodeParams {
  int32_t size;
  int32_t imageIndex;
  int32_t outputWidth, outputHeight;
  int32_t windowX, windowY, windowWidth, windowHeight; /* empty: the whole output */
  uint32_t pixelFormat;     /* VXLGPixelFormat */
  int32_t extraCount;       /* low 16 bits */
  const int32_t* extraList; /* low 16 bits of each: a stored extra channel */
  int32_t partial;          /* 0: render only what the bytes present allow */
  int32_t scaleMethod;      /* 0, 15, 16 or 32 */
  int32_t bandMode;         /* 1: band by band */
  VXLGPaletteSpec palette;  /* for indexed outputs */
  uint32_t bytesNeeded;     /* out */
  int32_t deliveredX, deliveredY, deliveredWidth, deliveredHeight; /* out */
  int32_t fullWidth, fullHeight; /* out */
} VXLGDecodeParams;

typedef struct VXLGDecodeStepParams {
  int32_t size;
  void* const* planes;    /* in: the caller's plane pointers */
  const int32_t* strides; /* in: their row strides in bytes */
  int32_t stepMode;       /* in: 0 one state, 1 up to 6, other until the caller must act */
  int32_t percent;        /* out */
  int32_t nextX, nextY, nextWidth, nextHeight;                     /* out */
  int32_t deliveredX, deliveredY, deliveredWidth, deliveredHeight; /* out */
} VXLGDecodeStepParams;

/* ---- Encoder ---- */

typedef struct VXLGEncodeOutput {
  int32_t size;
  uint32_t imageCount;
  uint32_t paletteCount;
  const VXLGPaletteSpec* palettes;
  int32_t sequenceFlag;
  uint32_t sequenceValue;
} VXLGEncodeOutput;

typedef struct VXLGChunkWrite { /* size not checked */
  int32_t size;
  int32_t imageIndex; /* -1: the file */
  uint32_t type;
  uint32_t byteCount;
  const void* bytes;
} VXLGChunkWrite;

typedef struct VXLGEncodeOptions {
  int32_t size;
  int32_t lossy; /* 0 lossless, 1 visually lossless */
  int32_t strip; /* 1: tile by tile */
} VXLGEncodeOptions;

typedef struct VXLGEncodeImage {
  int32_t size;
  int32_t x, y, width, height;
  uint32_t pixelFormat; /* VXLGPixelFormat */
  uint16_t extraCount;
  uint16_t unused;
  const VXLGExtraData* extraData;
  int32_t paletteIndex;
  uint32_t perImageValue;
  int32_t supplyX, supplyY, supplyWidth, supplyHeight; /* out */
  int32_t tileWidth, tileHeight;                       /* out */
} VXLGEncodeImage;

typedef struct VXLGEncodeStepParams {
  int32_t size;
  const void* const* buffers;
  const int32_t* strides;
  int32_t stepMode;
  int32_t percent;                             /* out */
  int32_t nextX, nextY, nextWidth, nextHeight; /* out */
} VXLGEncodeStepParams;

typedef struct VXLGEncodeResult { /* size not checked */
  int32_t size;
  uint32_t totalSize; /* out */
} VXLGEncodeResult;

typedef struct VXLGEncodedData { /* size not checked */
  int32_t size;
  uint32_t byteCount; /* 0: all that remain */
  void* destination;
} VXLGEncodedData;

#ifdef __cplusplus
}  /* extern "C" */
#endif

#if defined(__cplusplus) && (defined(__i386__) || (defined(_WIN32) && !defined(_WIN64)))
static_assert(sizeof(VXLGPaletteSpec) == 20, "palette spec");
static_assert(sizeof(VXLGExtraData) == 8, "extra-data element");
static_assert(sizeof(VXLGInputParams) == 20, "input block");
static_assert(sizeof(VXLGFileInfo) == 24, "file information block");
static_assert(sizeof(VXLGImageInfo) == 60, "image information block");
static_assert(sizeof(VXLGPaletteInfo) == 12, "palette information block");
static_assert(sizeof(VXLGPaletteData) == 20, "palette data block");
static_assert(sizeof(VXLGChannelData) == 12, "channel data block");
static_assert(sizeof(VXLGChunkInfo) == 20, "chunk information block");
static_assert(sizeof(VXLGChunkData) == 16, "chunk data block");
static_assert(sizeof(VXLGDecodeParams) == 104, "decode block");
static_assert(sizeof(VXLGDecodeStepParams) == 52, "decode step block");
static_assert(sizeof(VXLGEncodeOutput) == 24, "encode output block");
static_assert(sizeof(VXLGChunkWrite) == 20, "chunk write block");
static_assert(sizeof(VXLGEncodeOptions) == 12, "encode options block");
static_assert(sizeof(VXLGEncodeImage) == 64, "encode image block");
static_assert(sizeof(VXLGEncodeStepParams) == 36, "encode step block");
static_assert(sizeof(VXLGEncodeResult) == 8, "encode result block");
static_assert(sizeof(VXLGEncodedData) == 12, "encoded data block");
#endif
