// The two kinds of numbers the codec engine speaks: the small internal statuses that the
// engine and the format, scaling and pixel services return (0 success, each failure one
// meaning across the engine), and the negative codes that the VXLG interface hands its
// callers. MapCodecError is the one bridge from the first to the second.
#pragma once

#include <cstdint>

namespace ov {

// Results of the VXLG interface: 0 or one of these.
enum CodecError : std::int32_t {
  kCodecOk = 0,
  kCodecNullPointer = -18000,        // a required pointer is null
  kCodecBadHandle = -18001,          // the handle leads to no open context of the right kind
  kCodecNoMemory = -18004,
  kCodecCorrupt = -18005,            // corrupt data, or not this file format
  kCodecBadPixelFormat = -18006,
  kCodecOutOfOrder = -18007,         // no writer, no file, no image under way
  kCodecTooManyChannels = -18009,
  kCodecPaletteProblem = -18010,     // missing, index out of range, unknown layout, bad count
  kCodecExtraChannels = -18013,      // extra-channel data missing or inconsistent
  kCodecBadSize = -18014,            // wrong block size, or an unexpected internal status
  kCodecIndexRange = -18015,         // image index, image order or chunk number out of range
  kCodecPaletteUnusable = -18016,
  kCodecNoInput = -18050,            // no file header parsed yet
  kCodecEmptyOutput = -18051,
  kCodecWindowOutside = -18052,
  kCodecNewerVersion = -18053,
  kCodecNoHeader = -18054,
  kCodecBandsOnSequence = -18055,
  kCodecScaleMethod = -18056,
  kCodecNeedMoreData = -18057,
  kCodecProgressTable = -18058,
  kCodecRendererNotReady = -18059,
  kCodecNotSequence = -18060,
  kCodecStripsOnSequence = -18101,
  kCodecSequenceMismatch = -18102,
  kCodecNothingFinished = -18104,
  kCodecLossyFlag = -18105,
};

// Internal statuses. 0 to 4 are the format services' own (streams and readers), the rest
// the engine's; the pixel and scaling services answer 0 or 1.
enum EngineStatus : int {
  kStatusOk = 0,
  kStatusNoMemory = 1,
  kStatusNoRoom = 2,              // a byte stream had no room left
  kStatusEndOfData = 3,           // the data ends before the value being read
  kStatusForeign = 4,             // not this format (signature or chunk tag), or corrupt
  kStatusNoWriter = 10,           // no file writer attached to the encoder
  kStatusPaletteIndex = 11,       // a colour-table index not below the number of tables
  kStatusNoFileHeader = 12,       // the encoder's file was not begun
  kStatusFormatNotSet = 13,       // the image's pixel format was not set before its data
  kStatusRectNotSet = 14,         // the image rectangle was not set before the image began
  kStatusImageOrder = 15,         // images started out of order
  kStatusNoJob = 16,              // no image job under way in the encoder
  kStatusNothingFinished = 17,    // no finished image to complete or read out
  kStatusNoFile = 20,             // no file attached to the decoder
  kStatusNoOutputPalette = 21,    // indexed output asked for without a colour table
  kStatusUnwantedPalette = 22,    // a colour table given for a non-indexed output
  kStatusBadOutputRect = 23,      // the output rectangle is empty or not at (0, 0)
  kStatusWindowOutside = 24,      // the window does not lie inside the output
  kStatusFrameFormatNotSet = 25,  // frame-store pixel format not set
  kStatusEmptyFrame = 26,         // empty or unset frame rectangle
  kStatusHeaderNotRead = 28,      // the file's header has not been read
  kStatusNoRenderer = 29,         // no renderer for the selected image
  kStatusRendererNotReady = 30,
  kStatusTooManyChannels = 31,    // more than 24 channels
  kStatusTooManyExtras = 32,      // more extra channels requested than the image has
  kStatusExtraIndex = 33,         // an extra-channel index beyond the image's
  kStatusNoExtraRequested = 34,   // an extras-only output with no extra channel requested
  kStatusUnmatchedFormat = 35,    // output format not made from the image's colour model
  kStatusTargetTooSmall = 36,     // a destination region smaller than its part
  kStatusNoUsableEntry = 37,      // a colour table without any usable entry
  kStatusNotSequence = 40,
  kStatusNoImageSelected = 41,    // no image selected in the sequence map
  kStatusImageIndex = 42,         // image index beyond the file's image count
  kStatusVersion = 43,            // the file's format version is not 9
  kStatusTileMethod = 45,         // a tile coded with another method than its decoder's
  kStatusInverseMap = 50,         // an inverse colour map could not be built
  kStatusTooFewPoints = 51,       // the progressive table's points conflict
  kStatusPointConflict = 52,
  kStatusHuffmanFirst = 60,       // 60 to 66: errors of Huffman tables and codes in the data
  kStatusHuffmanLast = 66,
};

// The interface result of an internal status; numbers without a meaning give -18014.
std::int32_t MapCodecError(int status);

}  // namespace ov
