/*
 * Writes a 5×3 three-channel image as PNG into a temporary folder and reads it back, expecting the
 * same size, channel count and samples. It also checks that the folder listing finds that one
 * file, that ImageName gives "round" for its path, and that reading a missing file fails with an
 * error text. A second test reads every listed sample image and needs at least five of them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/imagefile/ImageFile.h"

namespace ov {
namespace {

TEST(ImageFile, PngRoundTripAndSampleImagesList) {
  ImageFile image;
  image.width = 5;
  image.height = 3;
  image.channels = 3;
  // 45 samples = 5 wide × 3 high × 3 channels; the values 0, 5, …, 220 all fit in a byte.
  for (int i = 0; i < 45; ++i) image.samples.push_back(static_cast<std::uint8_t>(i * 5));
  const auto folder = std::filesystem::temp_directory_path() / "ov_imagefile_test";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "round.png").string();
  std::string error;
  ASSERT_TRUE(WritePngFile(path, image, &error)) << error;
  ImageFile back;
  ASSERT_TRUE(ReadImageFile(path, &back, &error)) << error;
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.channels, 3);
  EXPECT_EQ(back.samples, image.samples);
  // Only the folder list is given here, with an empty second argument; the second test below does
  // the opposite.
  EXPECT_EQ(ListImageFiles({folder.string()}, "").size(), 1u);
  EXPECT_EQ(ImageName(path), "round");
  std::filesystem::remove_all(folder);

  // The folder was removed just above, so the read must fail and leave a message in error.
  EXPECT_FALSE(ReadImageFile((folder / "missing.png").string(), &back, &error));
  EXPECT_FALSE(error.empty());
}

TEST(ImageFile, ReadsTheSampleImages) {
  // No folder list here; only the folder named by OV_TESTIMAGES_DIR is searched.
  const auto files = ListImageFiles({}, OV_TESTIMAGES_DIR);
  ASSERT_GE(files.size(), 5u);
  for (const std::string& f : files) {
    ImageFile image;
    std::string error;
    ASSERT_TRUE(ReadImageFile(f, &image, &error)) << error;
    EXPECT_GT(image.width, 0);
  }
}

}  // namespace
}  // namespace ov
