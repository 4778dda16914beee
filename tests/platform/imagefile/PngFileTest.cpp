// PNG files as the stand-in host and the tools write and read them: the rows written one by
// one come back as they were for every channel count, the stated resolution travels in a
// pHYs chunk both ways, a 16-bit file is rounded to 8 bits and says so, a failed write
// leaves no file, and every problem is told in words that name the file.
#include <gtest/gtest.h>

#include <cerrno>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/imagefile/OutputFile.h"
#include "platform/imagefile/PngFileWriter.h"
#include "platform/imagefile/PngResolution.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ov {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Bytes at the very end of readable memory, an inaccessible page right after them: a read
// past their end faults at once, in code the sanitizer does not see (zlib's) as elsewhere.
// Natively the sanitizer reports the fault; under Windows a handler says what was read and
// ends the program, which would otherwise wait in the crash debugger.
class BytesBeforeAGuardPage {
 public:
  explicit BytesBeforeAGuardPage(const Bytes& bytes) {
#ifdef _WIN32
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    page_ = system.dwPageSize;
#else
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    span_ = (bytes.size() + page_ - 1) / page_ * page_ + page_;
#ifdef _WIN32
    base_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, span_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    const bool guarded = base_ && VirtualProtect(base_ + span_ - page_, page_, PAGE_NOACCESS, &old);
#else
    void* mapped = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
    const bool guarded = base_ && mprotect(base_ + span_ - page_, page_, PROT_NONE) == 0;
#endif
    if (!guarded) {
      ADD_FAILURE() << "no guard page";
      return;
    }
    data_ = base_ + span_ - page_ - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
#ifdef _WIN32
    g_guardPage = base_ + span_ - page_;
    g_guardEnd = base_ + span_;
    handler_ = AddVectoredExceptionHandler(1, ReadPastTheEnd);
#endif
  }
  ~BytesBeforeAGuardPage() {
#ifdef _WIN32
    if (handler_) RemoveVectoredExceptionHandler(handler_);
    g_guardPage = g_guardEnd = nullptr;
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
    if (base_) munmap(base_, span_);
#endif
  }
  BytesBeforeAGuardPage(const BytesBeforeAGuardPage&) = delete;
  BytesBeforeAGuardPage& operator=(const BytesBeforeAGuardPage&) = delete;
  const std::uint8_t* data() const { return data_; }

 private:
#ifdef _WIN32
  static inline const std::uint8_t* g_guardPage = nullptr;
  static inline const std::uint8_t* g_guardEnd = nullptr;
  static LONG CALLBACK ReadPastTheEnd(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    const auto* at = reinterpret_cast<const std::uint8_t*>(r->ExceptionInformation[1]);
    if (at < g_guardPage || at >= g_guardEnd) return EXCEPTION_CONTINUE_SEARCH;
    std::fprintf(stderr, "read %td bytes past the end of the bytes given\n", at - g_guardPage + 1);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
  }
  void* handler_ = nullptr;
#endif
  std::size_t page_ = 0, span_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
};

