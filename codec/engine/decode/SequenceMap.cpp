#include "codec/engine/decode/SequenceMap.h"

#include <algorithm>

#include "codec/engine/CodecErrors.h"
#include "codec/format/VxlFileFacade.h"

namespace ov {
namespace {

// The distinct coordinates of a set of edges, sorted; count is updated.
void SortUnique(std::int32_t* values, std::uint32_t* count) {
  std::sort(values, values + *count);
  *count = static_cast<std::uint32_t>(std::unique(values, values + *count) - values);
}

// The index of v among the sorted distinct coordinates (v is one of them).
std::uint32_t Find(const std::int32_t* values, std::uint32_t count, std::int32_t v) {
  return static_cast<std::uint32_t>(std::lower_bound(values, values + count, v) - values);
}

}  // namespace

int SequenceMap::Attach(VxlFileFacade* facade) {
  if (facade == nullptr) return kStatusNoFile;
  FileInfoRecord info;
  if (int status = facade->GetFileInfo(&info)) return status;
  if (info.sequenceFlag == 0) return kStatusNotSequence;
  reader = facade;
  frame = info.rect;
  imageCount = info.imageCount;
  DropList();
  return kStatusOk;
}

void SequenceMap::SetRects(const Rect& outputRect, const Rect& windowRect) {
  output = outputRect;
  window = windowRect.IsEmpty() ? outputRect : windowRect;
  DropList();
}

void SequenceMap::Select(std::int32_t image) {
  selected = image;
  DropList();
}

void SequenceMap::DropList() {
  Release(list);
  list = nullptr;
  listLength = 0;
  listBuilt = false;
}

int SequenceMap::CheckRequest() const {
  if (reader == nullptr) return kStatusNoFile;
  if (selected < 0) return kStatusNoImageSelected;
  if (output.IsEmpty() || frame.IsEmpty()) return kStatusEmptyFrame;
  return kStatusOk;
}

// Output and frame coordinates meet at the frame's top-left: scaled by the ratio of the
// output's size to the frame's, as single-precision factors.
Rect SequenceMap::FrameWindow() const {
  const float sx = static_cast<float>(output.Width()) / static_cast<float>(frame.Width());
  const float sy = static_cast<float>(output.Height()) / static_cast<float>(frame.Height());
  Rect r = window.Scale(1.0f / sx, 1.0f / sy);
  return r.Offset(frame.TopLeft());
}

Rect SequenceMap::ToOutput(const Rect& frameRect) const {
  const float sx = static_cast<float>(output.Width()) / static_cast<float>(frame.Width());
  const float sy = static_cast<float>(output.Height()) / static_cast<float>(frame.Height());
  return frameRect.RelativeTo(frame.TopLeft()).Scale(sx, sy);
}

Rect SequenceMap::WidenedFrameWindow() const {
  Rect f = FrameWindow();
  if (f.bottom <= f.top) f.bottom = f.top + 1;
  if (f.right <= f.left) f.right = f.left + 1;
  return f;
}

int SequenceMap::ImageRect(std::int32_t image, Rect* out) const {
  if (reader == nullptr) return kStatusNoFile;
  ImageInfoRecord info;
  info.Clear();
  if (int status = reader->GetImageInfo(image, &info)) return status;
  *out = info.rect;
  return kStatusOk;
}

int SequenceMap::NextContribution(std::int32_t n, std::int32_t* image, Rect* outputRect, Rect* windowPart,
                                  bool* none) {
  *none = true;
  if (static_cast<std::uint32_t>(selected) < static_cast<std::uint32_t>(n)) return kStatusOk;
  if (!listBuilt && n == selected) {
    // The selected image alone: it shows when it meets the window at all.
    if (int status = CheckRequest()) return status;
    Rect rect;
    if (int status = ImageRect(selected, &rect)) return status;
    if (rect.Intersect(WidenedFrameWindow()).IsEmpty()) return kStatusOk;
    const Rect placed = ToOutput(rect);
    const Rect part = placed.Intersect(window);
    if (part.IsEmpty()) return kStatusOk;
    *image = selected;
    *outputRect = placed;
    *windowPart = part;
    *none = false;
    return kStatusOk;
  }
  if (!listBuilt)
    if (int status = Build()) return status;
  for (std::uint32_t i = 0; i < listLength; ++i) {
    if (list[i].image < n) continue;
    // An image that the scaling leaves without output pixels in the window adds nothing.
    const Rect part = list[i].output.Intersect(window);
    if (part.IsEmpty()) continue;
    *image = list[i].image;
    *outputRect = list[i].output;
    *windowPart = part;
    *none = false;
    return kStatusOk;
  }
  return kStatusOk;
}

// The images that remain visible in the window, found by painting their rectangles, from
// the key image up to the selected one, on a grid whose cells are bounded by the edges of
// those rectangles inside the frame window (every cell is uniform, so one sample per cell
// stands for its pixels). Cells no image paints hold a mark that flags nothing.
int SequenceMap::Build() {
  if (int status = CheckRequest()) return status;
  DropList();
  const Rect f = WidenedFrameWindow();

  std::int32_t key = selected;
  for (; key > 0; --key) {
    Rect rect;
    if (int status = ImageRect(key, &rect)) return status;
    if (rect == frame) break;
  }
  const std::uint32_t images = static_cast<std::uint32_t>(selected - key) + 1;

  Rect* rects = AllocateArray<Rect>(images);
  std::int32_t* xs = AllocateArray<std::int32_t>(2 * std::size_t{images} + 2);
  std::int32_t* ys = AllocateArray<std::int32_t>(2 * std::size_t{images} + 2);
  std::uint8_t* flags = AllocateArray<std::uint8_t>(images);
  std::uint32_t* cells = nullptr;
  int status = rects && xs && ys && flags ? kStatusOk : kStatusNoMemory;

  std::uint32_t nx = 0, ny = 0;
  if (status == kStatusOk) {
    xs[nx++] = f.left;
    xs[nx++] = f.right;
    ys[ny++] = f.top;
    ys[ny++] = f.bottom;
    for (std::uint32_t i = 0; i < images && status == kStatusOk; ++i) {
      Rect rect;
      status = ImageRect(key + static_cast<std::int32_t>(i), &rect);
      rects[i] = rect.Intersect(f);
      flags[i] = 0;
      if (status == kStatusOk && !rects[i].IsEmpty()) {
        xs[nx++] = rects[i].left;
        xs[nx++] = rects[i].right;
        ys[ny++] = rects[i].top;
        ys[ny++] = rects[i].bottom;
      }
    }
  }
  if (status == kStatusOk) {
    SortUnique(xs, &nx);
    SortUnique(ys, &ny);
    cells = AllocateArray<std::uint32_t>(std::size_t{nx - 1} * (ny - 1));
    if (cells == nullptr) status = kStatusNoMemory;
  }
  if (status == kStatusOk) {
    const std::uint32_t columns = nx - 1, rows = ny - 1;
    const std::uint32_t kUnpainted = 0xFFFFFFFFu;
    std::fill(cells, cells + std::size_t{columns} * rows, kUnpainted);
    for (std::uint32_t i = 0; i < images; ++i) {
      if (rects[i].IsEmpty()) continue;
      const std::uint32_t x0 = Find(xs, nx, rects[i].left), x1 = Find(xs, nx, rects[i].right);
      const std::uint32_t y0 = Find(ys, ny, rects[i].top), y1 = Find(ys, ny, rects[i].bottom);
      for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) cells[std::size_t{y} * columns + x] = i;
    }
    for (std::size_t c = 0; c < std::size_t{columns} * rows; ++c)
      if (cells[c] < images) flags[cells[c]] = 1;

    std::uint32_t length = 0;
    for (std::uint32_t i = 0; i < images; ++i) length += flags[i];
    list = AllocateArray<Contribution>(length == 0 ? 1 : length);
    if (list == nullptr) status = kStatusNoMemory;
    for (std::uint32_t i = 0; i < images && status == kStatusOk; ++i) {
      if (!flags[i]) continue;
      Rect rect;
      status = ImageRect(key + static_cast<std::int32_t>(i), &rect);
      list[listLength].image = key + static_cast<std::int32_t>(i);
      list[listLength].output = ToOutput(rect);
      ++listLength;
    }
  }
  Release(cells);
  Release(flags);
  Release(ys);
  Release(xs);
  Release(rects);
  if (status != kStatusOk) {
    DropList();
    return status;
  }
  listBuilt = true;
  return kStatusOk;
}

}  // namespace ov
