// Which images of a sequence file show in a requested window: the first image covers the
// whole frame and every later one only the rectangle that changed, so the frame asked for
// is composed from the last full frame (the key image) onward, drawing only the images
// that are still visible in the window, each at its place in the output.
#pragma once

#include <cstdint>

#include "pixels/Allocator.h"
#include "pixels/Rect.h"

namespace ov {

class VxlFileFacade;

class SequenceMap : public LibraryAllocated {
 public:
  struct Contribution {
    std::int32_t image;
    Rect output;  // the image's rectangle in output coordinates
  };

  SequenceMap() = default;
  ~SequenceMap() { DropList(); }
  SequenceMap(const SequenceMap&) = delete;
  SequenceMap& operator=(const SequenceMap&) = delete;

  // 20 without a reader; the reader's status; 40 for a file that is not a sequence.
  int Attach(VxlFileFacade* reader);
  // An empty window stands for the whole output.
  void SetRects(const Rect& outputRect, const Rect& windowRect);
  void Select(std::int32_t image);
  // The first image from n on that shows in the window: its index, its rectangle in
  // output coordinates and the part of the window it covers. *none is set when no image
  // is left. 0, or 20, 41 (nothing selected), 26 (empty output or frame), 1, a reader
  // status.
  int NextContribution(std::int32_t n, std::int32_t* image, Rect* output, Rect* windowPart, bool* none);
  int ImageRect(std::int32_t image, Rect* out) const;

  // The window taken into frame coordinates (not widened).
  Rect FrameWindow() const;
  Rect ToOutput(const Rect& frameRect) const;

  VxlFileFacade* reader = nullptr;  // not owned
  Rect output;
  Rect window;
  std::int32_t selected = -1;
  Rect frame;
  std::uint32_t imageCount = 0;
  Contribution* list = nullptr;  // owned; built on the first request past the selection
  std::uint32_t listLength = 0;
  bool listBuilt = false;

 private:
  int CheckRequest() const;
  // The frame window widened to at least one pixel each way.
  Rect WidenedFrameWindow() const;
  int Build();
  void DropList();
};

}  // namespace ov
