// The export module's parts free of Windows calls: the chunk plan and the byte swap, the
// quality rules, the output path and its refusals, the scripting parameters over a host's
// descriptor procedures, the reporter's texts and the progress bar.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plugin/export/compress/CompressorApi.h"
#include "plugin/export/compress/ErrorReport.h"
#include "plugin/export/entry/ChunkFetch.h"
#include "plugin/export/entry/ExportQuality.h"
#include "plugin/export/output/ChooseOutputFile.h"
#include "plugin/export/output/OutputPath.h"
#include "plugin/export/progress/ProgressBar.h"
#include "plugin/export/scripting/ExportScriptParams.h"
#include "tests/plugin/export/FakeDescriptorHost.h"

namespace ov::fractal {
namespace {

using ov::host::DescriptorItem;

// ---------------------------------------------------------------------------------------
// Chunks

std::vector<std::pair<int, int>> Requests(const ChunkPlan& plan) {
  std::vector<std::pair<int, int>> spans;
  // NextChunk reads the current span from its second argument and writes the following one into
  // its third, so the same object can be passed as both and the walk happens in place.
  RowSpan span = FirstChunk(plan);
  spans.emplace_back(span.top, span.bottom);
  while (NextChunk(plan, span, &span)) {
    spans.emplace_back(span.top, span.bottom);
    // Stops a plan whose spans never reach row 0, so the test ends with a mismatched list instead
    // of looping forever; no case here needs more than three spans.
    if (spans.size() > 1000) break;
  }
  return spans;
}

// Rows per chunk R is maxData / width / planes, and the spans walk from the bottom of the image
// up, with the last one cut off at row 0. Example: 5 x 10 with 3 planes and 60 bytes gives R = 4,
// so the spans are [6,10), [2,6) and then [0,2).
TEST(ChunkFetch, ChunksComeFromTheBottomUpAndStopAtTheTop) {
  struct Case {
    int width, height, planes, maxData;
    std::vector<std::pair<int, int>> spans;
  };
  const Case cases[] = {
      // R = 60 / 5 / 3 = 4.
      {5, 10, 3, 60, {{6, 10}, {2, 6}, {0, 2}}},
      // R = H and R > H: one chunk.
      {5, 10, 3, 150, {{0, 10}}},
      {5, 10, 3, 1 << 20, {{0, 10}}},
      // One row at a time.
      {5, 3, 3, 15, {{2, 3}, {1, 2}, {0, 1}}},
      // A fourth plane counts in the division although only three are fetched: R = 80 / 5 / 4.
      {5, 9, 4, 80, {{5, 9}, {1, 5}, {0, 1}}},
      // R divides H exactly.
      {2, 6, 3, 18, {{3, 6}, {0, 3}}},
  };
  // Other worked cases: 15 / 5 / 3 = 1 gives one row per span, and 18 / 2 / 3 = 3 divides 6 rows
  // into exactly [3,6) and [0,3) with no short last span.
  for (const Case& c : cases) {
    ChunkPlan plan;
    // The message prints maxData because it is the field that differs most from case to case.
    ASSERT_TRUE(PlanChunks(c.width, c.height, c.planes, c.maxData, &plan)) << c.maxData;
    EXPECT_EQ(Requests(plan), c.spans) << c.width << "x" << c.height << " max " << c.maxData;
  }
}

// Each refused input must return false and leave rowsPerChunk at 0. The first case has 14 bytes,
// under the 5 x 3 = 15 of one row, so integer division gives R = 0.
TEST(ChunkFetch, RefusesImagesTheHostCannotDeliverInChunks) {
  struct Case {
    int width, height, planes, maxData;
  };
  const Case refused[] = {
      {5, 10, 3, 14},  // below one row: R would be 0 and the request would never move
      {0, 10, 3, 60}, {5, 0, 3, 60}, {5, 10, 0, 60}, {5, 10, 2, 60},  // nothing to divide by, or no RGB
      {-5, 10, 3, 60}, {5, -1, 3, 60}, {5, 10, 3, 0}, {5, 10, 3, -60},
  };
  for (const Case& c : refused) {
    // Nonzero starting fields show that PlanChunks writes the zero itself on refusal, rather than
    // leaving a value that was already zero.
    ChunkPlan plan{1, 1, 1};
    EXPECT_FALSE(PlanChunks(c.width, c.height, c.planes, c.maxData, &plan))
        << c.width << " " << c.height << " " << c.planes << " " << c.maxData;
    EXPECT_EQ(plan.rowsPerChunk, 0);
  }
  ChunkPlan plan;
  // 15 bytes is exactly 5 x 3, one row, the boundary just above the first refused case.
  ASSERT_TRUE(PlanChunks(5, 10, 3, 15, &plan));  // exactly one row fits
  EXPECT_EQ(plan.rowsPerChunk, 1);
}

TEST(ChunkFetch, ImageBytesAreCountedWithoutOverflow) {
  // 32767 x 32767 x 3 is about 3.2 billion, past a 32-bit signed int. The expected value is built
  // in size_t so that ImageBytes must widen before it multiplies.
  EXPECT_EQ(ImageBytes(ChunkPlan{32767, 32767, 1}), std::size_t(32767) * 32767 * 3);
  // An ordinary size, 451 x 300 x 3 = 405,900 bytes, where overflow cannot hide a wrong formula.
  EXPECT_EQ(ImageBytes(ChunkPlan{451, 300, 1}), 451u * 300u * 3u);
}

// Filled through the progress callback of SwapChunkToBgr. It is global and shared by every test in
// the file, so the test that reads it clears it first.
std::vector<std::pair<std::int32_t, std::int32_t>> g_progress;
// OV_CDECL has to agree with the callback parameter type of SwapChunkToBgr for this function to be
// passed there.
void OV_CDECL RecordProgress(std::int32_t done, std::int32_t total) { g_progress.emplace_back(done, total); }

TEST(ChunkFetch, SwapsPaddedRowsIntoTheBgrImage) {
  // A 5 x 10 RGB document fetched in chunks of 4 rows of 5 x 3 + 7 bytes.
  const int width = 5, height = 10, padding = 7;
  // Each delivered row is 22 bytes: 15 of pixels and 7 of padding that the swap must step over. A
  // swap that took rows as tightly packed would shift every row after the first.
  const int rowBytes = width * 3 + padding;
  // Gives a distinct byte for each x, y and channel, so a swapped channel or a misplaced row shows
  // as a wrong value; c * 101 keeps the three channels of one pixel apart.
  auto sample = [](int x, int y, int c) { return std::uint8_t(x * 31 + y * 7 + c * 101); };
  ChunkPlan plan;
  // 60 bytes over 5 x 3 gives chunks of 4 rows: [6,10), [2,6) and [0,2), delivered in that order.
  ASSERT_TRUE(PlanChunks(width, height, 3, 60, &plan));
  // The 0xA5 bytes after the image catch any write past width x height x 3.
  std::vector<std::uint8_t> image(std::size_t(width) * height * 3 + 8, 0xA5);  // 8 guard bytes
  g_progress.clear();
  RowSpan span = FirstChunk(plan);
  do {
    // Padding and any byte left unwritten stay 0xEE, so padding copied into the image would show
    // in the pixel checks.
    std::vector<std::uint8_t> chunk(std::size_t(rowBytes) * (span.bottom - span.top), 0xEE);
    for (int y = span.top; y < span.bottom; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) chunk[std::size_t(y - span.top) * rowBytes + x * 3 + c] = sample(x, y, c);
    // Copy kept to confirm afterwards that the swap only reads the host's buffer.
    const std::vector<std::uint8_t> delivered = chunk;
    // Writes the span's rows into the whole image at their absolute row numbers, reversing RGB to
    // BGR and leaving the padding out.
    SwapChunkToBgr(plan, span, chunk.data(), rowBytes, image.data(), RecordProgress);
    EXPECT_EQ(chunk, delivered);  // the host's buffer is not touched
  } while (NextChunk(plan, span, &span));

  // The image is tightly packed at width x 3 bytes per row, in top-down order, whatever order the
  // chunks arrived in.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &image[(std::size_t(y) * width + x) * 3];
      EXPECT_EQ(p[0], sample(x, y, 2)) << x << "," << y;  // blue
      EXPECT_EQ(p[1], sample(x, y, 1)) << x << "," << y;
      EXPECT_EQ(p[2], sample(x, y, 0)) << x << "," << y;  // red
    }
  for (std::size_t i = std::size_t(width) * height * 3; i < image.size(); ++i) EXPECT_EQ(image[i], 0xA5) << i;
  // Progress counts the rows from the bottom: 1 to 10 in order, out of 10.
  ASSERT_EQ(g_progress.size(), 10u);
  // Ten calls across three chunks, numbered 1 to 10, show that the count carries on from chunk to
  // chunk instead of restarting with each one.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(g_progress[i], std::make_pair(i + 1, 10));
}

// ---------------------------------------------------------------------------------------
// Quality

TEST(ExportQuality, QualityBySourceAndHowItIsRecorded) {
  struct Case {
    HostFourCC mode;
    std::int32_t scale;
    std::int32_t quality;
  };
  // Without the dialog, pro mode gives 100 whatever its scale, and web mode gives 100 minus the
  // scale: 30 gives 70, 0 gives 100 and 99 gives 1.
  const Case withoutDialog[] = {
      {kModePro, 1, 100}, {kModePro, 40, 100}, {kModeWeb, 10, 90}, {kModeWeb, 30, 70}, {kModeWeb, 0, 100},
      {kModeWeb, 99, 1},
  };
  for (const Case& c : withoutDialog) {
    ExportParameters block = FreshParameters();
    block.graphicsMode = c.mode;
    block.webScale = c.scale;
    EXPECT_EQ(QualityWithoutDialog(block), c.quality) << c.scale;
  }
  // Only 100 is recorded as pro: the dialog's pro quality 96 replays as web scale 4.
  const Case recorded[] = {{kModePro, 1, 100}, {kModeWeb, 4, 96}, {kModeWeb, 30, 70}, {kModeWeb, 99, 1}};
  // RecordModeAndScale stores quality 100 as pro with scale 1 and any other quality q as web with
  // scale 100 - q. So 70 becomes web 30, and QualityWithoutDialog turns that back into 70.
  for (const Case& c : recorded) {
    ExportParameters block = FreshParameters();
    RecordModeAndScale(block, c.quality);
    EXPECT_EQ(block.graphicsMode, c.mode) << c.quality;
    EXPECT_EQ(block.webScale, c.scale) << c.quality;
    EXPECT_EQ(QualityWithoutDialog(block), c.quality);  // and it replays as it was made
  }
}

// The first call clears firstRun, sets pro mode with scale 1 and zeroes the spare fields. With
// firstRun now 0, a second call leaves mode and scale as they are.
TEST(ExportQuality, FirstRunDefaultsApplyOnce) {
  ExportParameters block = FreshParameters();
  // Nonzero spare values show that the defaults clear the spare fields too.
  block.spare = 7;
  block.spareWords[2] = 9;
  ApplyFirstRunDefaults(block);
  EXPECT_EQ(block.firstRun, 0);
  EXPECT_EQ(block.graphicsMode, kModePro);
  EXPECT_EQ(block.webScale, 1);
  EXPECT_EQ(block.spare, 0);
  EXPECT_EQ(block.spareWords[2], 0);
  // Changed between the calls, so a second call that reset them again would be caught.
  block.graphicsMode = kModeWeb;
  block.webScale = 30;
  ApplyFirstRunDefaults(block);  // a replayed block keeps what it read
  EXPECT_EQ(block.graphicsMode, kModeWeb);
  EXPECT_EQ(block.webScale, 30);
}

// ---------------------------------------------------------------------------------------
// The user interface, answered from a script

struct ScriptedUi : ExportUi {
  // One message box as shown. Boxes are kept in order so tests can compare their texts, captions
  // and kinds.
  struct Box {
    std::string text, caption;
    BoxKind kind;
  };
  std::vector<Box> boxes;
  // Reply given to yes/no boxes; every other kind of box is answered OK.
  BoxAnswer answer = BoxAnswer::kYes;
  std::vector<std::string> dialogStarts;  // the path each save dialog started at
  const char* dialogChoice = nullptr;     // null: the user cancels

