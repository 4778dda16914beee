// The sequence map: which images of a sequence show in a window and where they land in
// the output, against files written with known image rectangles.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/engine/decode/SequenceMap.h"
#include "codec/format/MemoryStream.h"
#include "codec/format/VxlFileFacade.h"
#include "tests/support/AllocationFailure.h"
#include "tests/support/VxlTestFile.h"

namespace ov::testing {
namespace {

// A gray sequence whose images have these rectangles (the first is normally the frame).
struct SequenceFixture {
  explicit SequenceFixture(const std::vector<Rect>& rects) {
    TestFile file;
    file.sequence = true;
    std::uint32_t seed = 1;
    for (const Rect& r : rects) {
      TestImage image = MakeTestImage(ModelGray8, r.Width(), r.Height(), 0, seed++);
      image.rect = r;
      file.images.push_back(image);
    }
    EXPECT_EQ(WriteTestFile(file, &written), 0);
    input.reset(new (std::nothrow) MemoryStream(written.bytes.data(), static_cast<std::int32_t>(written.bytes.size())));
    EXPECT_EQ(facade.Open(input.get()), 0);
  }
  WrittenFile written;
  std::unique_ptr<MemoryStream> input;
  VxlFileFacade facade;
};

struct Seen {
  std::int32_t image;
  Rect output;
  Rect part;
};

// Every contribution from image 0 on, as the decode steps walk them.
std::vector<Seen> Walk(SequenceMap& map) {
  std::vector<Seen> seen;
  std::int32_t n = 0;
  for (;;) {
    Seen s{};
    bool none = true;
    EXPECT_EQ(map.NextContribution(n, &s.image, &s.output, &s.part, &none), 0);
    if (none) break;
    seen.push_back(s);
    n = s.image + 1;
  }
  return seen;
}

TEST(SequenceMap, HalfSizeOutputPlacesImagesByTheFrameScale) {
  SequenceFixture f({Rect(0, 0, 200, 400), Rect(10, 20, 30, 60)});
  SequenceMap map;
  ASSERT_EQ(map.Attach(&f.facade), 0);
  EXPECT_EQ(map.frame, Rect(0, 0, 200, 400));
  map.SetRects(Rect(0, 0, 100, 200), Rect());
  map.Select(1);
  const std::vector<Seen> seen = Walk(map);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].image, 0);
  EXPECT_EQ(seen[0].output, Rect(0, 0, 100, 200));
  EXPECT_EQ(seen[1].image, 1);
  EXPECT_EQ(seen[1].output, Rect(5, 10, 15, 30));
  EXPECT_EQ(seen[1].part, Rect(5, 10, 15, 30));
}

TEST(SequenceMap, ComposesFromTheLastFullFrameAndOnlyWhatShows) {
  const Rect frame(0, 0, 40, 50);
  SequenceFixture f({frame, Rect(0, 0, 10, 10), Rect(5, 5, 9, 9), frame, Rect(20, 20, 30, 30),
                     Rect(10, 10, 35, 45)});
  SequenceMap map;
  ASSERT_EQ(map.Attach(&f.facade), 0);
  map.SetRects(Rect(0, 0, 40, 50), Rect());
  map.Select(5);
  std::vector<Seen> seen = Walk(map);
  ASSERT_EQ(seen.size(), 2u);  // image 4 lies wholly under image 5
  EXPECT_EQ(seen[0].image, 3);
  EXPECT_EQ(seen[1].image, 5);

  // A window that image 5 covers whole: only image 5.
  map.SetRects(Rect(0, 0, 40, 50), Rect(12, 12, 30, 40));
  seen = Walk(map);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].image, 5);
  EXPECT_EQ(seen[0].part, Rect(12, 12, 30, 40));

  // Selection 2: key image 0, and images 1 and 2 on top of it in the window.
  map.SetRects(Rect(0, 0, 40, 50), Rect(0, 0, 10, 10));
  map.Select(2);
  seen = Walk(map);
  ASSERT_EQ(seen.size(), 2u);  // image 1 covers the window, so image 0 does not show
  EXPECT_EQ(seen[0].image, 1);
  EXPECT_EQ(seen[1].image, 2);
  EXPECT_EQ(seen[1].part, Rect(5, 5, 9, 9));
}

