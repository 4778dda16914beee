// The stand-in host's Windows-free parts: descriptors, the checks of transfer requests and
// documents with their conversions and PNG files (natively through a link; under Windows with
// a file a viewer holds).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/host/DescriptorStore.h"
#include "platform/host/DocumentPng.h"
#include "platform/host/HostDocument.h"
#include "platform/host/RequestLog.h"
#include "platform/host/TransferCheck.h"
#include "tests/support/HeldFile.h"
#include "tests/support/ScratchFiles.h"

namespace ov::host {
namespace {

TEST(DescriptorStore, EveryTypeComesBackAsWritten) {
  const std::vector<std::uint8_t> nested = EncodeDescriptor({DescriptorItem::Integer(HostCode("nest"), 5)});
  const std::vector<DescriptorItem> items = {
      DescriptorItem::Integer(HostCode("int "), -7),
      DescriptorItem::Float(HostCode("flt "), 2.5),
      DescriptorItem::UnitFloat(HostCode("ov2W"), kHostUnitPixels, 5000.75),
      DescriptorItem::Boolean(HostCode("bool"), true),
      DescriptorItem::Text(HostCode("text"), "hello"),
      DescriptorItem::Alias(HostCode("ov2s"), "C:\\palettes\\warm.act"),
      DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), HostCode("ov2g")),
      DescriptorItem::Class(HostCode("clss"), HostCode("ov2C")),
      DescriptorItem::Reference(HostCode("refr"), HostCode("Dcmn")),
      DescriptorItem::Object(HostCode("objc"), HostCode("ov2C"), nested),
      DescriptorItem::Count(HostCode("cnt "), 12),
      DescriptorItem::String(HostCode("ovPS"), "C:\\out"),
  };
  const std::vector<std::uint8_t> bytes = EncodeDescriptor(items);
  std::vector<DescriptorItem> read;
  ASSERT_TRUE(DecodeDescriptor(bytes.data(), bytes.size(), &read));
  ASSERT_EQ(read.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(read[i].key, items[i].key) << i;
    EXPECT_EQ(read[i].type, items[i].type) << i;
  }
  std::int32_t integer = 0;
  EXPECT_TRUE(read[0].GetInteger(&integer));
  EXPECT_EQ(integer, -7);
  double value = 0;
  HostFourCC unit = 0, type = 0, code = 0;
  EXPECT_TRUE(read[1].GetFloat(&value));
  EXPECT_EQ(value, 2.5);
  EXPECT_TRUE(read[2].GetUnitFloat(&unit, &value));
  EXPECT_EQ(unit, kHostUnitPixels);
  EXPECT_EQ(value, 5000.75);
  bool flag = false;
  EXPECT_TRUE(read[3].GetBoolean(&flag));
  EXPECT_TRUE(flag);
  std::string text;
  EXPECT_TRUE(read[4].GetText(&text));
  EXPECT_EQ(text, "hello");
  EXPECT_TRUE(read[5].GetText(&text));
  EXPECT_EQ(text, "C:\\palettes\\warm.act");
  EXPECT_TRUE(read[6].GetEnumerated(&type, &code));
  EXPECT_EQ(type, HostCode("ov2m"));
  EXPECT_EQ(code, HostCode("ov2g"));
  EXPECT_TRUE(read[7].GetFourCC(&code));
  EXPECT_EQ(code, HostCode("ov2C"));
  EXPECT_TRUE(read[8].GetFourCC(&code));
  EXPECT_EQ(code, HostCode("Dcmn"));
  std::vector<std::uint8_t> inner;
  EXPECT_TRUE(read[9].GetObjectValue(&code, &inner));
  EXPECT_EQ(inner, nested);
  std::uint32_t count = 0;
  EXPECT_TRUE(read[10].GetCount(&count));
  EXPECT_EQ(count, 12u);
  EXPECT_TRUE(read[11].GetString(&text));
  EXPECT_EQ(text, "C:\\out");
  // A value is read only as its own type.
  EXPECT_FALSE(read[0].GetFloat(&value));
  EXPECT_FALSE(read[2].GetEnumerated(&type, &code));
  EXPECT_FALSE(read[4].GetString(&text));
}