  // Records the box, then answers it; the owner handle is ignored.
  BoxAnswer ShowBox(std::intptr_t, const char* text, const char* caption, BoxKind kind) override {
    boxes.push_back(Box{text, caption, kind});
    return kind == BoxKind::kYesNo ? answer : BoxAnswer::kOk;
  }
  // Records the path the dialog opened at. It then either cancels, returning false and leaving the
  // path as it was, or writes the scripted choice, which snprintf bounds to the capacity.
  bool RunFileDialog(char* path, std::size_t capacity, ExportParameters&) override {
    dialogStarts.emplace_back(path);
    if (dialogChoice == nullptr) return false;
    std::snprintf(path, capacity, "%s", dialogChoice);
    return true;
  }
  // About does nothing, and help always reports success, so no test depends on either.
  void ShowAbout(std::intptr_t) override {}
  bool OpenHelp(std::intptr_t, const wchar_t*) override { return true; }
  // Texts alone, in order, for comparing with the expected lists.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Box& b : boxes) texts.push_back(b.text);
    return texts;
  }
};

// Folders that exist in these tests.
bool KnownFolder(const char* folder) {
  // Existence check handed to the code under test: a folder exists only if it equals one of these
  // strings exactly. strcmp is case-sensitive, so "c:\\out" and "C:\\out" each need an entry.
  for (const char* known : {"c:\\out", "C:\\out", "c:\\", "D:\\", "c:\\out\\", "C:\\a\\b c\\d"})
    if (std::strcmp(folder, known) == 0) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// Output path

TEST(OutputPath, RecordedFoldersAreCheckedBeforeAReplayWritesIntoThem) {
  const std::string longFolder = "c:\\" + std::string(252, 'a');  // 255 characters
  // Expected classes under KnownFolder. UNC paths with a server and a share are network folders.
  // Refused cases include relative and drive-relative paths, dot components, doubled separators, a
  // trailing dot or space, a colon after the drive, wildcards and control characters, device or
  // long-path prefixes, and a UNC path without a share.
  const std::pair<std::string, FolderUse> cases[] = {
      {"c:\\out", FolderUse::kUsable},
      {"C:\\a\\b c\\d", FolderUse::kUsable},
      {"c:\\out\\", FolderUse::kUsable},
      {"c:\\", FolderUse::kUsable},
      {"D:", FolderUse::kUsable},  // the root: files go to "D:\name"
      {"", FolderUse::kEmpty},
      {"\\\\server\\share", FolderUse::kNetwork},
      {"\\\\server\\share\\folder", FolderUse::kNetwork},
      {"//server/share", FolderUse::kNetwork},
      // Refused: not an existing absolute drive folder, or a name that means another one.
      {"c:\\missing", FolderUse::kRefused},
      {"c:out", FolderUse::kRefused},
      {"out", FolderUse::kRefused},
      {"\\out", FolderUse::kRefused},
      {"1:\\out", FolderUse::kRefused},
      {"c:\\out\\..", FolderUse::kRefused},
      {"c:\\out\\..\\out", FolderUse::kRefused},
      {"c:\\.\\out", FolderUse::kRefused},
      {"c:/out/../out", FolderUse::kRefused},
      {"c:\\\\out", FolderUse::kRefused},
      {"c:\\out.", FolderUse::kRefused},
      {"c:\\out ", FolderUse::kRefused},
      {"c:\\out:stream", FolderUse::kRefused},
      {"c:\\o*t", FolderUse::kRefused},
      {"c:\\o\tt", FolderUse::kRefused},
      {"\\\\?\\c:\\out", FolderUse::kRefused},
      {"\\\\.\\c:\\out", FolderUse::kRefused},
      {"\\\\.\\pipe\\x", FolderUse::kRefused},
      {"\\\\?\\UNC\\server\\share", FolderUse::kRefused},
      {"\\\\server", FolderUse::kRefused},
      {"\\\\server\\", FolderUse::kRefused},
      {"\\\\server\\..\\x", FolderUse::kRefused},
      {longFolder + "a", FolderUse::kRefused},  // 256 characters
  };
  // The structured binding gives each folder and its expected class; the folder is printed when
  // the check fails.
  for (const auto& [folder, use] : cases) EXPECT_EQ(CheckRecordedFolder(folder, KnownFolder), use) << folder;
  // 255 characters are taken when the folder exists.
  EXPECT_EQ(CheckRecordedFolder(longFolder, [](const char*) { return true; }), FolderUse::kUsable);
  // The existence check sees the root of a bare drive.
  EXPECT_EQ(CheckRecordedFolder("c:", [](const char* f) { return std::strcmp(f, "c:\\") == 0; }), FolderUse::kUsable);
}

// The name is everything after the last backslash, slash or colon: "c:\\stream:x" gives "x", and a
// trailing separator gives an empty name.
TEST(OutputPath, NamesComeFromAfterTheLastSeparator) {
  const std::pair<std::string, std::string> named[] = {
      {"c:\\pics\\photo.psd", "photo.psd"}, {"c:/pics/photo.psd", "photo.psd"}, {"c:photo", "photo"},
      {"\\\\server\\share\\a.b", "a.b"},     {"c:\\pics\\", ""},                  {"c:\\pics\\..", ".."},
      {"c:\\x\\a/..", ".."},                 {"c:\\stream:x", "x"},
  };
  for (const auto& [document, name] : named) {
    std::string_view found;
    ASSERT_TRUE(DocumentFileName(document, &found)) << document;
    EXPECT_EQ(found, name) << document;
  }
  std::string_view none;
  // With no separator at all there is no name to find, which is how a document that was never
  // saved shows up.
  EXPECT_FALSE(DocumentFileName("Untitled-1", &none));
  // Empty, "." and ".." are refused because joined to a folder they would name the folder itself
  // or its parent. Other dotted names, such as "..." or ".x", are ordinary names.
  for (const char* refused : {"", ".", ".."}) EXPECT_FALSE(FileNameUsable(refused)) << refused;
  for (const char* usable : {"...", ".x", "a.", "photo.psd"}) EXPECT_TRUE(FileNameUsable(usable)) << usable;

  // From the first "u" or "U", the rest must start with "untitled" in any case; the result is
  // "Untitled" followed by what came after. "Sunset untitled" is refused because its first "u" is
  // in "Sunset", and "unset untitled" does not start with "untitled".
  const std::pair<std::string, std::string> untitled[] = {
      {"Untitled-1", "Untitled-1"}, {"untitled", "Untitled"}, {"UNTITLED-3", "Untitled-3"},
      {"My Untitled 2", "Untitled 2"},  // from the first "u", whatever stands before it
  };
  for (const auto& [document, name] : untitled) {
    // 256 bytes leaves room for any of these names and its NUL.
    char out[256];
    ASSERT_TRUE(UntitledName(document, out, sizeof out)) << document;
    EXPECT_EQ(std::string(out), name);
  }
  for (const char* other : {"Mountain", "Photo", "", "untitle", "Sunset untitled"}) {
    char out[256];
    EXPECT_FALSE(UntitledName(other, out, sizeof out)) << other;
  }
}

// Only a dot in the last name part counts as an extension. "pics.v2\\photo" gets ".fif" appended,
// "a.b.c" keeps "a.b", and a trailing dot is replaced.
TEST(OutputPath, TheExtensionBecomesFifAndFoldersSplitAsTheDialogAndFinishNeedThem) {
  const std::pair<std::string, std::string> extensions[] = {
      {"c:\\out\\photo.psd", "c:\\out\\photo.fif"}, {"c:\\out\\photo", "c:\\out\\photo.fif"},
      {"c:\\pics.v2\\photo", "c:\\pics.v2\\photo.fif"}, {"c:\\out\\a.b.c", "c:\\out\\a.b.fif"},
      {"c:\\out\\photo.", "c:\\out\\photo.fif"}, {"Untitled-1", "Untitled-1.fif"}, {"", ".fif"},
      {"c:photo.jpg", "c:photo.fif"},
  };
  for (const auto& [in, out] : extensions) {
    char path[kOutputPathCapacity];
    std::snprintf(path, sizeof path, "%s", in.c_str());
    ASSERT_TRUE(SetFifExtension(path, sizeof path)) << in;
    EXPECT_EQ(std::string(path), out);
  }
  // "c:\\x\\abcde" is 10 characters plus a NUL in 12 bytes. Adding ".fif" needs 15 bytes, so the
  // call must refuse and leave the buffer unchanged.
  char tight[12] = "c:\\x\\abcde";  // no room for ".fif": left as it was
  EXPECT_FALSE(SetFifExtension(tight, sizeof tight));
  EXPECT_EQ(std::string(tight), "c:\\x\\abcde");

  // JoinPath adds a backslash unless the folder already ends with one, and also adds one after a
  // bare drive such as "D:".
  char joined[16];
  ASSERT_TRUE(JoinPath("c:\\", "a.fif", joined, sizeof joined));
  EXPECT_EQ(std::string(joined), "c:\\a.fif");
  ASSERT_TRUE(JoinPath("D:", "a", joined, sizeof joined));
  EXPECT_EQ(std::string(joined), "D:\\a");
  // "c:\\out" + "\\" + "abcdefgh" is 6 + 1 + 8 = 15 characters plus the NUL, exactly 16 bytes. One
  // more letter does not fit, so that join must be refused.
  ASSERT_TRUE(JoinPath("c:\\out", "abcdefgh", joined, sizeof joined));  // 16 bytes with the NUL
  EXPECT_FALSE(JoinPath("c:\\out", "abcdefghi", joined, sizeof joined));

  // FolderOf copies everything before the last separator. 3 + 252 = 255 characters fits
  // kFolderCapacity; with 253 letters the folder is 256 characters and is reported as too long.
  char folder[kFolderCapacity];
  EXPECT_EQ(FolderOf("c:\\out\\photo.fif", folder), FolderOfPath::kFound);
  EXPECT_EQ(std::string(folder), "c:\\out");
  EXPECT_EQ(FolderOf("photo.fif", folder), FolderOfPath::kNoSeparator);
  EXPECT_EQ(FolderOf("c:\\" + std::string(252, 'a') + "\\x.fif", folder), FolderOfPath::kFound);
  EXPECT_EQ(std::strlen(folder), 255u);
  EXPECT_EQ(FolderOf("c:\\" + std::string(253, 'a') + "\\x.fif", folder), FolderOfPath::kTooLong);

  // A root keeps its backslash ("c:\\"), a drive-relative path keeps just "c:", and a bare name
  // gives an empty folder, so the dialog receives a folder it can open.
  const std::tuple<std::string, std::string, std::string> splits[] = {
      {"c:\\pics\\photo.fif", "c:\\pics", "photo.fif"}, {"c:\\photo.fif", "c:\\", "photo.fif"},
      {"photo.fif", "", "photo.fif"},                    {"c:photo.fif", "c:", "photo.fif"},
      {"\\\\srv\\share\\x.fif", "\\\\srv\\share", "x.fif"},
  };
  for (const auto& [path, expectFolder, expectFile] : splits) {
    std::string_view f, n;
    SplitForDialog(path, &f, &n);
    EXPECT_EQ(f, expectFolder) << path;
    EXPECT_EQ(n, expectFile) << path;
  }
}

// Builds a name the way the host passes document names: one length byte, then the characters, then
// a spare zero byte. Names must stay under 256 characters to fit the length byte.
std::vector<std::uint8_t> Pascal(const std::string& s) {
  std::vector<std::uint8_t> p(s.size() + 2, 0);
  p[0] = std::uint8_t(s.size());
  std::memcpy(p.data() + 1, s.data(), s.size());
  return p;
}

// Result 0 means a path was built and 1 means it was not. Each case also checks the boxes shown,
// where the dialog opened, and whether showDialog is left on for the exports after it.
TEST(ChooseOutputFile, BuildsThePathOrSaysWhyNot) {
  struct Case {
    const char* folder;
    const char* document;
    bool showDialog;
    BoxAnswer answer;
    // Expected:
    std::int16_t result;
    const char* path;          // the output path on success
    const char* dialogStart;   // where the dialog started (null: no dialog)
    std::vector<std::string> boxes;
    bool showDialogAfter;
  };
  const std::string question = "Are you sure you want to use Untitled-1 as your filename?";
  // Forward slashes split names like backslashes do, and a colon splits too, so
  // "c:stream:name.psd" gives "name". Answering No to the untitled question turns the dialog on
  // and opens it at the would-be path; a network folder or an empty one also opens the dialog,
  // which ScriptedUi cancels here.
  const Case cases[] = {
      // Without the dialog: folder, separator, base name, ".fif".
      {"c:\\out", "c:\\pics\\photo.psd", false, BoxAnswer::kYes, 0, "c:\\out\\photo.fif", nullptr, {}, false},
      {"c:\\out", "c:\\pics\\photo", false, BoxAnswer::kYes, 0, "c:\\out\\photo.fif", nullptr, {}, false},
      {"c:\\out", "c:\\pics.v2\\photo", false, BoxAnswer::kYes, 0, "c:\\out\\photo.fif", nullptr, {}, false},
      {"c:\\", "c:\\pics\\photo.psd", false, BoxAnswer::kYes, 0, "c:\\photo.fif", nullptr, {}, false},
      {"c:\\out", "d:/pics/photo.psd", false, BoxAnswer::kYes, 0, "c:\\out\\photo.fif", nullptr, {}, false},
      {"c:\\out", "c:stream:name.psd", false, BoxAnswer::kYes, 0, "c:\\out\\name.fif", nullptr, {}, false},
      // A document never saved: only an "untitled" name, after asking.
      {"c:\\out", "Untitled-1", false, BoxAnswer::kYes, 0, "c:\\out\\Untitled-1.fif", nullptr, {question}, false},
      {"c:\\out", "Untitled-1", false, BoxAnswer::kNo, 1, nullptr, "c:\\out\\Untitled-1.fif", {question}, true},
      {"c:\\out", "Mountain", false, BoxAnswer::kYes, 1, nullptr, nullptr, {kSavingDelimiterText}, false},
      {"c:\\out", "Photo", false, BoxAnswer::kYes, 1, nullptr, nullptr, {kSavingDelimiterText}, false},
      // Names that would leave the folder.
      {"c:\\out", "c:\\pics\\..", false, BoxAnswer::kYes, 1, nullptr, nullptr, {kNameRefusedText}, false},
      {"c:\\out", "c:\\pics\\.", false, BoxAnswer::kYes, 1, nullptr, nullptr, {kNameRefusedText}, false},
      {"c:\\out", "c:\\pics\\", false, BoxAnswer::kYes, 1, nullptr, nullptr, {kNameRefusedText}, false},
      {"c:\\out", "c:\\pics\\x/..", false, BoxAnswer::kYes, 1, nullptr, nullptr, {kNameRefusedText}, false},
      // Folders a replay must not write into.
      {"c:\\out\\..\\win", "c:\\p\\a.psd", false, BoxAnswer::kYes, 1, nullptr, nullptr, {kFolderRefusedText}, false},
      {"\\\\?\\c:\\out", "c:\\p\\a.psd", false, BoxAnswer::kYes, 1, nullptr, nullptr, {kFolderRefusedText}, false},
      {"c:\\missing", "c:\\p\\a.psd", false, BoxAnswer::kYes, 1, nullptr, nullptr, {kFolderRefusedText}, false},
      // A network folder: the dialog opens there for the user to confirm (here: cancel).
      {"\\\\server\\share", "c:\\p\\a.psd", false, BoxAnswer::kYes, 1, nullptr, "\\\\server\\share\\a.fif", {}, true},
      // Nothing recorded: never the drive's root; the dialog starts at the document.
      {"", "c:\\pics\\photo.psd", false, BoxAnswer::kYes, 1, nullptr, "c:\\pics\\photo.fif", {}, true},
      // With the dialog: it starts at the document's own path.
      {"c:\\out", "c:\\pics\\photo.psd", true, BoxAnswer::kYes, 1, nullptr, "c:\\pics\\photo.fif", {}, true},
      {"c:\\out", "Untitled-1", true, BoxAnswer::kYes, 1, nullptr, "Untitled-1.fif", {}, true},
  };
  for (const Case& c : cases) {
    ExportParameters block = FreshParameters();
    // The folder field is fixed-size; snprintf bounds the copy and terminates it.
    std::snprintf(block.folder, sizeof block.folder, "%s", c.folder);
    block.showDialog = c.showDialog ? 1 : 0;
    ScriptedUi ui;
    ui.answer = c.answer;
    char path[kOutputPathCapacity];
    // The document name goes in length-prefixed, as the host would pass it.
    const auto name = Pascal(c.document);
    const std::string label = std::string(c.folder) + " | " + c.document;
    EXPECT_EQ(ChooseOutputFile(block, name.data(), path, sizeof path, ui, KnownFolder), c.result) << label;
    if (c.path != nullptr) {
      EXPECT_EQ(std::string(path), c.path) << label;
    }
    // A null dialogStart means the dialog must not have opened at all.
    EXPECT_EQ(ui.dialogStarts, c.dialogStart ? std::vector<std::string>{c.dialogStart} : std::vector<std::string>{})
        << label;
    EXPECT_EQ(ui.Texts(), c.boxes) << label;
    // After a No answer, or a network or empty folder, the call leaves the dialog switched on.
    EXPECT_EQ(block.showDialog != 0, c.showDialogAfter) << label;
  }
}

// A dialog answer is taken only when it is absolute: a drive with a backslash or slash, or a UNC
// path. Relative, drive-relative, rooted-without-drive and empty answers get result 1 and one box.
TEST(ChooseOutputFile, ADialogAnswerThatLeavesItsFolderToTheCurrentOneIsRefused) {
  struct Case {
    const char* choice;
    std::int16_t result;
  };
  const Case cases[] = {
      {"c:\\elsewhere\\chosen.fif", 0}, {"C:/elsewhere/chosen.fif", 0}, {"\\\\server\\share\\chosen.fif", 0},
      // Each of these would be completed with whatever folder the process stands in.
      {"chosen.fif", 1}, {"sub\\chosen.fif", 1}, {"c:chosen.fif", 1}, {"\\chosen.fif", 1}, {"", 1},
  };
  for (const Case& c : cases) {
    ExportParameters block = FreshParameters();
    block.showDialog = 1;
    ScriptedUi ui;
    ui.dialogChoice = c.choice;
    char path[kOutputPathCapacity];
    const auto name = Pascal("c:\\pics\\photo.psd");
    EXPECT_EQ(ChooseOutputFile(block, name.data(), path, sizeof path, ui, KnownFolder), c.result) << c.choice;
    if (c.result == 0) {
      // An accepted choice comes back unchanged; its extension is not rewritten.
      EXPECT_EQ(std::string(path), c.choice);
      EXPECT_TRUE(ui.boxes.empty()) << c.choice;
    } else {
      ASSERT_EQ(ui.boxes.size(), 1u) << c.choice;
      EXPECT_STREQ(ui.boxes[0].text.c_str(), kNoFolderText);
      EXPECT_STREQ(ui.boxes[0].caption.c_str(), kPathCaption);
    }
  }
}

// A No to the untitled question hands the export to the dialog, whose choice then becomes the path
// with result 0. Only the yes/no box is shown, and "untitled-7" appears in it capitalised.
TEST(ChooseOutputFile, TheBoxesHaveTheirCaptionsAndTheDialogsChoiceIsTaken) {
  ExportParameters block = FreshParameters();
  std::snprintf(block.folder, sizeof block.folder, "c:\\out");
  block.showDialog = 0;
  ScriptedUi ui;
  ui.answer = BoxAnswer::kNo;
  ui.dialogChoice = "c:\\elsewhere\\chosen.fif";
  char path[kOutputPathCapacity];
  const auto name = Pascal("untitled-7");
  EXPECT_EQ(ChooseOutputFile(block, name.data(), path, sizeof path, ui, KnownFolder), 0);
  EXPECT_EQ(std::string(path), "c:\\elsewhere\\chosen.fif");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Are you sure you want to use Untitled-7 as your filename?");
  EXPECT_EQ(ui.boxes[0].caption, "Orvanta");
  EXPECT_EQ(ui.boxes[0].kind, BoxKind::kYesNo);

  // A fresh ScriptedUi, so the boxes counted next come only from the next call.
  ui = ScriptedUi{};
  block.showDialog = 0;  // the No above handed this export to the dialog
  const auto mountain = Pascal("Mountain");
  EXPECT_EQ(ChooseOutputFile(block, mountain.data(), path, sizeof path, ui, KnownFolder), 1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "Orvanta Error Manager");
  EXPECT_EQ(ui.boxes[0].kind, BoxKind::kOk);
  // A name with a NUL inside is used up to the NUL.
  ui = ScriptedUi{};
  block.showDialog = 0;
  // The ten characters put the NUL after "ab". The length byte says 10, but the name stops at the
  // NUL, giving "c:\\out\\ab.fif".
  std::vector<std::uint8_t> withNul = Pascal(std::string("c:\\p\\ab\0cd", 10));
  EXPECT_EQ(ChooseOutputFile(block, withNul.data(), path, sizeof path, ui, KnownFolder), 0);
  EXPECT_EQ(std::string(path), "c:\\out\\ab.fif");
}

// ---------------------------------------------------------------------------------------
// Scripting parameters

TEST(ExportScriptParams, AWebExportIsRecordedAndReplaysAsIt) {
  // FakeDescriptorHost supplies the parameter block with its read and write procedures and the
  // handle procedures, and counts disposals, live handles and misuses.
  ov::testing::FakeDescriptorHost host;
  ScriptedUi ui;
  ExportParameters made = FreshParameters();
  std::snprintf(made.folder, sizeof made.folder, "C:\\exports\\web");
  // Quality 70 is recorded as web mode with scale 30.
  RecordModeAndScale(made, 70);
  made.spare = 5;
  // A descriptor of an earlier export is replaced, and disposed of once.
  host.SetDescriptor({DescriptorItem::Integer(HostCode("old "), 1)});
  // Writing clears spare and recordInfo, disposes of the earlier descriptor once, and stores
  // folder, mode and scale in that order.
  WriteParams(made, host.Params(), host.Handles());
  EXPECT_EQ(made.spare, 0);
  EXPECT_EQ(host.Params()->recordInfo, 0);
  EXPECT_EQ(host.disposals, 1);
  std::vector<DescriptorItem> stored;
  ASSERT_TRUE(host.Stored(&stored));
  ASSERT_EQ(stored.size(), 3u);
  std::string folder;
  HostFourCC type = 0, mode = 0;
  std::int32_t scale = 0;
  EXPECT_EQ(stored[0].key, kKeyFolder);
  EXPECT_TRUE(stored[0].GetString(&folder));
  EXPECT_EQ(folder, "C:\\exports\\web");
  EXPECT_EQ(stored[1].key, kKeyGraphicsMode);
  EXPECT_TRUE(stored[1].GetEnumerated(&type, &mode));
  EXPECT_EQ(type, kModeEnumeration);
  EXPECT_EQ(mode, kModeWeb);
  EXPECT_EQ(stored[2].key, kKeyWebScale);
  EXPECT_TRUE(stored[2].GetInteger(&scale));
  EXPECT_EQ(scale, 30);

  // Replayed into a new block, without the dialog: quality 70 into that folder.
  ExportParameters replay = FreshParameters();
  // A replayed block starts from the first-run defaults, just as a fresh export does.
  ApplyFirstRunDefaults(replay);
  // With playInfo left at its default, the replay reads the values and turns the dialog off.
  EXPECT_EQ(ReadParams(replay, host.Params(), host.Handles(), ui), 0);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(replay.showDialog, 0);
  EXPECT_EQ(std::string(replay.folder), "C:\\exports\\web");
  EXPECT_EQ(QualityWithoutDialog(replay), 70);
  // The replayed descriptor is disposed of and cleared.
  EXPECT_EQ(host.Params()->descriptor, nullptr);
  EXPECT_EQ(host.LiveHandles(), 0u);
  EXPECT_EQ(host.misuses, 0);
}

TEST(ExportScriptParams, ProModeRecordsNoScaleAndLongFoldersComeBackWhole) {
  // 60 characters is an ordinary folder; 255 is the longest that the folder checks accept.
  for (std::size_t length : {std::size_t(60), std::size_t(255)}) {
    ov::testing::FakeDescriptorHost host;
    ScriptedUi ui;
    ExportParameters made = FreshParameters();
    const std::string folder = "C:\\" + std::string(length - 3, 'f');
    std::memcpy(made.folder, folder.data(), folder.size());
    RecordModeAndScale(made, 100);
    WriteParams(made, host.Params(), host.Handles());
    std::vector<DescriptorItem> stored;
    ASSERT_TRUE(host.Stored(&stored));
    ASSERT_EQ(stored.size(), 2u);  // no 'ovPA' for pro graphics
    ExportParameters replay = FreshParameters();
    ApplyFirstRunDefaults(replay);
    replay.webScale = 30;  // a pro replay ignores it
    // Asking the host for display makes ReadParams take the values and then turn the dialog on.
    host.Params()->playInfo = kHostPlayDisplay;
    EXPECT_EQ(ReadParams(replay, host.Params(), host.Handles(), ui), 0);
    EXPECT_EQ(std::string(replay.folder), folder);
    EXPECT_EQ(replay.showDialog, 1);  // the values are read, then the dialog is shown
    EXPECT_EQ(QualityWithoutDialog(replay), 100);
  }
}

// Each unknown key gets one box with the caption "Error", and the known keys around it are still
// read. Web scale 20 replays as quality 80.
TEST(ExportScriptParams, UnknownKeysGetABoxEachAndReadingGoesOn) {
  ov::testing::FakeDescriptorHost host;
  ScriptedUi ui;
  host.SetDescriptor({DescriptorItem::Integer(HostCode("zzzz"), 1), DescriptorItem::String(kKeyFolder, "C:\\x"),
                      DescriptorItem::Boolean(HostCode("yyyy"), true),
                      DescriptorItem::Enumerated(kKeyGraphicsMode, kModeEnumeration, kModeWeb),
                      DescriptorItem::Integer(kKeyWebScale, 20)});
  ExportParameters block = FreshParameters();
  EXPECT_EQ(ReadParams(block, host.Params(), host.Handles(), ui), 0);
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{kUnexpectedKeyText, kUnexpectedKeyText}));
  EXPECT_EQ(ui.boxes[0].caption, "Error");
  EXPECT_EQ(std::string(block.folder), "C:\\x");
  EXPECT_EQ(QualityWithoutDialog(block), 80);
}

