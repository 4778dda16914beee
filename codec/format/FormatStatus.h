// The status numbers of the native format's code: 0 is success, every failure a small
// number that the codec engine translates for its callers.
#pragma once

namespace ov {

enum FormatStatus : int {
  kFormatOk = 0,
  kFormatNoMemory = 1,       // out of memory
  kFormatNoRoom = 2,         // a fixed-capacity stream is full
  kFormatEndOfData = 3,      // fewer bytes present than needed; more may still come
  kFormatCorrupt = 4,        // corrupt, foreign or absent data
  kFormatNoFile = 20,        // no file attached
  kFormatEmptyOutput = 26,   // empty output rectangle
  kFormatNoImage = 41,       // no image chosen
  kFormatTooFewPoints = 51,  // too few points, or an index beyond a progress table
  kFormatPointConflict = 52, // a point that contradicts the progress table
};

}  // namespace ov