TEST(SequenceMap, SelectedImageAloneCountsWhereverItMeetsTheWindow) {
  SequenceFixture f({Rect(0, 0, 40, 50), Rect(20, 30, 30, 40)});
  SequenceMap map;
  ASSERT_EQ(map.Attach(&f.facade), 0);
  // The window's top-left pixel is not under image 1, yet image 1 shows in it.
  map.SetRects(Rect(0, 0, 40, 50), Rect(10, 10, 35, 45));
  map.Select(1);
  std::int32_t image = -1;
  Rect output, part;
  bool none = true;
  ASSERT_EQ(map.NextContribution(1, &image, &output, &part, &none), 0);
  ASSERT_FALSE(none);
  EXPECT_EQ(image, 1);
  EXPECT_EQ(part, Rect(20, 30, 30, 40));
  // Outside the window: nothing.
  map.SetRects(Rect(0, 0, 40, 50), Rect(0, 0, 10, 10));
  ASSERT_EQ(map.NextContribution(1, &image, &output, &part, &none), 0);
  EXPECT_TRUE(none);
  // Past the selection: nothing either.
  ASSERT_EQ(map.NextContribution(2, &image, &output, &part, &none), 0);
  EXPECT_TRUE(none);
}

TEST(SequenceMap, WindowWithoutFrameRowsIsWidenedToOne) {
  SequenceFixture f({Rect(0, 0, 10, 10), Rect(0, 0, 1, 10)});
  SequenceMap map;
  ASSERT_EQ(map.Attach(&f.facade), 0);
  // Output 100 x 100 of a 10 x 10 frame: output row 0 is no whole frame row.
  map.SetRects(Rect(0, 0, 100, 100), Rect(0, 0, 1, 100));
  EXPECT_EQ(map.FrameWindow().Height(), 0);
  map.Select(1);
  std::vector<Seen> seen = Walk(map);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].image, 1);
  map.Select(0);  // the direct path of the selected image widens the same way
  seen = Walk(map);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].image, 0);
  EXPECT_EQ(seen[0].part, Rect(0, 0, 1, 100));
}

TEST(SequenceMap, PartsOfTheFrameNoImageCoversFlagNothing) {
  // Image 0 is not the whole frame (the frame is the union of the images), and image 2
  // covers all of image 0.
  SequenceFixture f({Rect(0, 0, 8, 8), Rect(20, 20, 30, 30), Rect(0, 0, 8, 8)});
  SequenceMap map;
  ASSERT_EQ(map.Attach(&f.facade), 0);
  EXPECT_EQ(map.frame, Rect(0, 0, 30, 30));
  map.SetRects(Rect(0, 0, 30, 30), Rect());
  map.Select(2);
  std::vector<Seen> seen = Walk(map);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].image, 1);
  EXPECT_EQ(seen[1].image, 2);
  // A window partly outside every image: still only image 2.
  map.SetRects(Rect(0, 0, 30, 30), Rect(0, 0, 12, 12));
  seen = Walk(map);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].image, 2);
}

TEST(SequenceMap, RefusalsAndMemoryFailures) {
  SequenceMap map;
  EXPECT_EQ(map.Attach(nullptr), 20);
  std::int32_t image;
  Rect output, part;
  bool none;
  EXPECT_EQ(map.NextContribution(0, &image, &output, &part, &none), 20);

  SequenceFixture f({Rect(0, 0, 10, 10), Rect(1, 1, 3, 3), Rect(4, 4, 6, 6)});
  ASSERT_EQ(map.Attach(&f.facade), 0);
  map.SetRects(Rect(0, 0, 10, 10), Rect());
  EXPECT_EQ(map.NextContribution(0, &image, &output, &part, &none), 41);  // nothing selected
  map.SetRects(Rect(), Rect());
  map.Select(2);
  EXPECT_EQ(map.NextContribution(0, &image, &output, &part, &none), 26);

  TestFile single = OneImageFile(ModelGray8, 8, 8);
  WrittenFile written;
  ASSERT_EQ(WriteTestFile(single, &written), 0);
  MemoryStream input(written.bytes.data(), static_cast<std::int32_t>(written.bytes.size()));
  VxlFileFacade plain;
  ASSERT_EQ(plain.Open(&input), 0);
  SequenceMap other;
  EXPECT_EQ(other.Attach(&plain), 40);

  ExpectEveryAllocationFailureHandled([&] {
    // A facade of its own: the reader keeps what it has read.
    MemoryStream bytes(f.written.bytes.data(), static_cast<std::int32_t>(f.written.bytes.size()));
    VxlFileFacade facade;
    if (int status = facade.Open(&bytes)) return status;
    SequenceMap m;
    if (int status = m.Attach(&facade)) return status;
    m.SetRects(Rect(0, 0, 10, 10), Rect());
    m.Select(2);
    std::int32_t i;
    Rect o, p;
    bool n;
    return m.NextContribution(0, &i, &o, &p, &n);
  });
}

}  // namespace
}  // namespace ov::testing