// A descriptor is taken whole or not at all. One bad value between good ones returns 1 with a
// single kInvalidValueText box and leaves the block as it was. Bad values are a scale outside
// 0..99, an unknown mode, or a key of the wrong type.
TEST(ExportScriptParams, ValuesAReplayCannotUseAreRefusedWholeWithABoxEach) {
  const std::vector<DescriptorItem> bad[] = {
      {DescriptorItem::Integer(kKeyWebScale, 100)},
      {DescriptorItem::Integer(kKeyWebScale, -1)},
      {DescriptorItem::Enumerated(kKeyGraphicsMode, kModeEnumeration, HostCode("ovPx"))},
      {DescriptorItem::String(kKeyWebScale, "30")},       // of the wrong type
      {DescriptorItem::Integer(kKeyFolder, 5)},
      {DescriptorItem::Integer(kKeyGraphicsMode, 5)},
  };
  for (const auto& items : bad) {
    ov::testing::FakeDescriptorHost host;
    ScriptedUi ui;
    // The good values on either side show that nothing read before or after the bad item is kept.
    std::vector<DescriptorItem> descriptor = {DescriptorItem::String(kKeyFolder, "C:\\new")};
    descriptor.insert(descriptor.end(), items.begin(), items.end());
    descriptor.push_back(DescriptorItem::Integer(kKeyWebScale, 40));
    host.SetDescriptor(descriptor);
    ExportParameters block = FreshParameters();
    ApplyFirstRunDefaults(block);
    std::snprintf(block.folder, sizeof block.folder, "C:\\old");
    // Snapshot against which the unchanged mode and scale are checked.
    const ExportParameters before = block;
    EXPECT_EQ(ReadParams(block, host.Params(), host.Handles(), ui), 1) << ov::host::FourCCText(items[0].key);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{kInvalidValueText});
    EXPECT_EQ(std::string(block.folder), "C:\\old");  // nothing taken
    EXPECT_EQ(block.graphicsMode, before.graphicsMode);
    EXPECT_EQ(block.webScale, before.webScale);
    EXPECT_EQ(host.LiveHandles(), 0u);  // the reader closed and the descriptor disposed of all the same
  }
  // The edges of the accepted range.
  for (std::int32_t scale : {0, 99}) {
    ov::testing::FakeDescriptorHost host;
    ScriptedUi ui;
    host.SetDescriptor({DescriptorItem::Enumerated(kKeyGraphicsMode, kModeEnumeration, kModeWeb),
                        DescriptorItem::Integer(kKeyWebScale, scale)});
    ExportParameters block = FreshParameters();
    EXPECT_EQ(ReadParams(block, host.Params(), host.Handles(), ui), 0);
    // The edges of the accepted range: scale 0 gives quality 100, and 99 gives 1.
    EXPECT_EQ(QualityWithoutDialog(block), 100 - scale);
  }
}