TEST(DescriptorStore, RefusesBytesThatAreNotAWholeDescriptor) {
  const std::vector<std::uint8_t> bytes =
      EncodeDescriptor({DescriptorItem::Integer(HostCode("a   "), 1), DescriptorItem::Text(HostCode("b   "), "xyz")});
  std::vector<DescriptorItem> items;
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(DecodeDescriptor(bytes.data(), cut, &items)) << cut;
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(DecodeDescriptor(longer.data(), longer.size(), &items));
  std::vector<std::uint8_t> huge = bytes;
  huge[8 + 8] = 0xFF, huge[8 + 9] = 0xFF, huge[8 + 10] = 0xFF, huge[8 + 11] = 0xFF;  // first payload length
  EXPECT_FALSE(DecodeDescriptor(huge.data(), huge.size(), &items));
  std::vector<std::uint8_t> magic = bytes;
  magic[0] = 'x';
  EXPECT_FALSE(DecodeDescriptor(magic.data(), magic.size(), &items));
  EXPECT_EQ(FourCCText(HostCode("ov2#")), "ov2#");
  EXPECT_EQ(FourCCText(0x0141420Au), "\\x01AB\\x0A");
}

TEST(TransferCheck, RefusesEveryRequestThatWouldMoveBytesOutsideTheImageOrBuffer) {
  std::uint8_t buffer[1];
  const TransferRequest good{buffer, {2, 1, 5, 9}, 0, 3, 4, 32, 1};
  EXPECT_EQ(CheckTransfer(good, 10, 8, 4), "");
  struct Case {
    const char* name;
    void (*change)(TransferRequest&);
    const char* problem;
  };
  const Case cases[] = {
      {"no buffer", [](TransferRequest& r) { r.data = nullptr; }, "no buffer"},
      {"bottom past the image", [](TransferRequest& r) { r.rect.bottom = 9; }, "rectangle outside the image"},
      {"right past the image", [](TransferRequest& r) { r.rect.right = 11; }, "rectangle outside the image"},
      {"negative top", [](TransferRequest& r) { r.rect.top = -1; }, "rectangle outside the image"},
      {"empty rows", [](TransferRequest& r) { r.rect.bottom = r.rect.top; }, "empty rectangle"},
      {"empty columns", [](TransferRequest& r) { r.rect.left = 9; }, "empty rectangle"},
      {"plane past the image", [](TransferRequest& r) { r.hiPlane = 4; }, "planes outside the image"},
      {"planes reversed", [](TransferRequest& r) { r.loPlane = 3, r.hiPlane = 2; }, "planes outside the image"},
      {"planar samples", [](TransferRequest& r) { r.planeBytes = 40; }, "plane bytes other than 1"},
      {"columns narrower than the planes", [](TransferRequest& r) { r.colBytes = 3; },
       "column bytes smaller than the planes"},
      {"rows shorter than the rectangle", [](TransferRequest& r) { r.rowBytes = 31; }, "row bytes smaller than a row"},
  };
  for (const Case& c : cases) {
    TransferRequest r = good;
    c.change(r);
    EXPECT_EQ(CheckTransfer(r, 10, 8, 4), c.problem) << c.name;
  }
}