fs::path Scratch(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("ov_png_test_" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void Put32(Bytes* b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b->push_back(std::uint8_t(v >> s));
}

// A chunk with the CRC given (so that tests can state a worked one or a wrong one), or
// zlib's when crc is 0.
void PutChunk(Bytes* b, const char* type, const Bytes& data, std::uint32_t crc = 0) {
  Put32(b, std::uint32_t(data.size()));
  Bytes typeAndData(type, type + 4);
  typeAndData.insert(typeAndData.end(), data.begin(), data.end());
  b->insert(b->end(), typeAndData.begin(), typeAndData.end());
  Put32(b, crc != 0 ? crc : std::uint32_t(crc32(0, typeAndData.data(), uInt(typeAndData.size()))));
}

Bytes Data(std::initializer_list<std::uint32_t> words, std::uint8_t last) {
  Bytes d;
  for (std::uint32_t w : words) Put32(&d, w);
  d.push_back(last);
  return d;
}

// A PNG of one gray row, made by hand: bit depth 8 or 16, the raw samples of the row (after
// its filter byte), and the chunks to place before the image data.
Bytes HandMadePng(int bits, const Bytes& row, std::uint32_t width, const std::vector<std::pair<const char*, Bytes>>& before,
                  const std::vector<std::uint32_t>& crcs = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(&png, "IHDR", Bytes{0, 0, 0, std::uint8_t(width), 0, 0, 0, 1, std::uint8_t(bits), 0, 0, 0, 0});
  for (std::size_t i = 0; i < before.size(); ++i) PutChunk(&png, before[i].first, before[i].second, i < crcs.size() ? crcs[i] : 0);
  Bytes raw = {0};
  raw.insert(raw.end(), row.begin(), row.end());
  Bytes packed(compressBound(uLong(raw.size())));
  uLongf packedSize = uLongf(packed.size());
  compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
  packed.resize(packedSize);
  PutChunk(&png, "IDAT", packed);
  PutChunk(&png, "IEND", {});
  return png;
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(PngFile, RowsWrittenOneByOneComeBackForEveryChannelCount) {
  const fs::path folder = Scratch("rows");
  std::mt19937 random(7);
  for (int channels = 1; channels <= 4; ++channels) {
    // Noise, ramps and flat runs, so that every row filter is the best somewhere.
    ImageFile image;
    image.width = 37;
    image.height = 23;
    image.channels = channels;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width * channels; ++x)
        image.samples.push_back(std::uint8_t(y % 4 == 0 ? random() : y % 4 == 1 ? x * 7 : y % 4 == 2 ? 200 : x * y));
    image.horizontalResolution = 300;
    image.verticalResolution = 150;
    const std::string path = (folder / ("c" + std::to_string(channels) + ".png")).string();
    std::string error;
    ASSERT_TRUE(WritePngFile(path, image, &error)) << error;
    ImageFile back;
    ASSERT_TRUE(ReadImageFile(path, &back, &error)) << error;
    EXPECT_EQ(back.channels, channels);
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 23);
    EXPECT_EQ(back.samples, image.samples) << channels;
    EXPECT_EQ(back.horizontalResolution, 300);
    EXPECT_EQ(back.verticalResolution, 150);
    EXPECT_EQ(back.fileBits, 8);
  }
  fs::remove_all(folder);
}

TEST(PngFile, TheResolutionIsWrittenAsAPhysChunkInMetres) {
  const fs::path folder = Scratch("phys");
  ImageFile image;
  image.width = image.height = image.channels = 1;
  image.samples = {9};
  image.horizontalResolution = image.verticalResolution = 96;
  const std::string path = (folder / "p.png").string();
  std::string error;
  ASSERT_TRUE(WritePngFile(path, image, &error)) << error;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes bytes(64);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  // Right after the signature (8) and IHDR (25): 9 bytes of 3780 pixels per metre both ways,
  // unit 1, with the CRC worked out apart from this code.
  const Bytes expected = {0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0x0E, 0xC4, 0, 0, 0x0E, 0xC4, 1, 0x95, 0x2B, 0x0E, 0x1B};
  ASSERT_GE(bytes.size(), 33 + expected.size());
  EXPECT_EQ(Bytes(bytes.begin() + 33, bytes.begin() + 33 + long(expected.size())), expected);

  // Without a resolution there is no chunk.
  image.horizontalResolution = image.verticalResolution = 0;
  ASSERT_TRUE(WritePngFile(path, image, &error)) << error;
  ImageFile back;
  ASSERT_TRUE(ReadImageFile(path, &back, &error));
  EXPECT_EQ(back.horizontalResolution, 0);
  fs::remove_all(folder);
}

TEST(PngFile, PhysChunksAreReadOnlyWhenWholeAndInMetres) {
  const Bytes row = {1, 2};
  const Bytes in96 = Data({3780, 3780}, 1);
  const std::uint32_t kCrc96 = 0x952B0E1B, kCrcUnitless = 0xE22C3E8D;
  struct Case {
    const char* name;
    Bytes png;
    bool found;
    double x, y;
  } cases[] = {
      {"96 ppi", HandMadePng(8, row, 2, {{"pHYs", in96}}, {kCrc96}), true, 96, 96},
      {"after another chunk", HandMadePng(8, row, 2, {{"tEXt", Bytes{'a', 0, 'b'}}, {"pHYs", Data({11811, 5906}, 1)}}), true, 300, 150},
      {"none", HandMadePng(8, row, 2, {}), false, 0, 0},
      {"aspect ratio only", HandMadePng(8, row, 2, {{"pHYs", Data({3780, 3780}, 0)}}, {kCrcUnitless}), false, 0, 0},
      {"wrong CRC", HandMadePng(8, row, 2, {{"pHYs", in96}}, {kCrc96 ^ 1}), false, 0, 0},
      {"too short", HandMadePng(8, row, 2, {{"pHYs", Bytes(8, 1)}}), false, 0, 0},
      {"zero pixels", HandMadePng(8, row, 2, {{"pHYs", Data({0, 3780}, 1)}}), false, 0, 0},
      {"odd figure", HandMadePng(8, row, 2, {{"pHYs", Data({1000, 1000}, 1)}}), true, 25.4, 25.4},
  };
  for (const Case& c : cases) {
    double x = 0, y = 0;
    EXPECT_EQ(ReadPngResolution(c.png.data(), c.png.size(), &x, &y), c.found) << c.name;
    EXPECT_NEAR(x, c.x, 1e-9) << c.name;
    EXPECT_NEAR(y, c.y, 1e-9) << c.name;
  }
  // A chunk after the image data does not count, and no cut of a file reads past its end
  // (each cut lies just before a page that cannot be read).
  Bytes late = HandMadePng(8, row, 2, {});
  late.resize(late.size() - 12);
  PutChunk(&late, "pHYs", in96);
  double x = 0, y = 0;
  EXPECT_FALSE(ReadPngResolution(late.data(), late.size(), &x, &y));
  const Bytes whole = cases[0].png;
  for (std::size_t n = 0; n < 8 + 25 + 21; ++n) {
    const BytesBeforeAGuardPage cut(Bytes(whole.begin(), whole.begin() + long(n)));
    ASSERT_NE(cut.data(), nullptr);
    EXPECT_FALSE(ReadPngResolution(cut.data(), n, &x, &y)) << n;
  }
  const BytesBeforeAGuardPage guarded(whole);
  ASSERT_NE(guarded.data(), nullptr);
  EXPECT_TRUE(ReadPngResolution(guarded.data(), whole.size(), &x, &y));
  EXPECT_EQ(PixelsPerMetre(72), 2835u);
  EXPECT_EQ(PixelsPerInch(2835), 72);
  EXPECT_EQ(PixelsPerMetre(0), 0u);
  EXPECT_EQ(PixelsPerMetre(1e12), 0x7FFFFFFFu);
}

TEST(PngFile, SixteenBitSamplesAreRoundedToTheNearestLevelAndTheFileSaysSo) {
  const fs::path folder = Scratch("wide");
  // 51400 is 200 x 257; 51528 lies just below half way to 201, 51529 just above; the top
  // byte alone would give 200, 201 and 201.
  const Bytes row = {0xC8, 0xC8, 0xC9, 0x48, 0xC9, 0x49, 0xFF, 0xFF, 0x00, 0x80};
  WriteBytes(folder / "wide.png", HandMadePng(16, row, 5, {}));
  ImageFile image;
  std::string error;
  ASSERT_TRUE(ReadImageFile((folder / "wide.png").string(), &image, &error)) << error;
  EXPECT_EQ(image.fileBits, 16);
  EXPECT_EQ(image.samples, (Bytes{200, 200, 201, 255, 0}));
  fs::remove_all(folder);
}

TEST(PngFile, AFailedWriteLeavesNoFile) {
  const fs::path folder = Scratch("failed");
  const std::string path = (folder / "half.png").string();
  const Bytes row(30, 77);
  std::string error;
  {
    OutputFile output;
    ASSERT_TRUE(output.Begin(path, &error)) << error;
    PngFileWriter writer;
    ASSERT_TRUE(writer.Open(output, 10, 4, 3, 0, 0, &error)) << error;
    ASSERT_TRUE(writer.AddRow(row.data(), &error));
    EXPECT_TRUE(fs::exists(FilePath(output.temporary())));
    EXPECT_FALSE(fs::exists(path)) << "the picture takes its name only when put in place";
  }
  EXPECT_TRUE(fs::is_empty(folder)) << "an output given up on removes its file";
  {
    OutputFile output;
    ASSERT_TRUE(output.Begin(path, &error)) << error;
    PngFileWriter writer;
    ASSERT_TRUE(writer.Open(output, 10, 4, 3, 0, 0, &error));
    ASSERT_TRUE(writer.AddRow(row.data(), &error));
    EXPECT_FALSE(writer.Finish(&error));
    EXPECT_NE(error.find(path + ": 3 rows missing"), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}

TEST(PngFile, ProblemsAreToldInWordsNamingTheFile) {
  const fs::path folder = Scratch("words");
  WriteBytes(folder / "text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
  Bytes cut = HandMadePng(8, Bytes(200, 5), 200, {});
  cut.resize(cut.size() - 20);
  WriteBytes(folder / "cut.png", cut);
  WriteBytes(folder / "plain.txt", Bytes{'x'});
  const std::string missing = (folder / "missing.png").string();
  struct Case {
    std::string path;
    const char* says;
  } reads[] = {{missing, ": no such file"},
               {folder.string(), " is a folder"},
               {(folder / "text.png").string(), " is not a PNG or JPEG image"},
               {(folder / "cut.png").string(), " is damaged or cut short"}};
  for (const Case& c : reads) {
    ImageFile image;
    std::string error;
    EXPECT_FALSE(ReadImageFile(c.path, &image, &error)) << c.path;
    EXPECT_EQ(error.find(c.path + c.says), 0u) << error;
  }
  const std::string noFolder = (folder / "nowhere" / "out.png").string();
  const std::string fileAsFolder = (folder / "plain.txt" / "out.png").string();
  struct Write {
    std::string path;
    std::string says;
  } writes[] = {{noFolder, "cannot write " + noFolder + ": the folder " + (folder / "nowhere").string() + " does not exist"},
                {fileAsFolder, "cannot write " + fileAsFolder + ": " + (folder / "plain.txt").string() + " is not a folder"},
                {folder.string(), "cannot write " + folder.string() + ": it is a folder"}};
  ImageFile one;
  one.width = one.height = one.channels = 1;
  one.samples = {1};
  for (const Write& w : writes) {
    std::string error;
    EXPECT_FALSE(CheckOutputPath(w.path, &error));
    EXPECT_EQ(error, w.says);
    error.clear();
    EXPECT_FALSE(WritePngFile(w.path, one, &error));
    EXPECT_EQ(error, w.says);
  }
  std::string error;
  EXPECT_TRUE(CheckOutputPath((folder / "new.png").string(), &error)) << error;
  EXPECT_FALSE(fs::exists(folder / "new.png")) << "the check leaves no file";
  // A file that is there but cannot be opened for writing (read-only, or in use) is named as
  // the file; a new file that cannot be made, as its folder. (Run as any user: the words
  // follow from what is there and the error.)
  const std::string existing = (folder / "plain.txt").string(), fresh = (folder / "fresh.png").string();
  EXPECT_EQ(CannotCreateText(existing, EACCES),
            "cannot write " + existing + ": the file cannot be replaced (it is read-only, or in use)");
  EXPECT_EQ(CannotCreateText(fresh, EACCES), "cannot write " + fresh + ": the folder " + folder.string() + " cannot be written");
  fs::remove_all(folder);
}

// Names are UTF-8 as the user typed them, whatever the system's code page holds: a file in a
// Cyrillic folder with a Japanese name is made, found, read and named back as given.
TEST(PngFile, NamesInAnyCharactersAreFilesAsTyped) {
  const fs::path folder = Scratch("names");
  const std::string typed = FileText(folder) + "/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE";  // "фото"
  fs::create_directories(FilePath(typed));
  const std::string file = typed + "/\xE6\x97\xA5\xE6\x9C\xAC.png";  // "日本.png"
  ImageFile one;
  one.width = one.height = one.channels = 1;
  one.samples = {77};
  std::string error;
  EXPECT_TRUE(CheckOutputPath(file, &error)) << error;
  ASSERT_TRUE(WritePngFile(file, one, &error)) << error;
  EXPECT_TRUE(fs::exists(FilePath(file)));
  EXPECT_TRUE(CheckInputFile(file, &error)) << error;
  ImageFile back;
  ASSERT_TRUE(ReadImageFile(file, &back, &error)) << error;
  EXPECT_EQ(back.samples, one.samples);
  const std::vector<std::string> listed = ListImageFiles({typed}, "");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(fs::equivalent(FilePath(listed[0]), FilePath(file))) << listed[0];
  EXPECT_EQ(ImageName(file), "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(RemoveFile(file), 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace ov
