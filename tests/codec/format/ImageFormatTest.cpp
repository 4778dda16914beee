/*
 * Checks ImageFormat, which holds a colour model, a count of extra channels, and their data as a
 * MemoryStream reached through extraData. ownsData decides whether FreeData releases that data.
 * Assign shares the pointer without taking ownership, and OwnData turns a shared pointer into a
 * private copy. ImageInfoRecord::Clear releases owned data as it resets every field. The mapping
 * between pixel-format numbers and colour models is also checked.
 */
#include <gtest/gtest.h>

#include <new>

#include "codec/format/EngineRecords.h"
#include "codec/format/MemoryStream.h"

namespace ov {
namespace {

TEST(ImageFormat, SharedDataSurvivesTheSharerAndOwnedCopiesAreIndependent) {
  std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
  ImageFormat owner;
  owner.Init(ModelRgb, 2);
  const std::uint32_t sizes[2] = {2, 3};
  MemoryStream source(bytes, 5);
  // Two extra channels of 2 and 3 bytes are read from the 5 source bytes into a stream the format
  // owns.
  ASSERT_EQ(owner.ReadData(sizes, source), 0);
  EXPECT_EQ(owner.ownsData, 1);
  {
    ImageFormat sharer;
    sharer.Assign(owner);
    EXPECT_EQ(sharer.extraData, owner.extraData);
    EXPECT_EQ(sharer.ownsData, 0);
    // A sharer does not own the data, so its FreeData must leave the owner's data readable.
    sharer.FreeData();
  }
  ASSERT_NE(owner.extraData, nullptr);
  EXPECT_EQ(static_cast<MemoryStream*>(owner.extraData)->buffer[4], 5);
  ImageFormat copy;
  copy.Assign(owner);
  // OwnData makes the copy independent, so freeing the owner afterwards leaves the copy intact.
  ASSERT_EQ(copy.OwnData(), 0);
  EXPECT_NE(copy.extraData, owner.extraData);
  owner.FreeData();
  EXPECT_EQ(static_cast<MemoryStream*>(copy.extraData)->buffer[0], 1);
  // Three RGB planes plus two extra channels make 5.
  EXPECT_EQ(copy.PlaneCount(), 5u);
}

TEST(ImageFormat, PixelFormatsMapToColourModelsAndBack) {
  const std::uint8_t models[20] = {0, 0, 0, 0, 0, 0, 1, 2, 2, 4, 4, 5, 3, 3, 4, 4, 4, 5, 5, 6};
  for (int pf = 0; pf < 20; ++pf) {
    ImageFormat f;
    f.SetFromPixelFormat(pf, 3);
    EXPECT_EQ(f.model, models[pf]) << pf;
    EXPECT_EQ(f.extraCount, 3);
  }
  const int formats[] = {0, 6, 7, 12, 16, 17, 19};
  // Each model maps to one pixel format, and by the table above that format maps back to the same
  // model. For example, model 3 maps to format 12.
  for (int m = 0; m <= 6; ++m) EXPECT_EQ(ColorModelToPixelFormat(m), formats[m]);
  // A model outside 0 to 6 comes back unchanged.
  EXPECT_EQ(ColorModelToPixelFormat(9), 9);
}

TEST(ImageInfoRecord, ClearEmptiesEveryField) {
  ImageInfoRecord r;
  r.rect = Rect(1, 2, 3, 4);
  r.tileCount = 7;
  r.format.Init(ModelCmyk, 2);
  auto* data = new (std::nothrow) MemoryStream();
  ASSERT_EQ(data->Allocate(4), 0);
  r.format.extraData = data;
  r.format.ownsData = 1;
  r.paletteIndex = 3;
  r.perImageValue = 9;
  r.fraction = 0.5f;
  r.Clear();  // the owned data goes with it (the leak checker would see it otherwise)
  EXPECT_EQ(r.rect, Rect());
  EXPECT_EQ(r.tileCount, 0u);
  EXPECT_EQ(r.format.model, 0);
  EXPECT_EQ(r.format.extraCount, 0);
  EXPECT_EQ(r.format.extraData, nullptr);
  EXPECT_EQ(r.paletteIndex, 0);
  EXPECT_EQ(r.perImageValue, 0u);
  EXPECT_EQ(r.fraction, 0.0f);
}

}  // namespace
}  // namespace ov