// With one read routine missing, ReadParams reads nothing and keeps the old folder. It still
// returns 0 and still follows playInfo for showDialog.
TEST(ExportScriptParams, WithoutProceduresOrAReaderNothingIsReadOrWritten) {
  ov::testing::FakeDescriptorHost host;
  ScriptedUi ui;
  host.SetDescriptor({DescriptorItem::String(kKeyFolder, "C:\\new")});
  ExportParameters block = FreshParameters();
  std::snprintf(block.folder, sizeof block.folder, "C:\\old");
  // Incomplete procedures: one read routine missing.
  host.Params()->readProcs->getPinnedFloat = nullptr;
  host.Params()->playInfo = kHostPlayDisplay;
  EXPECT_EQ(ReadParams(block, host.Params(), host.Handles(), ui), 0);
  EXPECT_EQ(std::string(block.folder), "C:\\old");
  EXPECT_EQ(block.showDialog, 1);
  WriteParams(block, host.Params(), host.Handles());
  // The one live handle is the descriptor set above: with incomplete procedures, WriteParams
  // neither disposes of it nor replaces it.
  EXPECT_EQ(host.LiveHandles(), 1u);  // the host's descriptor is left alone
  // With no parameter block at all, the call still returns 0 and turns the dialog off.
  EXPECT_EQ(ReadParams(block, nullptr, host.Handles(), ui), 0);
  EXPECT_EQ(block.showDialog, 0);
  // Complete procedures, but the host gives no reader or writer.
  ov::testing::FakeDescriptorHost refusing;
  // Makes the fake host decline to open a reader or a writer, although the procedures are
  // complete.
  refusing.refuseOpen = true;
  refusing.SetDescriptor({DescriptorItem::String(kKeyFolder, "C:\\new")});
  EXPECT_EQ(ReadParams(block, refusing.Params(), refusing.Handles(), ui), 0);
  WriteParams(block, refusing.Params(), refusing.Handles());
  EXPECT_EQ(std::string(block.folder), "C:\\old");
  EXPECT_EQ(refusing.disposals, 0);
  EXPECT_TRUE(ui.boxes.empty());
}

