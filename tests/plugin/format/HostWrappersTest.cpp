// The wrappers of the host's procedures and the Windows file services: each failure is shown
// once, with its exact text, and reaches the caller as the failure's code.
#include <cstring>
#include <functional>

#include "plugin/format/failure/CException.h"
#include "plugin/format/host/PIUtil.h"
#include "plugin/format/windows/MemoryBlock.h"
#include "plugin/format/windows/WinGlue.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

// Every failure text starts with this prefix; the cause and the code in parentheses follow it.
const std::string kOpening = "Orvanta Message:\n\nFailed because ";

// The fixture keeps every file handle a test opens and closes them all in TearDown.
class HostWrappersTest : public PluginUnitTest {
 protected:
  // Both read and write sharing are granted, so one file can be opened again through other handles
  // in the same test. An example is five.bin, opened both read-only and write-only. With
  // OPEN_EXISTING the file must already exist.
  HANDLE Open(const std::wstring& path, DWORD access, DWORD disposition = OPEN_EXISTING) {
    HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    files.push_back(file);
    return file;
  }
  // The test's handles are closed before the base fixture's teardown runs.
  void TearDown() override {
    for (HANDLE f : files) CloseHandle(f);
    PluginUnitTest::TearDown();
  }
  // Builds a length-prefixed name: byte 0 holds the count of ANSI bytes and the bytes follow it.
  // For "C:\a.act", name[0] is 8 and the next 8 bytes are the characters.
  HostFileSpec Spec(const std::wstring& path) {
    HostFileSpec s{};
    char ansi[300] = {};
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
    s.name[0] = std::uint8_t(std::strlen(ansi));
    std::memcpy(s.name + 1, ansi, s.name[0]);
    return s;
  }

  ov::testing::ScratchFolder folder{"format-wrappers"};
  std::vector<HANDLE> files;
};

TEST_F(HostWrappersTest, MissingProcedureSetsFailAsMinus8500) {
  struct Case {
    const char* name;
    void (*remove)(HostFormatRecord&);
    void (*require)();
    std::int32_t line;
  };
  // In each case, line is the line recorded in the failure that the Require function throws when
  // that procedure set is missing.
  const Case cases[] = {
      {"buffers", [](HostFormatRecord& r) { r.bufferProcs = nullptr; }, RequireBufferProcs, 49},
      {"advance state", [](HostFormatRecord& r) { r.advanceState = nullptr; }, RequireAdvanceState, 56},
      {"handles", [](HostFormatRecord& r) { r.handleProcs = nullptr; }, RequireHandleProcs, 63},
  };
  for (const Case& c : cases) {
    // Clearing the robot makes Messages() hold only this case's dialog.
    robot.Clear();
    // The removal works on a copy, so the fixture's record stays whole for the check that follows.
    HostFormatRecord r = record;
    c.remove(r);
    SetCurrentRecord(kFormatReadStart, &r);
    // Failure runs the call and returns what it threw: the code, the unit and the line.
    const Thrown t = Failure(c.require);
    EXPECT_EQ(t.code, -8500) << c.name;
    EXPECT_EQ(t.unit, "PIUtil") << c.name;
    EXPECT_EQ(t.line, c.line) << c.name;
    EXPECT_EQ(Messages(), std::vector<std::string>{kOpening + "of a problem with the program. (-8500)"}) << c.name;
    // With the set present, nothing is said.
    SetCurrentRecord(kFormatReadStart, &record);
    robot.Clear();
    c.require();
    EXPECT_TRUE(robot.seen().empty()) << c.name;
  }
}

// The host's advance-state procedure fails on its first call with out-of-memory. The wrapper turns
// that into -108 and shows the RAM message.
TEST_F(HostWrappersTest, AnAdvanceStateThatRunsOutOfMemoryShowsTheMemoryMessage) {
  services.faults.failAdvanceStateAt = 1;
  services.faults.advanceStateError = kHostOutOfMemory;
  const Thrown t = Failure(AdvanceState);
  EXPECT_EQ(t.code, -108);
  EXPECT_EQ(t.line, 70);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Orvanta Message:\n\nFailed because there is not enough RAM available. (-108)"});
}