TEST(TransferCheck, ExportRequestsTakeWholeRowsUpTheImage) {
  struct Case {
    const char* name;
    HostRect16 rect;
    std::int16_t lo, hi;
    std::int32_t previousTop;
    const char* problem;
  };
  // A 5 x 10 image, at most 60 bytes a request: 4 rows.
  const Case cases[] = {
      {"first band", {6, 0, 10, 5}, 0, 2, 10, ""},
      {"next band", {2, 0, 6, 5}, 0, 2, 6, ""},
      {"no more rows", {0, 0, 0, 0}, 0, 2, 2, ""},
      {"too many bytes", {5, 0, 10, 5}, 0, 2, 10, "more bytes than the maximum"},
      {"a gap", {2, 0, 5, 5}, 0, 2, 6, "rows not directly above the previous ones"},
      {"downwards", {6, 0, 10, 5}, 0, 2, 6, "rows not directly above the previous ones"},
      {"not whole rows", {6, 1, 10, 5}, 0, 2, 10, "rows not whole"},
      {"past the image", {8, 0, 11, 5}, 0, 2, 11, "rows outside the image"},
      {"empty", {6, 0, 6, 5}, 0, 2, 6, "rows outside the image"},
      {"fourth plane", {6, 0, 10, 5}, 0, 3, 10, "planes other than 0 to 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckExportRequest(c.rect, c.lo, c.hi, 5, 10, 60, c.previousTop), c.problem) << c.name;
}

TEST(HostDocument, ImagesBecomeDocumentsAndBack) {
  for (int channels = 1; channels <= 4; ++channels) {
    ov::ImageFile image;
    image.width = 3, image.height = 2, image.channels = channels;
    for (int i = 0; i < 3 * 2 * channels; ++i) image.samples.push_back(std::uint8_t(i * 37));
    const HostDocument d = DocumentFromImage(image);
    EXPECT_EQ(d.mode, channels <= 2 ? kHostModeGrayscale : kHostModeRgb);
    EXPECT_EQ(d.planes, channels);
    const ov::ImageFile back = ImageFromDocument(d);
    EXPECT_EQ(back.channels, channels);
    EXPECT_EQ(back.samples, image.samples) << channels;
  }
}

TEST(HostDocument, OtherModesAreShownInRgbOrGray) {
  HostDocument indexed;
  indexed.mode = kHostModeIndexed, indexed.width = 2, indexed.height = 1, indexed.planes = 1;
  indexed.samples = {0, 7};
  indexed.red[7] = 10, indexed.green[7] = 20, indexed.blue[7] = 30;
  EXPECT_EQ(ImageFromDocument(indexed).samples, (std::vector<std::uint8_t>{0, 0, 0, 10, 20, 30}));

  HostDocument cmyk;  // samples hold 255 - ink
  cmyk.mode = kHostModeCmyk, cmyk.width = 1, cmyk.height = 1, cmyk.planes = 4;
  cmyk.samples = {255, 0, 255, 255};  // magenta ink only
  EXPECT_EQ(ImageFromDocument(cmyk).samples, (std::vector<std::uint8_t>{255, 0, 255}));

  HostDocument lab;
  lab.mode = kHostModeLab, lab.width = 2, lab.height = 1, lab.planes = 3;
  lab.samples = {255, 128, 128, 0, 128, 128};  // white and black
  EXPECT_EQ(ImageFromDocument(lab).samples, (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0}));

  HostDocument multichannel;
  multichannel.mode = kHostModeMultichannel, multichannel.width = 1, multichannel.height = 1, multichannel.planes = 2;
  multichannel.samples = {90, 200};
  const ov::ImageFile gray = ImageFromDocument(multichannel);
  EXPECT_EQ(gray.channels, 1);
  EXPECT_EQ(gray.samples, (std::vector<std::uint8_t>{90}));
}

// A document shown as one picture keeps its first extra channel as the picture's alpha, an
// indexed one beside its table's colours; a PNG has room for no second one, which is counted
// as left out. Channel files leave none out.
TEST(HostDocument, TheFirstExtraChannelBecomesAlphaAndTheOthersAreCounted) {
  const struct {
    const char* name;
    std::int16_t mode, planes;
    std::vector<std::uint8_t> samples;  // one pixel
    std::vector<std::uint8_t> shown;
    int leftOut;
  } cases[] = {
      {"gray", kHostModeGrayscale, 2, {40, 90}, {40, 90}, 0},
      {"duotone", kHostModeDuotone, 2, {40, 90}, {40, 90}, 0},
      {"indexed", kHostModeIndexed, 2, {7, 90}, {10, 20, 30, 90}, 0},
      {"indexed, two extra", kHostModeIndexed, 3, {7, 90, 60}, {10, 20, 30, 90}, 1},
      {"RGB, three extra", kHostModeRgb, 6, {1, 2, 3, 90, 60, 30}, {1, 2, 3, 90}, 2},
      {"indexed, none", kHostModeIndexed, 1, {7}, {10, 20, 30}, 0},
  };
  for (const auto& c : cases) {
    HostDocument d;
    d.mode = c.mode, d.width = 1, d.height = 1, d.planes = c.planes;
    d.samples = c.samples;
    d.red[7] = 10, d.green[7] = 20, d.blue[7] = 30;
    EXPECT_EQ(ImageFromDocument(d).samples, c.shown) << c.name;
    EXPECT_EQ(DocumentPngChannelsLeftOut(d), c.leftOut) << c.name;
  }
  HostDocument cmyk;
  cmyk.mode = kHostModeCmyk, cmyk.width = 1, cmyk.height = 1, cmyk.planes = 6;
  EXPECT_EQ(DocumentPngChannelsLeftOut(cmyk), 0);  // one file a channel
}

TEST(HostDocument, ColourServicesConvertGrayWithoutSignExtension) {
  const std::int16_t gray[4] = {200, 0, 0, 0};
  std::int16_t rgb[3] = {};
  ASSERT_TRUE(ConvertToRgb(kHostSpaceGray, gray, rgb));
  EXPECT_EQ(rgb[0], 200);
  EXPECT_EQ(rgb[1], 200);
  EXPECT_EQ(rgb[2], 200);
  EXPECT_FALSE(ConvertToRgb(kHostSpaceHsb, gray, rgb));
}

TEST(HostDocument, AnExportTakesGrayAsRgbWithItsExtraChannels) {
  HostDocument gray;
  gray.mode = kHostModeGrayscale, gray.width = 2, gray.height = 1, gray.planes = 2;
  gray.samples = {10, 200, 77, 5};  // gray and alpha of two pixels
  const HostDocument rgb = RgbDocument(gray);
  EXPECT_EQ(rgb.mode, kHostModeRgb);
  EXPECT_EQ(rgb.planes, 4);
  EXPECT_EQ(rgb.samples, (std::vector<std::uint8_t>{10, 10, 10, 200, 77, 77, 77, 5}));
  HostDocument colour = rgb;
  colour.samples[0] = 11;
  EXPECT_EQ(RgbDocument(colour).samples, colour.samples);  // RGB stays as it is
}

TEST(RequestLog, KeepsLinesInOrder) {
  RequestLog log;
  log.Add("selector 2 -> 0");
  log.Addf("advance state %d", 3);
  log.Add("selector 3 -> 0");
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.Starting("selector"), (std::vector<std::string>{"selector 2 -> 0", "selector 3 -> 0"}));
}

}  // namespace
}  // namespace ov::host