// ---------------------------------------------------------------------------------------
// Reporter and progress bar

TEST(ErrorReport, TextsAreComposedAndBounded) {
  // The text is "Function <name>", a blank line, then "Error: <message>", cut to 255 characters to
  // fit kReportTextCapacity.
  char text[kReportTextCapacity];
  ReportText("CompressMe", "Could not open compressor.", text);
  EXPECT_EQ(std::string(text), "Function CompressMe\n\nError: Could not open compressor.");
  char version[kReportTextCapacity];
  // VersionMessage's own text starts with "Error:", so the composed report shows the word twice.
  VersionMessage(5, 9, version);
  ReportText("CompressMe", version, text);
  EXPECT_EQ(std::string(text),
            "Function CompressMe\n\nError: Error: Version 5.9 incorrect.  Requires fxenc32.dll version 6.0 or "
            "higher.");
  // 400 characters are cut to 255.
  const std::string longMessage(400, 'x');
  ReportText("CompressMe", longMessage.c_str(), text);
  EXPECT_EQ(std::strlen(text), 255u);

  ScriptedUi ui;
  // Code 0 shows no box and returns 0. A nonzero code shows one error-kind box and returns the
  // same code.
  EXPECT_EQ(ReportError(ui, 0, "nothing", "CompressMe"), 0);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReportError(ui, -20, "Could not compress image.", "CompressMe"), -20);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "Brennic Group Error Handler");
  EXPECT_EQ(ui.boxes[0].kind, BoxKind::kError);
}

