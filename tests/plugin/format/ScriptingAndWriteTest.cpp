// The format object's scripting hooks against the stand-in host's descriptor store (what is
// recorded after a read, in which order, with which types and units), and a write with the
// save dialog's flag that drops the extra channels.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin/format/codec/VXLGGlue.h"
#include "plugin/format/dialogs/DialogSeams.h"
#include "plugin/format/entry/OVFormat.h"
#include "tests/plugin/format/PluginUnitTest.h"

namespace ov::format {
namespace {

using host::DescriptorItem;
using host::FourCCText;

class ScriptingAndWriteTest : public PluginUnitTest {
 protected:
  // The file's state as read start leaves it: a 400 x 300 RGB image at 72 pixels per inch,
  // read whole in its own mode.
  void FileDefaults(OVFormat& f) {
    // Source and request are made to agree (full 400 x 300 crop, output at stored size, same mode
    // and resolution), so any recorded key must come from a case's own change.
    FormatState& s = f.state();
    s.source.storedWidth = 400;
    s.source.storedHeight = 300;
    s.source.modeKey = kModeRgb;
    s.source.horizontalResolution = s.source.verticalResolution = 72;
    s.request.cropRight = 400;
    s.request.cropBottom = 300;
    s.request.outputWidth = 400;
    s.request.outputHeight = 300;
    s.request.modeKey = kModeRgb;
    s.request.scaleMethod = kScaleHq;
    s.request.horizontalResolution = s.request.verticalResolution = 72;
    // The save-scripting flag is on here; the last part of the read test turns it off to show that
    // nothing is then stored.
    s.source.saveScriptingParameters = 1;
  }
  // Renders each stored item as its key, plus unit and truncated number for unit floats, or enum
  // type and value for enumerations, so cases can compare plain strings.
  std::vector<std::string> Stored() {
    std::vector<DescriptorItem> items;
    std::vector<std::string> out;
    // "none" means no descriptor was stored at all, unlike an empty list, which is a stored
    // descriptor with no items (the "defaults" case).
    if (!services.StoredDescriptor(&items)) return {"none"};
    for (const DescriptorItem& item : items) {
      std::string line = FourCCText(item.key);
      HostFourCC unit = 0, type = 0, value = 0;
      double number = 0;
      if (item.GetUnitFloat(&unit, &number)) line += " " + FourCCText(unit) + " " + std::to_string(int(number));
      if (item.GetEnumerated(&type, &value)) line += " " + FourCCText(type) + " " + FourCCText(value);
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(ScriptingAndWriteTest, AReadRecordsOnlyWhatDiffersFromTheFileInOrder) {
  struct Case {
    const char* name;
    void (*change)(FormatState&);
    std::vector<std::string> expected;
  };
  // Worked numbers for "crop and size": width 110 - 10 = 100, height 300 - 5 = 295. For the
  // percent case, 150% and 50% of 400 x 300 give the output 600 x 150, recorded as percents rather
  // than pixels.
  const Case cases[] = {
      {"defaults", [](FormatState&) {}, {}},
      {"crop and size",
       [](FormatState& s) {
         s.request.cropLeft = 10;
         s.request.cropRight = 110;
         s.request.cropTop = 5;
         s.request.cropBottom = 300;
         s.request.outputWidth = 50;
       },
       {"ov2W #Pxl 100", "ov2H #Pxl 295", "ov2L #Pxl 10", "ov2T #Pxl 5", "ov2! #Pxl 50", "ov2@ #Pxl 300"}},
      {"percent, resolution, mode and speed",
       [](FormatState& s) {
         s.request.widthPercent = 150;
         s.request.heightPercent = 50;
         s.request.outputWidth = 600;
         s.request.outputHeight = 150;
         s.request.horizontalResolution = 300;
         s.request.modeKey = kModeGray;
         s.request.scaleMethod = kScaleTurbo;
       },
       {"ov2! #Prc 150", "ov2@ #Prc 50", "ov2$ #Rsl 300", "ov2M ov2m ov2g", "ov2A ov2C ov2^"}},
      // A file of 72 x 36 read at 72 both ways (as the open dialog sets them): the one key
      // that replays both.
      {"vertical resolution", [](FormatState& s) { s.source.verticalResolution = 36; }, {"ov2$ #Rsl 72"}},
  };
  // Each case starts from an empty store and a fresh object, so no case sees keys left by another.
  for (const Case& c : cases) {
    services.SetDescriptor({});
    auto f = std::make_unique<OVFormat>();
    FileDefaults(*f);
    c.change(f->state());
    f->PutReadParameters();
    EXPECT_EQ(Stored(), c.expected) << c.name;
    const host::HostCounters n = services.Counters();
    // No read or write token may stay open after a put, whether or not it stored anything.
    EXPECT_EQ(n.liveReadTokens + n.liveWriteTokens, 0) << c.name;
  }
  // Without the dialog's flag nothing is recorded; a failing put closes the descriptor.
  services.SetDescriptor({});
  auto f = std::make_unique<OVFormat>();
  FileDefaults(*f);
  // With the flag off, even a changed mode leaves the store untouched.
  f->state().source.saveScriptingParameters = 0;
  f->state().request.modeKey = kModeGray;
  f->PutReadParameters();
  EXPECT_EQ(Stored(), std::vector<std::string>{"none"});
  f->state().source.saveScriptingParameters = 1;
  // Makes the very next descriptor call fail; the put must throw a nonzero code and still close
  // every token it opened.
  services.faults.failDescriptorAt = services.descriptorCalls() + 1;
  EXPECT_NE(Failure([&] { f->PutReadParameters(); }).code, 0);
  const host::HostCounters n = services.Counters();
  EXPECT_EQ(n.liveReadTokens + n.liveWriteTokens, 0);
}

TEST_F(ScriptingAndWriteTest, DroppedExtraChannelsAreNotWritten) {
  const ov::testing::ScratchFolder folder("format-drop-extras");
  for (bool drop : {false, true}) {
    const std::wstring path = folder.File(drop ? L"dropped.vxl" : L"kept.vxl");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The write goes to this Windows file handle, passed as an integer.
    record.dataFork = reinterpret_cast<std::intptr_t>(file);
    record.imageMode = kHostModeRgb;
    record.imageWidth = 20;
    record.imageHeight = 10;
    record.planes = 5;  // RGB and two alphas
    record.depth = 8;
    std::int16_t asked = 0;
    // Records the highest plane asked for and fills the requested rows with a constant. Five
    // planes kept give 4 (planes 0 to 4); with extras dropped only RGB is asked for, giving 2.
    services.onAdvanceState = [&] {
      asked = record.hiPlane;
      std::memset(record.data, 0x40, std::size_t(record.rowBytes) * (record.theRect.bottom - record.theRect.top));
      return kHostNoError;
    };
    SetCurrentRecord(kFormatWriteStart, &record);
    SetDropExtraChannels(drop);
    auto f = std::make_unique<OVFormat>();
    const Thrown t = Failure([&] { f->DoWriteStart(); });
    // The drop switch is cleared before any assertion can end the case, so later cases start with
    // it off.
    SetDropExtraChannels(false);
    // The file was opened with no sharing, so it must be closed before ReadAll can open it.
    CloseHandle(file);
    services.onAdvanceState = nullptr;
    ASSERT_EQ(t.code, 0) << drop;
    EXPECT_EQ(asked, drop ? 2 : 4);
    const std::string bytes = ov::testing::ReadAll(path);
    VXLGImageInfo image{};
    // Decodes the written bytes with the glue's decoder: 5 planes minus 3 colour channels leave 2
    // extras when kept, 0 when dropped.
    const Thrown read = Failure([&] {
      VXLGDecoderHandle decoder;
      VXLGInputParams input{};
      input.byteCount = std::uint32_t(bytes.size());
      input.data = bytes.data();
      decoder.SetInput(&input);
      VXLGFileInfo info{};
      decoder.GetFileInfo(&info);
      decoder.GetImageInfo(&image);
    });
    EXPECT_EQ(read.code, 0) << read.unit << " " << read.line << " bytes " << bytes.size();
    EXPECT_EQ(image.extraCount, drop ? 0 : 2);
    EXPECT_EQ(image.width, 20);
  }
  // The write raised no dialog and left no blocks held.
  EXPECT_TRUE(robot.seen().empty());
  EXPECT_EQ(OwnBlocks(), 0);
}

}  // namespace
}  // namespace ov::format