namespace ov::host {
namespace {

namespace fs = std::filesystem;

// A 3 x 2 CMYK document at 300 x 150 pixels per inch, sample i of it 10 i.
HostDocument CmykDocument() {
  HostDocument cmyk;
  cmyk.mode = kHostModeCmyk;
  cmyk.width = 3;
  cmyk.height = 2;
  cmyk.planes = 4;
  for (int i = 0; i < 24; ++i) cmyk.samples.push_back(std::uint8_t(i * 10));
  cmyk.horizontalResolution = ResolutionFixed(300);
  cmyk.verticalResolution = ResolutionFixed(150);
  return cmyk;
}

using ov::testing::FileContents;
using ov::testing::HostLeftovers;

fs::path DocumentFolder(const std::string& name) { return ov::testing::ScratchFolder("ov_document_png_" + name); }

// A document written as PNG files: one picture, or one gray picture a channel, each with the
// document's resolution; when one cannot be written none is left. And a PNG's resolution
// becomes the document's.
TEST(DocumentPng, ChannelsBecomeFilesWithTheResolutionAndAFailureLeavesNone) {
  const fs::path folder = DocumentFolder("test");
  const HostDocument cmyk = CmykDocument();
  const std::string path = (folder / "out.png").string();
  std::string error;
  ASSERT_TRUE(WriteDocumentPng(path, cmyk, &error)) << error;
  EXPECT_EQ(ImageFromDocument(cmyk).horizontalResolution, 300);
  EXPECT_EQ(ImageFromDocument(cmyk).verticalResolution, 150);
  const std::vector<std::string> names = DocumentPngNames(path, cmyk);
  ASSERT_EQ(names.size(), 4u);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(names[p], (folder / ("out." + std::to_string(p + 1) + ".png")).string());
    ov::ImageFile channel;
    ASSERT_TRUE(ov::ReadImageFile(names[p], &channel, &error)) << error;
    EXPECT_EQ(channel.channels, 1);
    EXPECT_EQ(channel.samples, (std::vector<std::uint8_t>{std::uint8_t(p * 10), std::uint8_t(40 + p * 10),
                                                          std::uint8_t(80 + p * 10), std::uint8_t(120 + p * 10),
                                                          std::uint8_t(160 + p * 10), std::uint8_t(200 + p * 10)}));
    EXPECT_EQ(channel.horizontalResolution, 300);
    EXPECT_EQ(channel.verticalResolution, 150);
    // Back in as a document, the resolution comes along.
    const HostDocument back = DocumentFromImage(channel);
    EXPECT_EQ(back.horizontalResolution, 300 << 16);
    EXPECT_EQ(back.verticalResolution, 150 << 16);
  }
  // Files already under the names are replaced whole by a write that succeeds, and left
  // byte-identical by one that fails; no temporary file stays beside them either way.
  const std::string written = FileContents(names[0]);
  std::ofstream(names[0], std::ios::binary) << "an older picture";
  ASSERT_TRUE(WriteDocumentPng(path, cmyk, &error)) << error;
  EXPECT_EQ(FileContents(names[0]), written);
  EXPECT_TRUE(HostLeftovers(folder).empty());
  for (const std::string& name : names) fs::remove(name);
  std::ofstream(names[0], std::ios::binary) << "an older picture";
  fs::create_directories(folder / "out.3.png");  // the third cannot be written
  EXPECT_FALSE(WriteDocumentPng(path, cmyk, &error));
  EXPECT_NE(error.find("out.3.png"), std::string::npos) << error;
  EXPECT_EQ(FileContents(names[0]), "an older picture");
  EXPECT_FALSE(fs::exists(names[1]));
  EXPECT_FALSE(fs::exists(names[3]));
  EXPECT_TRUE(HostLeftovers(folder).empty());
  // An image without a resolution gives the host's 72.
  ov::ImageFile plain;
  plain.width = plain.height = plain.channels = 1;
  plain.samples = {5};
  EXPECT_EQ(DocumentFromImage(plain).horizontalResolution, 72 << 16);
  fs::remove_all(folder);
}


#ifdef _WIN32
// Old files under the names a document becomes (a CMYK document's four channels, a gray
// document's one picture), the last held by a viewer so that it can be neither renamed nor
// replaced, though written into: the write fails naming it, every old file is there
// byte-identical, and nothing of the write is left; once let go, the write replaces all.
TEST(DocumentPng, AFileThatCannotTakeItsNameLeavesEveryOldFileAsItWas) {
  HostDocument gray;
  gray.mode = kHostModeGrayscale;
  gray.width = gray.height = gray.planes = 1;
  gray.samples = {99};
  for (const HostDocument& document : {CmykDocument(), gray}) {
    SCOPED_TRACE(document.planes);
    const fs::path folder = DocumentFolder("held");
    const std::string path = (folder / "out.png").string();
    const std::vector<std::string> names = DocumentPngNames(path, document);
    for (std::size_t n = 0; n < names.size(); ++n) std::ofstream(names[n], std::ios::binary) << "old " << n + 1;
    std::string error;
    {
      const ov::testing::HeldFile viewer(names.back());
      ASSERT_TRUE(viewer.held());
      EXPECT_FALSE(WriteDocumentPng(path, document, &error));
      EXPECT_EQ(error.find("cannot write " + names.back()), 0u) << error;
      EXPECT_EQ(FileContents(names[0]), "old 1");
    }
    for (std::size_t n = 0; n < names.size(); ++n) EXPECT_EQ(FileContents(names[n]), "old " + std::to_string(n + 1));
    EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
    ASSERT_TRUE(WriteDocumentPng(path, document, &error)) << error;
    for (const std::string& name : names) EXPECT_EQ(FileContents(name).substr(1, 3), "PNG") << name;
    EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
    fs::remove_all(folder);
  }
}
#else
// An output that is a symbolic link stays one, and the file it leads to (in another folder)
// becomes the picture, written beside that file. A link to no file is refused, not made a
// plain file, and the picture is written nowhere.
TEST(DocumentPng, AnOutputThatIsALinkStaysOneAndItsFileIsWritten) {
  const fs::path folder = DocumentFolder("link");
  fs::create_directories(folder / "elsewhere");
  const fs::path file = folder / "elsewhere" / "picture.png", link = folder / "out.png";
  std::ofstream(file, std::ios::binary) << "old";
  fs::create_symlink(file, link);
  HostDocument gray;
  gray.mode = kHostModeGrayscale;
  gray.width = gray.height = gray.planes = 1;
  gray.samples = {99};
  std::string error;
  ASSERT_TRUE(WriteDocumentPng(link.string(), gray, &error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), file);
  ov::ImageFile written;
  ASSERT_TRUE(ov::ReadImageFile(file.string(), &written, &error)) << error;
  EXPECT_EQ(written.samples, std::vector<std::uint8_t>{99});
  EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
  EXPECT_EQ(HostLeftovers(folder / "elsewhere"), std::vector<std::string>());
  // A link to no file is refused and stays, and the file it names is not made.
  const fs::path dangling = folder / "dangling.png";
  fs::create_symlink("nowhere.png", dangling);
  EXPECT_FALSE(WriteDocumentPng(dangling.string(), gray, &error));
  EXPECT_EQ(error, "cannot write " + dangling.string() + ": it is a symbolic link to no file, which is left as it is");
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(folder / "nowhere.png"));
  EXPECT_EQ(HostLeftovers(folder), std::vector<std::string>());
  fs::remove_all(folder);
}
#endif
}  // namespace
}  // namespace ov::host
