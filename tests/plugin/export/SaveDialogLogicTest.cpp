// The save dialog's arithmetic, free of Windows calls: which part of the dialog a point hits
// in pro and web mode, the quality slider (pointer, positions, scroll steps, quality) and the
// check of the typed name.
#include <gtest/gtest.h>

#include <string>

#include "plugin/export/output/NameBoxCheck.h"
#include "plugin/export/output/QualitySlider.h"
#include "plugin/export/output/SaveDialogGeometry.h"

namespace ov::fractal {
namespace {

TEST(SaveDialogGeometry, PointsHitTheirRegionInBothModes) {
  // Worked out by hand from the shapes, away from their edges.
  struct Case {
    int x, y, web, pro;
  };
  const Case cases[] = {
      {300, 390, kRegionLogo, kRegionLogo},     {215, 378, kRegionLogo, kRegionLogo},
      {451, 410, kRegionLogo, kRegionLogo},     {452, 400, kRegionNone, kRegionNone},
      {167, 207, kRegionExport, kRegionExport}, {46, 194, kRegionCancel, kRegionCancel},
      {60, 100, kRegionHelp, kRegionHelp},      {76, 129, kRegionHelp, kRegionHelp},
      {5, 194, kRegionNone, kRegionNone},  // the strip left of the fan
      {300, 360, kRegionSlider, kRegionNone},   {197, 350, kRegionSlider, kRegionNone},
      {449, 370, kRegionSlider, kRegionNone},   {450, 360, kRegionNone, kRegionNone},
      {300, 330, kRegionWeb, kRegionWeb},       {372, 341, kRegionWeb, kRegionWeb},
      {373, 330, kRegionNone, kRegionNone},     {300, 300, kRegionPro, kRegionPro},
      {383, 311, kRegionPro, kRegionPro},       {384, 300, kRegionNone, kRegionNone},
      {120, 300, kRegionNone, kRegionNone},     {420, 200, kRegionNone, kRegionNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HitTestGeometry(c.x, c.y, true), c.web) << c.x << "," << c.y;
    EXPECT_EQ(HitTestGeometry(c.x, c.y, false), c.pro) << c.x << "," << c.y;
  }
}

TEST(SaveDialogGeometry, CancelCutsIntoExportAndHelp) {
  // Points inside both Cancel's sector and another's: Cancel wins.
  int shared = 0;
  for (int y = 0; y < 411; ++y)
    for (int x = 10; x < 452; ++x) {
      if (!InSector(kCancelSector, x, y)) continue;
      if (InSector(kExportSector, x, y) || InSector(kHelpSector, x, y)) {
        ++shared;
        EXPECT_EQ(HitTestGeometry(x, y, false), kRegionCancel) << x << "," << y;
      }
    }
  EXPECT_GT(shared, 100);
}

TEST(QualitySlider, QualityFallsFrom92To50) {
  const std::pair<int, int> rows[] = {{1, 92},  {6, 87},  {7, 87},  {12, 83}, {25, 72},
                                      {37, 63}, {50, 50}, {0, 92},  {51, 50}, {-7, 92}};
  for (auto [position, quality] : rows) EXPECT_EQ(QualityFromSlider(position), quality) << position;
  // One less per position, except at every fifth from 7 to 37, where it holds.
  for (int p = 2; p <= 50; ++p) {
    const bool holds = p >= 7 && p <= 37 && (p - 7) % 5 == 0;
    EXPECT_EQ(QualityFromSlider(p - 1) - QualityFromSlider(p), holds ? 0 : 1) << p;
  }
}

TEST(QualitySlider, ThePointerMovesTheThumbAlongTheTrack) {
  // The thumb's centre stays within 207..439; the position is trunc((centre - 9 - 197) / 4.68
  // + 0.5), its quality taken before it is kept to 1..50.
  struct Case {
    int x, centre, position, quality;
  };
  const Case cases[] = {
      {0, 207, 1, 92},     {207, 207, 1, 92},   {210, 210, 1, 92},   {216, 216, 2, 91},
      {416, 416, 45, 55},  {439, 439, 50, 50},  {449, 439, 50, 50},  {323, 323, 25, 72},
  };
  for (const Case& c : cases) {
    const SliderReading r = ReadSliderAt(c.x);
    EXPECT_EQ(r.thumbCentre, c.centre) << c.x;
    EXPECT_EQ(r.position, c.position) << c.x;
    EXPECT_EQ(r.quality, c.quality) << c.x;
  }
  // Every position's thumb reads back as that position.
  EXPECT_EQ(ThumbCentreFor(1), 210);
  EXPECT_EQ(ThumbCentreFor(25), 323);
  for (int p = 1; p <= 50; ++p) {
    EXPECT_EQ(ThumbCentreFor(p), 9 + int(p * 4.68 + 1e-9) + 197) << p;
    EXPECT_EQ(ReadSliderAt(ThumbCentreFor(p)).position, p) << p;
    EXPECT_EQ(ReadSliderAt(ThumbCentreFor(p)).quality, QualityFromSlider(p)) << p;
  }
}

TEST(QualitySlider, ScrollStepsMoveByOneOrFiveWithinTheScale) {
  struct Case {
    int position, code, moved;
  };
  const Case cases[] = {
      {50, 2, 45}, {45, 3, 50}, {48, 3, 50}, {10, 1, 11}, {10, 0, 9}, {1, 0, 1}, {3, 2, 1}, {50, 1, 50},
  };
  for (const Case& c : cases) {
    int moved = -1;
    ASSERT_TRUE(ScrollSlider(c.position, c.code, &moved)) << c.position << " " << c.code;
    EXPECT_EQ(moved, c.moved) << c.position << " " << c.code;
  }
  // The far right, one page left: quality 55.
  int moved = 0;
  ASSERT_TRUE(ScrollSlider(ReadSliderAt(450).position, 2, &moved));
  EXPECT_EQ(QualityFromSlider(moved), 55);
  // Thumb drags and the other codes are not steps.
  for (int code : {4, 5, 6, 7, 8, -1}) EXPECT_FALSE(ScrollSlider(10, code, &moved)) << code;
}

TEST(NameBoxCheck, TheFileBecomesAFifFileAndUntitledIsConfirmed) {
  struct Case {
    std::string text;
    bool accept, replace;
    std::string replacement;
    std::string untitled;  // empty: no question
  };
  const std::string forty = std::string(36, 'n') + ".fif";
  const std::string longPath = "c:\\" + std::string(30, 'f') + "\\" + std::string(30, 'g') + ".png";
  const Case cases[] = {
      {"Photo.JPG", false, true, "photo.fif", ""},
      {"photo.fif", true, false, "", ""},
      {"Photo.FIF", true, false, "", ""},
      {"photo", false, true, "photo.fif", ""},
      {"C:\\Pics.v2\\Photo", false, true, "c:\\pics.v2\\photo.fif", ""},
      {"archive.tar.gz", false, true, "archive.tar.fif", ""},
      {"Untitled-1", false, true, "untitled-1.fif", "Untitled-1"},
      {"UNTITLED-2.fif", true, false, "", "Untitled-2"},
      {"c:\\out\\untitled.fif", true, false, "", "Untitled"},
      {"My Untitled.jpg", false, true, "my untitled.fif", ""},
      // Longer than the 31 characters an older check read: whole, and accepted.
      {forty, true, false, "", ""},
      {longPath, false, true, "c:\\" + std::string(30, 'f') + "\\" + std::string(30, 'g') + ".fif", ""},
  };
  for (const Case& c : cases) {
    const NameBoxCheck check = CheckNameBox(c.text);
    EXPECT_EQ(check.accept, c.accept) << c.text;
    EXPECT_EQ(check.replace, c.replace) << c.text;
    EXPECT_EQ(check.replacement, c.replacement) << c.text;
    EXPECT_EQ(check.askUntitled, !c.untitled.empty()) << c.text;
    EXPECT_EQ(check.untitled, c.untitled) << c.text;
  }
}

TEST(NameBoxCheck, ANameTooLongForThePathIsNeitherTakenNorReplaced) {
  // The output path holds 1,023 characters.
  NameBoxCheck fits = CheckNameBox(std::string(1019, 'a'));
  EXPECT_TRUE(fits.replace);
  EXPECT_EQ(fits.replacement, std::string(1019, 'a') + ".fif");
  for (const std::string& text : {std::string(1020, 'a'), std::string(1020, 'a') + ".fif"}) {
    const NameBoxCheck check = CheckNameBox(text);
    EXPECT_FALSE(check.accept) << text.size();
    EXPECT_FALSE(check.replace) << text.size();
  }
  EXPECT_TRUE(CheckNameBox(std::string(1019, 'a') + ".fif").accept);
}

}  // namespace
}  // namespace ov::fractal
