/*
 * Turns an internal engine status into the negative code that the VXLG interface returns. A range
 * test first sends the Huffman statuses 60 to 66 to the corrupt-data code. A switch then folds the
 * remaining statuses, often several onto one code, and sends every other number to -18014.
 */
#include "codec/engine/CodecErrors.h"

namespace ov {

std::int32_t MapCodecError(int status) {
  // The Huffman statuses form a contiguous range, so one pair of comparisons covers all seven,
  // e.g. 63 gives -18005, before the switch handles the single values.
  if (status >= kStatusHuffmanFirst && status <= kStatusHuffmanLast) return kCodecCorrupt;
  switch (status) {
    case kStatusOk: return kCodecOk;
    case kStatusNoMemory: return kCodecNoMemory;
    // A stream that runs out of room and data that is not this format both count as corrupt input.
    case kStatusNoRoom:
    case kStatusForeign:
    // A tile of another coding method than its image's is damaged data, not a caller's
    // mistake.
    case kStatusTileMethod: return kCodecCorrupt;
    // Data that ends early is reported as a need for more bytes, so the caller can supply a longer
    // input and try again.
    case kStatusEndOfData: return kCodecNeedMoreData;
    case kStatusNoWriter:
    case kStatusNoJob:
    case kStatusNoFile: return kCodecOutOfOrder;
    case kStatusPaletteIndex:
    case kStatusNoOutputPalette: return kCodecPaletteProblem;
    case kStatusFormatNotSet:
    case kStatusFrameFormatNotSet:
    case kStatusUnmatchedFormat: return kCodecBadPixelFormat;
    case kStatusRectNotSet:
    case kStatusImageOrder:
    case kStatusNoRenderer:
    case kStatusNoImageSelected:
    case kStatusImageIndex: return kCodecIndexRange;
    case kStatusNothingFinished: return kCodecNothingFinished;
    case kStatusUnwantedPalette:
    case kStatusNoUsableEntry:
    case kStatusInverseMap: return kCodecPaletteUnusable;
    case kStatusBadOutputRect:
    case kStatusEmptyFrame: return kCodecEmptyOutput;
    case kStatusWindowOutside:
    case kStatusTargetTooSmall: return kCodecWindowOutside;
    case kStatusHeaderNotRead: return kCodecNoHeader;
    case kStatusRendererNotReady: return kCodecRendererNotReady;
    case kStatusTooManyChannels:
    case kStatusTooManyExtras: return kCodecTooManyChannels;
    case kStatusExtraIndex:
    case kStatusNoExtraRequested: return kCodecExtraChannels;
    case kStatusNotSequence: return kCodecNotSequence;
    case kStatusVersion: return kCodecNewerVersion;
    case kStatusTooFewPoints:
    case kStatusPointConflict: return kCodecProgressTable;
    default: return kCodecBadSize;  // 12 among them: a status the interface does not expect
  }
}

}  // namespace ov
