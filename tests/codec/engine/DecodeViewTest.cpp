// The decode view's refusals, one row per status, each from a view that is otherwise
// ready, and what a view that accepts a request reports.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "codec/engine/decode/DecodeView.h"
#include "codec/format/MemoryStream.h"
#include "pixels/PixelFormat.h"
#include "pixels/PlanarStore.h"
#include "tests/codec/engine/DecodeRunner.h"

namespace ov::testing {
namespace {

// A facade on the written bytes of a file, opened or not.
struct OpenedFile {
  // Writes the file, wraps the bytes in a memory stream and, when open is set, opens the facade on
  // it. Because bytes is declared first, it is built before and destroyed after the stream that
  // reads it.
  OpenedFile(const TestFile& file, bool open) : bytes(WriteBytes(file)) {
    input.reset(new (std::nothrow) MemoryStream(bytes.data(), static_cast<std::int32_t>(bytes.size())));
    if (open) {
      EXPECT_EQ(facade.Open(input.get()), 0);
    }
  }
  const VxlBytes bytes;
  std::unique_ptr<MemoryStream> input;
  VxlFileFacade facade;
};

// Built once on first use and shared by every test that asks for it.
const TestFile& RgbWithExtras() {
  static const TestFile file = OneImageFile(ModelRgb, 16, 12, 2, 3);
  return file;
}
const TestFile& Cmyk() {
  static const TestFile file = OneImageFile(ModelCmyk, 16, 12, 0, 4);
  return file;
}

// count entries, each with the flag given (0 fixed, 1 free, 0x80 unused).
void FillPalette(Palette* p, std::uint16_t count, std::uint8_t flag) {
  p->count = count;
  ASSERT_EQ(p->AllocateEntries(), 0);
  // Entry i holds colour i * 40 with the flag in the top byte; for example, entry 3 with flag 1 is
  // 120 | 1 << 24.
  for (std::uint16_t i = 0; i < count; ++i) p->entries[i] = (i * 40u) | std::uint32_t{flag} << 24;
}

// A region of w x h samples in n channels over the store (which must outlive it).
PixelRegion RegionOver(PlanarStore* store, std::int32_t w, std::int32_t h, std::uint16_t n) {
  // Sizes the store for n channels of w by h pixels. The region's row stride is w times the
  // store's pixel step.
  store->SetChannelCount(n);
  store->Resize(w * h);
  EXPECT_EQ(store->Allocate(), 0);
  // Static so that the channel list the region points at outlives this call.
  static const std::uint16_t kList[4] = {0, 1, 2, 3};
  PixelRegion r;
  r.Set(Rect(0, 0, h, w), store, w * store->pixelStep, h, n, kList, 0);
  return r;
}

struct ViewSetup {
  // The defaults describe a view that can render: an open facade, RGB output, a 16 by 12 output
  // and no window. Each refusal row changes only one of these.
  const TestFile* file = &RgbWithExtras();
  bool open = true, facade = true;
  std::int32_t format = Rgb8;
  std::vector<std::uint16_t> extras;
  bool output = true, rects = true;
  Rect size = Rect(0, 0, 12, 16), window;
  std::int32_t image = 0;
};

// Runs the view through output, rects and image selection as set up; the first failure.
int Ready(DecodeView& view, OpenedFile& f, const ViewSetup& s) {
  // Steps run in the view's order, and a skipped step lets the next one report what is missing.
  // The first non-zero status ends the run.
  if (s.facade) view.SetFacade(&f.facade);
  if (s.output)
    if (int status = view.SetOutput(s.format, static_cast<std::uint16_t>(s.extras.size()), s.extras.data(), nullptr))
      return status;
  if (s.rects)
    if (int status = view.SetRects(s.size, s.window)) return status;
  Rect band;
  return view.SelectImage(s.image, &band);
}

TEST(DecodeView, OneRowPerRefusal) {
  // Each row builds its own file, view and setup when run, so no row depends on state left behind
  // by another.
  struct Row {
    const char* what;
    int expected;
    std::function<int()> run;
  };
  auto selecting = [](ViewSetup s) {
    // Captures the setup by value, so each row's closure keeps its own copy.
    return [s]() {
      OpenedFile f(*s.file, s.open);
      DecodeView view;
      return Ready(view, f, s);
    };
  };
  auto with = [](std::function<void(ViewSetup&)> change) {
    ViewSetup s;
    change(s);
    return s;
  };
  // Renders the first band of an RGB image with one extra into targets that many columns
  // and rows short of it.
  auto renderingShort = [](std::int32_t colourColumns, std::int32_t colourRows, std::int32_t extraColumns,
                           std::int32_t extraRows) {
    // The band comes from the renderer that SelectImage left behind, so the short targets are
    // measured against the real first band.
    return [=]() {
      OpenedFile f(RgbWithExtras(), true);
      DecodeView view;
      ViewSetup s;
      s.extras = {1};
      EXPECT_EQ(Ready(view, f, s), 0);
      const Rect band = view.Renderer()->BandRect();
      PlanarStore colour, extra;
      return view.RenderInto(RegionOver(&colour, band.Width() - colourColumns, band.Height() - colourRows, 3),
                             RegionOver(&extra, band.Width() - extraColumns, band.Height() - extraRows, 1));
    };
  };
  const Row kRows[] = {
      {"no facade", 20, selecting(with([](ViewSetup& s) { s.facade = false; }))},
      {"indexed output without a palette", 21,
       [] {
         // A bare view with neither a facade nor a palette.
         DecodeView view;
         return view.SetOutput(Indexed8, 0, nullptr, nullptr);
       }},
      {"a palette for an RGB output", 22,
       [] {
         Palette p;
         FillPalette(&p, 4, 0);
         DecodeView view;
         return view.SetOutput(Rgb8, 0, nullptr, &p);
       }},
      {"output not at the origin", 23, selecting(with([](ViewSetup& s) { s.size = Rect(1, 0, 12, 16); }))},
      {"empty output", 23, selecting(with([](ViewSetup& s) { s.size = Rect(); }))},
      {"window one column past the output", 24, selecting(with([](ViewSetup& s) { s.window = Rect(0, 1, 12, 17); }))},
      {"window above the output", 24, selecting(with([](ViewSetup& s) { s.window = Rect(-1, 0, 5, 5); }))},
      {"output not set", 25, selecting(with([](ViewSetup& s) { s.output = false; }))},
      {"rects not set", 26, selecting(with([](ViewSetup& s) { s.rects = false; }))},
      {"facade not open", 28, selecting(with([](ViewSetup& s) { s.open = false; }))},
      {"rendering without a renderer", 29,
       [] {
         DecodeView view;
         // A view with no image selected has no renderer.
         return view.RenderInto(PixelRegion(), PixelRegion());
       }},
      {"stepping without a renderer", 29,
       [] {
         OpenedFile f(RgbWithExtras(), true);
         DecodeView view;
         view.SetFacade(&f.facade);
         Rect band, done;
         bool finished = false;
         // Steps with only a facade set, before any output, rects or image selection.
         return view.Step(&band, &done, &finished);
       }},
      {"a palette before the image is rendered", 30,
       [] {
         OpenedFile f(RgbWithExtras(), true);
         DecodeView view;
         Palette p;
         FillPalette(&p, 4, 1);
         view.SetFacade(&f.facade);
         EXPECT_EQ(view.SetOutput(Indexed8, 0, nullptr, &p), 0);
         EXPECT_EQ(view.SetRects(Rect(0, 0, 12, 16), Rect()), 0);
         Rect band;
         EXPECT_EQ(view.SelectImage(0, &band), 0);
         Palette out;
         // Fetches the palette right after SelectImage, before any step or render.
         return view.FetchPalette(&out);
       }},
      {"three extras of an image with two", 32, selecting(with([](ViewSetup& s) { s.extras = {0, 1, 1}; }))},
      {"extra channel 2 of an image with two", 33, selecting(with([](ViewSetup& s) { s.extras = {2}; }))},
      {"samples without extra channels", 34, selecting(with([](ViewSetup& s) { s.format = Samples8; }))},
      {"RGB output of a CMYK image", 35, selecting(with([](ViewSetup& s) { s.file = &Cmyk(); }))},
      {"CMYK output of an RGB image", 35, selecting(with([](ViewSetup& s) { s.format = Cmyk8; }))},
      {"Lab output of an RGB image", 35, selecting(with([](ViewSetup& s) { s.format = Lab8; }))},
      {"a colour target one column narrower than the band", 36, renderingShort(1, 0, 0, 0)},
      {"an extra target one row shorter than the band", 36, renderingShort(0, 0, 0, 1)},
      {"an indexed palette of unused entries only", 37,
       [] {
         Palette p;
         FillPalette(&p, 4, 0x80);
         DecodeView view;
         return view.SetOutput(Indexed8, 0, nullptr, &p);
       }},
      {"image 2 of a one-image file", 42, selecting(with([](ViewSetup& s) { s.image = 2; }))},
      {"image -1", 42, selecting(with([](ViewSetup& s) { s.image = -1; }))},
  };
  // Each row's name is printed alongside its mismatch.
  for (const Row& row : kRows) EXPECT_EQ(row.run(), row.expected) << row.what;
}

TEST(DecodeView, AnAcceptedRequestRendersToTheEnd) {
  // Two accepted requests: the defaults, and sample-only output with extras 1 then 0 inside a
  // window set away from the origin.
  for (const ViewSetup& s : {ViewSetup{}, [] {
                           ViewSetup t;
                           t.format = Samples8;
                           t.extras = {1, 0};
                           t.window = Rect(2, 3, 9, 14);
                           return t;
                         }()}) {
    OpenedFile f(*s.file, true);
    DecodeView view;
    ASSERT_EQ(Ready(view, f, s), 0);
    EXPECT_EQ(view.HasColour(), s.format == Rgb8);
    const Rect window = s.window.IsEmpty() ? s.size : s.window;
    PlanarStore colour, extra;
    Rect band, done;
    bool finished = false;
    std::int32_t bands = 0;
    // Steps until finished, capped at 10000 calls. A step may report an empty band, which is not
    // rendered.
    for (int guard = 0; guard < 10000 && !finished; ++guard) {
      ASSERT_EQ(view.Step(&band, &done, &finished), 0);
      if (!band.IsEmpty()) {
        ++bands;
        // Each band must lie inside the window moved to the origin, which shows that bands arrive
        // in window coordinates.
        EXPECT_EQ(band.Intersect(window.RelativeTo(window.TopLeft())), band);
        // Targets are rebuilt at each band's exact size.
        ASSERT_EQ(view.RenderInto(RegionOver(&colour, band.Width(), band.Height(), 3),
                                  RegionOver(&extra, band.Width(), band.Height(), 2)),
                  0);
      }
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(bands, 1);
    // After a full decode, work done is positive and never above the total.
    EXPECT_GT(view.WorkDone(), 0u);
    EXPECT_LE(view.WorkDone(), view.WorkTotal());
    // Ending the image drops the renderer, sets the work total back to 1 and empties the full
    // rectangle.
    view.EndImage();
    EXPECT_EQ(view.Renderer(), nullptr);
    EXPECT_EQ(view.WorkTotal(), 1u);
    EXPECT_TRUE(view.FullRect().IsEmpty());
  }
}

}  // namespace
}  // namespace ov::testing