// Left 95, top 43 and bottom 53 are fixed; right is 94 plus the truncated share of 190. The 1e-9
// lifts a product that lands just under a whole number in floating point.
TEST(ProgressBar, FillsToTheTruncatedShareOf190Pixels) {
  // right = 94 + trunc(p / 100 x 190), computed here in floating point.
  for (int p = 0; p <= 100; ++p) {
    const BarRect r = ProgressBarFill(p);
    EXPECT_EQ(r.right, 94 + int(p / 100.0 * 190.0 + 1e-9)) << p;
    EXPECT_EQ(r.left, 95);
    EXPECT_EQ(r.top, 43);
    EXPECT_EQ(r.bottom, 53);
  }
  // p = 1 gives 1.9, truncated to 1, so right is 95, equal to left: an empty fill. p = 57 gives
  // 108.3, so 202; p = 100 gives 190, so 284. Larger values are held at 284, and negative ones
  // give 94.
  EXPECT_EQ(ProgressBarFill(1).right, 95);  // nothing to fill yet
  EXPECT_EQ(ProgressBarFill(57).right, 202);
  EXPECT_EQ(ProgressBarFill(100).right, 284);
  EXPECT_EQ(ProgressBarFill(250).right, 284);  // never past the bar
  EXPECT_EQ(ProgressBarFill(-3).right, 94);
  char text[16];
  // The number, a space, then the percent sign.
  PercentText(57, text);
  EXPECT_EQ(std::string(text), "57 %");
  PercentText(100, text);
  EXPECT_EQ(std::string(text), "100 %");
}

