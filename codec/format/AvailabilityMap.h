// What a partly present progressive file can deliver: the output and window that the
// bytes present support for a requested output, and how many bytes a requested output
// needs. A file without a progress table is always taken as sufficient.
#pragma once

#include <cstdint>

#include "codec/format/VxlFileFacade.h"
#include "pixels/Rect.h"

namespace ov {

class AvailabilityMap {
 public:
  AvailabilityMap() = default;

  // 20 without a file; else the file's canvas and sequence flag (3 before it opened).
  int Attach(VxlFileFacade* facade);
  // The output and window reduced to the largest scale of the full image that the bytes
  // present reach (unchanged when they reach the request).
  int ReachableRects(Rect* rect, Rect* window);
  // Bytes of the file needed for the requested output (0 on failure).
  int BytesNeededForScale(std::uint32_t* bytes);

  VxlFileFacade* file = nullptr;  // not owned
  Rect outputRect;                // the output asked for, at its final size
  Rect windowRect;                // the part of it to be rendered
  std::int32_t imageIndex = -1;
  Rect fileRect;
  std::int32_t sequenceFlag = 0;

 private:
  // The checks and readings both questions share; `table` stays empty without a table.
  int Prepare(PointList* table, bool* hasTable, float* wr, float* hr);
};

}  // namespace ov