// The data fork is a Windows HANDLE carried as an integer. All 5 bytes land in one block, freeing
// it brings the own-block count back to zero, and no dialog appears.
TEST_F(HostWrappersTest, ReadsTheWholeDataForkIntoABlock) {
  folder.Write(L"five.bin", "hello");
  record.dataFork = reinterpret_cast<std::intptr_t>(Open(folder.File(L"five.bin"), GENERIC_READ));
  MemoryBlock* block = nullptr;
  void* data = nullptr;
  std::int32_t length = 0;
  ReadWholeDataFork(record.dataFork, &block, &data, &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(std::string(static_cast<const char*>(data), 5), "hello");
  FreeMemoryBlock(block);
  EXPECT_EQ(OwnBlocks(), 0);
  EXPECT_TRUE(robot.seen().empty());
}

// A zero-length file is a failure (-30501), not an empty block. Neither an own block nor a host
// buffer is left behind.
TEST_F(HostWrappersTest, AnEmptyFileFailsAsUnreadableAndLeavesNoBlock) {
  folder.Write(L"empty.bin", "");
  record.dataFork = reinterpret_cast<std::intptr_t>(Open(folder.File(L"empty.bin"), GENERIC_READ));
  MemoryBlock* block = nullptr;
  void* data = nullptr;
  std::int32_t length = 0;
  const Thrown t = Failure([&] { ReadWholeDataFork(record.dataFork, &block, &data, &length); });
  EXPECT_EQ(t.code, -30501);
  EXPECT_EQ(t.line, 132);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(OwnBlocks(), 0);
  EXPECT_EQ(services.Counters().liveBuffers, 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{kOpening + "of a problem with the program. (-30501)"});
}

// readOnly and writeOnly are two handles on the same 5-byte file. In every case the caption keeps
// its tab characters, while the message text compared has plain spaces.
TEST_F(HostWrappersTest, FileErrorsShowTheirOwnBoxOnceAndFail) {
  folder.Write(L"five.bin", "hello");
  const HANDLE readOnly = Open(folder.File(L"five.bin"), GENERIC_READ);
  const HANDLE writeOnly = Open(folder.File(L"five.bin"), GENERIC_WRITE);
  char buffer[16];
  struct Case {
    const char* name;
    std::function<void()> step;
    std::int16_t code;
    const char* caption;
    const char* text;
  };
  // The "read short of the whole" case asks for exactly 10 bytes from a file that holds 5.
  const Case cases[] = {
      {"length of no file", [] { GetFileEof(INVALID_HANDLE_VALUE); }, -30501, "Error occurred \t\t\tgetting EOF",
       "Error occurred getting EOF"},
      {"read refused",
       [&] {
         // n is both the requested count and the count returned. Asking for 5 bytes through a
         // write-only handle makes the read be refused.
         std::int32_t n = 5;
         ReadFileBytes(writeOnly, &n, buffer);
       },
       -30501, "Read Error", "Problem with file read."},
      {"read short of the whole", [&] { ReadFileExactly(readOnly, 10, buffer); }, -30501, "Read Error",
       "Problem with file read."},
      {"write refused", [&] { WriteFileBytes(readOnly, 5, "abcde"); }, -30502, "Save Error", "Problem with file write."},
  };
  for (const Case& c : cases) {
    robot.Clear();
    // Each case starts with the read handle back at the start of the file, so the short read gets
    // 5 of its 10 bytes.
    SetFilePosition(readOnly, 0, 0);
    const Thrown t = Failure(c.step);
    EXPECT_EQ(t.code, c.code) << c.name;
    EXPECT_EQ(t.unit, "WinGlue") << c.name;
    // ASSERT stops at a missing or second dialog, which also keeps the [0] index below valid.
    ASSERT_EQ(robot.seen().size(), 1u) << c.name;  // the box, and no second message
    EXPECT_EQ(robot.seen()[0].caption, c.caption) << c.name;
    EXPECT_EQ(robot.seen()[0].Message(), c.text) << c.name;
  }
  // A read that ends at the end of the file is no failure: the count says what came.
  SetFilePosition(readOnly, 0, 3);
  // The read starts at offset 3 of 5 bytes, so 2 remain. n comes back as 2 and there is no
  // failure.
  std::int32_t n = 10;
  ReadFileBytes(readOnly, &n, buffer);
  EXPECT_EQ(n, 2);
}

// The file must open even while another handle holds it for writing, and the handle it gets must
// be read-only.
TEST_F(HostWrappersTest, FilesNamedFromOutsideOpenForReadingOnly) {
  folder.Write(L"palette.act", std::string(768, '\x10'));
  const HostFileSpec spec = Spec(folder.File(L"palette.act"));
  // Another program has the file open for writing: it still opens.
  Open(folder.File(L"palette.act"), GENERIC_WRITE);
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  ASSERT_TRUE(OpenFileFromSpec(&spec, &file, &error));
  char buffer[768];
  std::int32_t n = 768;
  ReadFileBytes(file, &n, buffer);
  EXPECT_EQ(n, 768);
  DWORD written = 0;
  // WriteFile is called directly, so the refusal comes from the handle's access rather than from a
  // wrapper.
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));  // no write access
  CloseFileHandle(file);

  const HostFileSpec missing = Spec(folder.File(L"missing.act"));
  // A missing file returns false with the Windows error code and shows no dialog. What to tell the
  // user is left to the caller.
  EXPECT_FALSE(OpenFileFromSpec(&missing, &file, &error));
  EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(robot.seen().empty());
}