// ---------------------------------------------------------------------------------------
// The compressor's ordinals

TEST(CompressorApi, BindsTheOrdinalsThatTheLibraryExportsUnderEachName) {
  // The export table of fxenc32 as its .def file declares it: name -> ordinal.
  std::ifstream def(std::string(OV_SOURCE_DIR) + "/compressor/Fxenc32.def");
  // The file is located through OV_SOURCE_DIR, so the test runs from any build folder.
  ASSERT_TRUE(def) << "compressor/Fxenc32.def";
  std::map<std::string, int> ordinals;
  std::string line;
  // Reads lines of the form "Name @n". Only lines whose second word is "@" followed by more
  // characters are kept, which skips headers.
  while (std::getline(def, line)) {
    std::istringstream words(line);
    std::string name, at;
    if (words >> name >> at && at.size() > 1 && at[0] == '@') ordinals[name] = std::stoi(at.substr(1));
  }
  // Pairs an export name with a check of the one CompressorApi field that name is expected to
  // fill.
  struct Slot {
    const char* name;
    bool (*bound)(const CompressorApi&);
  };
  const Slot slots[] = {
      {"OpenCompressor", [](const CompressorApi& a) { return a.openCompressor != nullptr; }},
      {"CloseCompressor", [](const CompressorApi& a) { return a.closeCompressor != nullptr; }},
      {"CompressToBuffer", [](const CompressorApi& a) { return a.compressToBuffer != nullptr; }},
      {"SetInputFormat", [](const CompressorApi& a) { return a.setInputFormat != nullptr; }},
      {"SetImageResolution", [](const CompressorApi& a) { return a.setImageResolution != nullptr; }},
      {"GetMaxFIFSize", [](const CompressorApi& a) { return a.getMaxFIFSize != nullptr; }},
      {"SetCompressCallback", [](const CompressorApi& a) { return a.setCompressCallback != nullptr; }},
      {"SetCompressionSpeed", [](const CompressorApi& a) { return a.setCompressionSpeed != nullptr; }},
      {"GetCompVersion", [](const CompressorApi& a) { return a.getCompVersion != nullptr; }},
      {"ClearImageBuffer", [](const CompressorApi& a) { return a.clearImageBuffer != nullptr; }},
      {"SetImageBuffer", [](const CompressorApi& a) { return a.setImageBuffer != nullptr; }},
  };
  int marker = 0;
  // Each name is bound into a fresh CompressorApi, so a passing check shows that this ordinal
  // filled this field and not one bound earlier.
  for (const Slot& s : slots) {
    ASSERT_EQ(ordinals.count(s.name), 1u) << s.name;
    CompressorApi api;
    // Only the marker's address is used; the checks look only for a non-null field.
    EXPECT_TRUE(BindCompressorImport(api, ordinals[s.name], &marker)) << s.name;
    EXPECT_TRUE(s.bound(api)) << s.name << " at ordinal " << ordinals[s.name];
  }
  CompressorApi all;
  // Binding every ordinal in kCompressorOrdinals into one struct must leave it complete.
  for (int ordinal : kCompressorOrdinals) EXPECT_TRUE(BindCompressorImport(all, ordinal, &marker)) << ordinal;
  EXPECT_TRUE(CompressorApiComplete(all));
  EXPECT_FALSE(BindCompressorImport(all, 2, &marker));  // ResetCompressor is not imported
}

}  // namespace
}  // namespace ov::fractal