// With handleCap at 10, the host refuses a 100-byte handle and the wrapper reports -108. A handle
// of exactly 10 bytes still succeeds, and disposing it leaves no live handles.
TEST_F(HostWrappersTest, HostHandlesThatCannotBeHadFailAsOutOfMemory) {
  services.faults.handleCap = 10;
  const Thrown t = Failure([] { NewHostHandle(100); });
  EXPECT_EQ(t.code, -108);
  EXPECT_EQ(t.line, 159);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Orvanta Message:\n\nFailed because there is not enough RAM available. (-108)"});
  HostHandle h = NewHostHandle(10);
  EXPECT_EQ(GetHostHandleSize(h), 10);
  DisposeHostHandle(h);
  EXPECT_EQ(services.Counters().liveHandles, 0);
}

TEST_F(HostWrappersTest, WritesTheResolutionIntoTheHostsResources) {
  // One '8BIM' resolution block, 16 data bytes.
  std::vector<std::uint8_t> resources = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16};
  // The 0xCC filler makes any byte the writer did not touch visible.
  resources.resize(resources.size() + 16, 0xCC);
  HostHandle h = services.NewHandle(resources);
  // After the 12-byte header, 72 appears as 0,72 and 300 as 1,44 (1×256+44). Each sits in the
  // first two bytes of an 8-byte slot, followed by two zeros. The last four bytes of each slot
  // keep their 0xCC.
  SetResolutionResource(h, 72.0, 300.0);
  const std::vector<std::uint8_t> after = services.HandleBytes(h);
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 12, after.end()),
            (std::vector<std::uint8_t>{0, 72, 0, 0, 0xCC, 0xCC, 0xCC, 0xCC, 1, 44, 0, 0, 0xCC, 0xCC, 0xCC, 0xCC}));
  services.DisposeHandle(h);
}

TEST_F(HostWrappersTest, PreviewsConvertEachPixelThroughTheHostsColourServices) {
  struct Case {
    const char* name;
    std::int16_t mode;
    std::vector<std::uint8_t> pixels;  // two pixels
    std::int32_t colBytes, planeBytes;
    std::vector<std::uint8_t> rgb;
  };
  // colBytes is the step between pixels and planeBytes the step between channels. In the planar
  // case, pixel 0 reads bytes 0, 2 and 4 (1, 2, 3) and pixel 1 reads bytes 1, 3 and 5.
  // Multichannel steps by 2 and uses only the first channel. The CMYK results are whatever the
  // host's colour service returns.
  const Case cases[] = {
      {"gray", kHostModeGrayscale, {200, 10}, 1, 1, {200, 200, 200, 10, 10, 10}},
      {"rgb", kHostModeRgb, {1, 2, 3, 250, 251, 252}, 3, 1, {1, 2, 3, 250, 251, 252}},
      {"planar rgb", kHostModeRgb, {1, 250, 2, 251, 3, 252}, 1, 2, {1, 2, 3, 250, 251, 252}},
      {"multichannel first channel", kHostModeMultichannel, {90, 7, 91, 8}, 2, 1, {90, 90, 90, 91, 91, 91}},
      {"cmyk", kHostModeCmyk, {255, 0, 255, 255, 255, 255, 255, 0}, 4, 1, {255, 0, 255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    HostPixelMap source{};
    source.version = 1;
    source.bounds = HostRect16{0, 0, 1, 2};
    source.imageMode = c.mode;
    source.colBytes = c.colBytes;
    source.planeBytes = c.planeBytes;
    // One row holds both pixels in every layout, so rowBytes is the whole pixel vector.
    source.rowBytes = std::int32_t(c.pixels.size());
    source.baseAddr = const_cast<std::uint8_t*>(c.pixels.data());
    HostPixelMap preview{};
    MemoryBlock* block = nullptr;
    // The counter is sampled before the call, so the check counts only this conversion: two
    // service calls, one for each of the two pixels.
    const std::int64_t calls = services.colorServiceCalls;
    ConvertToRgbPreview(source, &preview, &block);
    EXPECT_EQ(services.colorServiceCalls - calls, 2) << c.name;
    EXPECT_EQ(preview.imageMode, kHostModeRgb);
    EXPECT_EQ(preview.colBytes, 3);
    EXPECT_EQ(preview.rowBytes, 6);
    const auto* out = static_cast<const std::uint8_t*>(preview.baseAddr);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6), c.rgb) << c.name;
    // Each preview block is freed inside the loop, so the final OwnBlocks check shows no
    // conversion leaked one.
    FreeMemoryBlock(block);
  }
  EXPECT_EQ(OwnBlocks(), 0);
}

// Items are read back in the order they were set. GetDescriptorKey returns false once both items
// are used up.
TEST_F(HostWrappersTest, DescriptorWrappersReadAndWriteAndReportFailures) {
  services.SetDescriptor({host::DescriptorItem::UnitFloat(HostCode("ov2!"), kHostUnitPercent, 150.0),
                          host::DescriptorItem::Enumerated(HostCode("ov2M"), HostCode("ov2m"), HostCode("ov2g"))});
  ASSERT_TRUE(DescriptorParamsAvailable());
  HostReadToken reader = OpenReadDescriptor();
  ASSERT_NE(reader, nullptr);
  HostFourCC key = 0, type = 0, unit = 0;
  ASSERT_TRUE(GetDescriptorKey(reader, &key, &type));
  EXPECT_EQ(key, HostCode("ov2!"));
  EXPECT_EQ(type, kHostTypeUnitFloat);
  // The unit comes back through the out-parameter and is also kept for LastUnitRead.
  EXPECT_EQ(GetDescriptorUnitFloat(reader, &unit), 150.0);
  EXPECT_EQ(LastUnitRead(), kHostUnitPercent);
  ASSERT_TRUE(GetDescriptorKey(reader, &key, &type));
  EXPECT_EQ(GetDescriptorEnum(reader), HostCode("ov2g"));
  EXPECT_FALSE(GetDescriptorKey(reader, &key, &type));
  CloseReadDescriptor(&reader);
  EXPECT_EQ(reader, nullptr);
  // Closing the reader clears the token and disposes the descriptor that was read back.
  EXPECT_EQ(record.descriptorParameters->descriptor, nullptr);  // the replayed descriptor is disposed

  HostWriteToken writer = OpenWriteDescriptor();
  PutDescriptorEnum(writer, HostCode("ov2E"), HostCode("ov2e"), HostCode("ov2w"));
  PutDescriptorUnitFloat(writer, HostCode("ov2$"), kHostUnitResolution, 300.0);
  CloseWriteDescriptor(&writer);
  std::vector<host::DescriptorItem> stored;
  ASSERT_TRUE(services.StoredDescriptor(&stored));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].key, HostCode("ov2E"));
  EXPECT_EQ(stored[1].key, HostCode("ov2$"));
  // After the write closes, recordInfo is 0.
  EXPECT_EQ(record.descriptorParameters->recordInfo, 0);
  EXPECT_TRUE(robot.seen().empty());

  // A descriptor procedure that fails: its own code, reported.
  services.SetDescriptor({host::DescriptorItem::UnitFloat(HostCode("ov2W"), kHostUnitPixels, 5.0)});
  reader = OpenReadDescriptor();
  ASSERT_TRUE(GetDescriptorKey(reader, &key, &type));
  // The fault is aimed at the next descriptor call, so the key read above succeeds and the
  // unit-float read fails with -1715.
  services.faults.failDescriptorAt = services.descriptorCalls() + 1;
  services.faults.descriptorError = -1715;
  const Thrown t = Failure([&] { GetDescriptorUnitFloat(reader, &unit); });
  EXPECT_EQ(t.code, -1715);
  EXPECT_EQ(t.line, 408);
  EXPECT_EQ(Messages(), std::vector<std::string>{kOpening + "of a problem with the program. (-1715)"});
  // The reader is still closed after the failure, and the counters confirm that neither token
  // leaks and no host procedure is misused.
  CloseReadDescriptor(&reader);
  const host::HostCounters counters = services.Counters();
  EXPECT_EQ(counters.liveReadTokens + counters.liveWriteTokens, 0);
  EXPECT_EQ(counters.misuses, 0);
}

// abortAtCall 2 makes the second progress update report a cancel. Each update is recorded as a
// (done, 100) pair.
TEST_F(HostWrappersTest, ProgressThenAbortDecidesACancel) {
  services.faults.abortAtCall = 2;
  EXPECT_FALSE(UpdateProgressAndTestAbort(30));
  EXPECT_TRUE(UpdateProgressAndTestAbort(60));
  EXPECT_EQ(services.progress, (std::vector<std::pair<std::int32_t, std::int32_t>>{{30, 100}, {60, 100}}));
  // With no current record, TestAbort returns false instead of asking a host.
  SetCurrentRecord(kFormatReadStart, nullptr);
  EXPECT_FALSE(TestAbort());  // without a record there is no one to ask
}

}  // namespace
}  // namespace ov::format
