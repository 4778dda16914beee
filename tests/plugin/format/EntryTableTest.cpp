// Both plug-in builds as the stand-in host drives them, each copy installed in a folder of
// its own: the entry point's results and texts, the installation checks, the libraries that
// must come only from the plug-in's folder, the property lists, and what a failed read
// leaves behind.
#include <gtest/gtest.h>

#include <windows.h>

#include "OvHomePage.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/DialogRobot.h"
#include "platform/host/FormatHost.h"
#include "platform/host/HostServices.h"
#include "platform/host/KernelSeams.h"
#include "platform/host/PluginModule.h"
#include "platform/host/ShellRecorder.h"
#include "platform/hostapi/Pipl.h"
#include "platform/hostapi/Terminology.h"
#include "plugin/format/entry/FormatState.h"
#include "tests/platform/host/support/HostTestSupport.h"
#include "tests/plugin/format/InstalledPlugin.h"

namespace ov::host {
namespace {

using ov::testing::HostPath;
using ov::testing::ScratchFolder;

// One parameter of the suite: name tags test and folder names, built is the path of the plug-in
// the build produced, and fileName is the name it is installed under.
struct Build {
  const char* name;
  const char* built;  // the plug-in as the build made it
  const char* fileName;
};
// Every TEST_P below runs once for each entry here, so each check is made for both the native and
// the FIF build.
const Build kBuilds[] = {{"native", OV_NATIVE_PLUGIN, "Orvanta 2.8bi"}, {"fif", OV_FIF_PLUGIN, "Orvanta 2 FIF.8bi"}};

// Prefix of each failure text the plug-in shows; the tests append the reason and the negated
// result code, so result 30500 ends in "(-30500)".
const std::string kOpening = "Orvanta Message:\n\nFailed because ";
// The whole text for result 108, expected both when the state cannot be had and when no file block
// can be had.
const std::string kMemoryText = "Orvanta Message:\n\nFailed because there is not enough RAM available. (-108)";

// Widens byte by byte, which only matches for plain ASCII such as the home page address compared
// with the shell recorder's wide target.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// What an installation folder holds.
struct Parts {
  // False leaves ov2lib1 out of the folder, which gives the missing-library case.
  bool resources = true;
  // Path of the decoder copied into the folder as fxdec32; the default is the real one, and other
  // builds of it stand in for a damaged decoder.
  std::string decoder = OV_FXDEC32_DLL;  // empty: none
  std::string fileName;                  // empty: the build's own
};

// Gets the plug-in, host, robot, services and folder members from InstalledPlugin; GetParam()
// picks the build for each run.
class EntryTest : public ::testing::TestWithParam<Build>, protected InstalledPlugin {
 protected:
  // Installs the build in a fresh folder and loads it from there.
  void Install(const std::string& name, const Parts& parts = Parts{}) {
    // An empty fileName means the build's own name, so only the renamed-plug-in test changes it.
    const std::string file = parts.fileName.empty() ? GetParam().fileName : parts.fileName;
    // The folder name joins the build and the case, e.g. "entry-fif-about", so no two runs share
    // an installation.
    InstalledPlugin::Install(
        {std::string("entry-") + GetParam().name + "-" + name, GetParam().built, file, parts.decoder, parts.resources});
  }
  // Resets any memory cap or forced failure a test set on KernelSeams, so it cannot leak into the
  // next test.
  void TearDown() override { KernelSeams::ResetLimits(); }

  // Ends the operation the host started, so the plug-in frees its state.
  void Finish() {
    // A zero data word means the plug-in holds no state handle, so there is nothing for the finish
    // selector to free.
    if (plugin.dataWord() != 0) host.Call(kFormatReadFinish);
  }
  std::wstring FileWith(const std::string& bytes) {
    // Each call overwrites the same input.vxl in the installation folder and returns its full path
    // for the host to read.
    folder->Write(L"input.vxl", bytes);
    return folder->File(L"input.vxl");
  }
};

TEST_P(EntryTest, SelectorsOutsideTheRangeFailWithTheirTextAndKeepTheState) {
  Install("bad-selector");
  // -1 and 18 lie just outside the selector range on either side.
  for (std::int16_t selector : {std::int16_t(-1), std::int16_t(18)}) {
    // Clearing the robot first makes Messages() hold only this selector's text.
    robot.Clear();
    EXPECT_EQ(host.Call(selector), 30500) << selector;
    EXPECT_EQ(Messages(), std::vector<std::string>{kOpening + "of a problem with the program. (-30500)"}) << selector;
    // The first failing call must still leave a state handle, whose value the second failing call
    // must not change.
    ASSERT_NE(plugin.dataWord(), 0);
    const HostDataWord state = plugin.dataWord();
    EXPECT_EQ(host.Call(-1), 30500);
    EXPECT_EQ(plugin.dataWord(), state);  // the state handle is unchanged
    Finish();
    // After the finish, the state handle and every block it owned must be gone.
    ExpectNothingLeft();
  }
}

// The state as the plug-in keeps it in its handle (its own memory: a master record whose
// first field points to the data).
ov::format::FormatState StateOf(HostDataWord word) {
  // Reads the handle as a pointer to a master record, follows its first field once, and copies
  // sizeof FormatState bytes from there.
  ov::format::FormatState state{};
  const void* data = *reinterpret_cast<void* const*>(word);
  std::memcpy(&state, data, sizeof state);
  return state;
}

TEST_P(EntryTest, TheStateStartsEmptyAndIsKeptAfterAFailingSelector) {
  Install("state");
  EXPECT_EQ(host.Call(kFormatOptionsPrepare), 0);
  ASSERT_NE(plugin.dataWord(), 0);
  const ov::format::FormatState empty{};
  const ov::format::FormatState fresh = StateOf(plugin.dataWord());
  // A freshly prepared state is byte-for-byte equal to a value-initialised FormatState.
  EXPECT_EQ(std::memcmp(&fresh, &empty, sizeof empty), 0);
  // The write start records the encode method, then fails: what it recorded is kept.
  EXPECT_EQ(host.Call(kFormatWriteStart), 30500);
  // "ov2p" is the lossless value of the ov2e enumeration that the terminology test lists.
  EXPECT_EQ(StateOf(plugin.dataWord()).encodeMethod, HostCode("ov2p"));
  // The finish still succeeds after the failed start and frees what the start kept.
  EXPECT_EQ(host.Call(kFormatWriteFinish), 0);
  ExpectNothingLeft();
}

TEST_P(EntryTest, SelectorsWithNothingToDoSucceed) {
  Install("do-nothing");
  // None of these selectors may fail, show a dialog or leave memory behind.
  for (std::int16_t selector : {1, 5, 7, 8, 9, 11, 12, 13, 15, 17}) {
    EXPECT_EQ(host.Call(selector), 0) << selector;
    Finish();
    ExpectNothingLeft();
  }
  EXPECT_TRUE(robot.seen().empty());
  // Filtering a file that holds plain text still returns 0.
  EXPECT_EQ(host.FilterFile(FileWith("anything")), 0);
  ExpectNothingLeft();
}

TEST_P(EntryTest, TheAboutSelectorShowsTheAboutBoxOverTheHostWindow) {
  Install("about");
  // The robot closes the box with a click inside it, away from the link.
  EXPECT_EQ(host.About(), 0);
  ASSERT_EQ(robot.seen().size(), 1u);
  const SeenDialog& box = robot.seen()[0];
  EXPECT_TRUE(box.controls.empty());
  // The box is owned by the host's window, so it is placed over that window's client area.
  EXPECT_EQ(box.owner, services.window());
  RECT client;
  ASSERT_TRUE(GetClientRect(services.window(), &client));
  POINT origin{0, 0};
  ClientToScreen(services.window(), &origin);
  // Horizontally centred and a third of the leftover height down: with an 800 x 600 client, left
  // is origin.x + 400 - 305 = 95 and top is origin.y + (600 - 439) / 3 = 53.
  EXPECT_EQ(box.rect.left, origin.x + client.right / 2 - 305);
  EXPECT_EQ(box.rect.top, origin.y + (client.bottom - 439) / 3);
  EXPECT_EQ(box.rect.right - box.rect.left, 611);
  EXPECT_EQ(box.rect.bottom - box.rect.top, 439);
  EXPECT_FALSE(box.screenshot.empty());
  ExpectNothingLeft();
}

TEST_P(EntryTest, TheAboutBoxLinkGoesToTheShellMaximisedAndClosesTheBox) {
  Install("about-link");
  ASSERT_TRUE(InstallShellRecorder(plugin.module()));
  ShellOpens().clear();
  robot.SetAnswer([](HWND box, const SeenDialog&) {
    // The address is drawn from (192, 328) in the box, so this click lands a few pixels inside its
    // text.
    DialogRobot::Click(box, 192 + 10, 328 + 4);  // inside the address, drawn from (192, 328)
    // The answer runs after the click, so the box must already be hidden by then.
    EXPECT_FALSE(IsWindowVisible(box));
  });
  EXPECT_EQ(host.About(), 0);
  EXPECT_EQ(robot.seen().size(), 1u);
  ASSERT_EQ(ShellOpens().size(), 1u);
  const std::string address = OV_HOME_PAGE_URL;
  EXPECT_EQ(ShellOpens()[0].operation, L"open");
  EXPECT_EQ(ShellOpens()[0].target, Widen(address));
  // The page is asked for maximised, with the verb "open" and the home page address widened as the
  // target.
  EXPECT_EQ(ShellOpens()[0].show, SW_SHOWMAXIMIZED);
  ShellOpens().clear();
}

TEST_P(EntryTest, AMissingLibraryIsAnInstallationFailure) {
  struct Case {
    const char* name;
    Parts parts;
  };
  // Each case lacks one piece: ov2lib1, fxdec32, or a fxdec32 that has no export with ordinal 34.
  const Case cases[] = {
      {"no-ov2lib1", Parts{false, OV_FXDEC32_DLL, ""}},
      {"no-fxdec32", Parts{true, "", ""}},
      {"fxdec32-without-ordinal-34", Parts{true, OV_FXDEC32_MISSING34, ""}},
  };
  for (const Case& c : cases) {
    // The loaded copy is dropped before the next folder is installed, so each case loads its own
    // copy afresh.
    plugin.Unload();
    robot.Clear();
    Install(c.name, c.parts);
    // Every case fails with 8507 and the same "Plug-In Error" box, whichever library is missing.
    EXPECT_EQ(host.Call(kFormatFilterFile), 8507) << c.name;
    ASSERT_EQ(robot.seen().size(), 1u) << c.name;
    EXPECT_EQ(robot.seen()[0].caption, "Plug-In Error") << c.name;
    EXPECT_EQ(robot.seen()[0].Message(), "Missing DLL - Please Re-Install Orvanta.") << c.name;
    // A read start that fails so keeps its new state handle for the finish call.
    robot.Clear();
    EXPECT_EQ(host.Call(kFormatReadStart), 8507) << c.name;
    // The failed read start still hands a state handle back, and Finish then frees it.
    EXPECT_NE(plugin.dataWord(), 0) << c.name;
    Finish();
    ExpectNothingLeft();
  }
}

TEST_P(EntryTest, APluginUnderAnotherNameSaysWhichNameItNeeds) {
  // The right libraries, but the plug-in file is named "Orvanta.8bi".
  Install("renamed", Parts{true, OV_FXDEC32_DLL, "Orvanta.8bi"});
  EXPECT_EQ(host.Call(kFormatFilterFile), 8507);
  ASSERT_EQ(robot.seen().size(), 1u);
  EXPECT_EQ(robot.seen()[0].caption, "");
  // The message names the file name of the build under test, and the box has no caption.
  EXPECT_EQ(robot.seen()[0].Message(), std::string("Please ensure the file name is ") + GetParam().fileName);
  ExpectNothingLeft();
}

// The current folder and a folder on the search path hold libraries of both names whose code
// marks that it ran; neither may ever be loaded.
TEST_P(EntryTest, LibrariesComeOnlyFromThePluginsOwnFolder) {
  const ScratchFolder current(std::string("planted-current-") + GetParam().name);
  const ScratchFolder onPath(std::string("planted-path-") + GetParam().name);
  for (const ScratchFolder* f : {&current, &onPath}) {
    ASSERT_TRUE(f->Put(HostPath(OV_PLANTED_OV2LIB1), L"ov2lib1.dll"));
    ASSERT_TRUE(f->Put(HostPath(OV_PLANTED_FXDEC32), L"fxdec32.dll"));
  }
  wchar_t previousFolder[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previousFolder);
  std::vector<wchar_t> previousPath(32768);
  // Saves PATH into a buffer of 32768 wide characters so it can be restored after the cases.
  GetEnvironmentVariableW(L"PATH", previousPath.data(), DWORD(previousPath.size()));
  SetCurrentDirectoryW(current.path().c_str());
  // The planted folder comes first on the search path, ahead of everything PATH held before.
  SetEnvironmentVariableW(L"PATH", (onPath.path() + L";" + previousPath.data()).c_str());
  // Clearing the marker means any value seen later was set by a planted library.
  SetEnvironmentVariableA("OV_PLANTED_LOADED", nullptr);

  struct Case {
    const char* name;
    Parts parts;
    std::int16_t result;
  };
  // The three folders missing a library must fail with 8507 rather than fall back to a planted
  // copy; with both libraries present the filter succeeds.
  const Case cases[] = {
      {"planted-neither-present", Parts{false, "", ""}, 8507},
      {"planted-no-ov2lib1", Parts{false, OV_FXDEC32_DLL, ""}, 8507},
      {"planted-no-fxdec32", Parts{true, "", ""}, 8507},
      {"planted-both-present", Parts{}, 0},
  };
  for (const Case& c : cases) {
    plugin.Unload();
    Install(c.name, c.parts);
    EXPECT_EQ(host.Call(kFormatFilterFile), c.result) << c.name;
    char marker[32] = {};
    // A zero length means no planted library ran; otherwise the streamed marker shows which one
    // did.
    EXPECT_EQ(GetEnvironmentVariableA("OV_PLANTED_LOADED", marker, sizeof marker), 0u) << c.name << ": " << marker;
    Finish();
  }
  // The working folder and PATH are restored before the control check, so the process state is as
  // it was for the tests that follow.
  plugin.Unload();
  SetCurrentDirectoryW(previousFolder);
  SetEnvironmentVariableW(L"PATH", previousPath.data());

  // The mark works: loading a planted library as code runs it.
  HMODULE planted = LoadLibraryW(current.File(L"ov2lib1.dll").c_str());
  ASSERT_NE(planted, nullptr);
  char marker[32] = {};
  GetEnvironmentVariableA("OV_PLANTED_LOADED", marker, sizeof marker);
  // Loading the planted library from its full path sets the marker to "ov2lib1", which proves the
  // absence checked above means something.
  EXPECT_STREQ(marker, "ov2lib1");
  FreeLibrary(planted);
  // Clears the marker again so it cannot affect a later run.
  SetEnvironmentVariableA("OV_PLANTED_LOADED", nullptr);
}

TEST_P(EntryTest, AFileItCannotReadFailsOnceAndLeavesNothing) {
  Install("unreadable");
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Text that is no image and an empty file both fail with 30501 and show exactly one message.
  const Case cases[] = {{"not an image", "hello, this is text"}, {"empty", ""}};
  for (const Case& c : cases) {
    robot.Clear();
    HostDocument d;
    EXPECT_EQ(host.Read(FileWith(c.bytes), &d), 30501) << c.name;
    EXPECT_EQ(Messages(), std::vector<std::string>{kOpening + "of a problem with the program. (-30501)"}) << c.name;
    ExpectNothingLeft();
  }
}

TEST_P(EntryTest, WithoutAFinishTheStateWaitsForTheNextOperation) {
  Install("no-finish");
  // With this fault the host skips the finish call after a failed read, so the state handle stays
  // with the plug-in.
  services.faults.finishAfterFailure = false;
  HostDocument d;
  EXPECT_EQ(host.Read(FileWith("abc"), &d), 30501);
  EXPECT_NE(plugin.dataWord(), 0);
  EXPECT_EQ(OwnBlocks(), 2);  // the state handle only: the failed start freed its file block
  services.faults.finishAfterFailure = true;
  // The next read takes up the waiting state, and with the finish call restored everything is
  // freed afterwards.
  EXPECT_EQ(host.Read(FileWith("abc"), &d), 30501);
  ExpectNothingLeft();
}

TEST_P(EntryTest, TheFileBlockComesFromTheHostWhenOwnMemoryRunsShort) {
  Install("host-buffer");
  const std::string bytes(65536, 'x');
  // 4096 bytes above what is live fits the state but not a 65536-byte file block, so the block
  // must come from the host.
  KernelSeams::Meter().cap = KernelSeams::Meter().liveBytes + 4096;  // enough for the state only
  HostDocument d;
  EXPECT_EQ(host.Read(FileWith(bytes), &d), 30501);
  const std::vector<std::string> buffers = services.log.Starting("buffer");
  // The host's buffer procedures are asked for the file's full size, then the buffer is locked and
  // finally freed.
  EXPECT_EQ(buffers, (std::vector<std::string>{"buffer allocate 65536 -> 0", "buffer lock", "buffer free"}));
  ExpectNothingLeft();

  // With the host short of memory too, the read fails for lack of memory.
  robot.Clear();
  // A host buffer cap of 1000 bytes is below 65536, so this fallback fails too and the read ends
  // with 108.
  services.faults.bufferCap = 1000;
  EXPECT_EQ(host.Read(FileWith(bytes), &d), 108);
  EXPECT_EQ(Messages(), std::vector<std::string>{kMemoryText});
  ExpectNothingLeft();
}

TEST_P(EntryTest, AStateThatCannotBeHadFailsForLackOfMemory) {
  Install("no-state");
  // The first allocation of the plug-in's own memory fails, and that allocation is the state
  // itself.
  KernelSeams::Meter().failAt = 1;
  EXPECT_EQ(host.Call(kFormatReadStart), 108);
  EXPECT_EQ(Messages(), std::vector<std::string>{kMemoryText});
  EXPECT_EQ(plugin.dataWord(), 0);  // the next call tries again
  ExpectNothingLeft();
}

TEST_P(EntryTest, AHostWithoutBufferProceduresIsRefused) {
  Install("no-buffers");
  // A host that offers no buffer procedures is refused with 8500 before any file is read.
  services.faults.bufferProcs = false;
  HostDocument d;
  EXPECT_EQ(host.Read(FileWith("abc"), &d), 8500);
  EXPECT_EQ(Messages(), std::vector<std::string>{kOpening + "of a problem with the program. (-8500)"});
  ExpectNothingLeft();
}

TEST_P(EntryTest, PropertyListNamesTheBuild) {
  Install("properties");
  const bool fif = std::string(GetParam().name) == "fif";
  const std::vector<PiplProperty>& p = plugin.properties();
  std::vector<std::string> keys;
  for (const PiplProperty& property : p) {
    keys.push_back(FourCCText(property.key));
    EXPECT_EQ(property.vendor, HostCode("8BIM"));
  }
  // Keys in the order the list holds them; for the FIF build the 11th key, "WrEx", is removed.
  std::vector<std::string> expected = {"kind", "vers", "name", "mode", "enbl", "wx86", "fmTC", "RdTy",
                                       "ffTt", "fftE", "WrEx", "fmtf", "mxsz", "mxch", "hstm"};
  if (fif) expected.erase(expected.begin() + 10);  // no write extension
  EXPECT_EQ(keys, expected);
  // find dereferences whatever FindPiplProperty returns, so the value checks only run once every
  // expected key is known to be present.
  if (keys != expected) return;
  auto find = [&](const char(&key)[5]) -> const PiplProperty& { return *FindPiplProperty(p, HostCode(key)); };
  const HostFourCC type = fif ? HostCode("FIF ") : HostCode("VXLG");
  EXPECT_EQ(PiplUint32(find("kind"), 0), HostCode("8BIF"));
  EXPECT_EQ(PiplUint32(find("vers"), 0), 0x00010000u);
  EXPECT_EQ(PiplPascalString(find("name")), fif ? "Orvanta 2.0 (.FIF)" : "Orvanta 2.0");
  // Read as unsigned 16 bits, so the mode bits compare as 0x7180.
  EXPECT_EQ(std::uint16_t(PiplInt16(find("mode"), 0)), 0x7180);
  EXPECT_EQ(PiplCString(find("enbl"), 0), "true");
  EXPECT_EQ(PiplCString(find("wx86"), 0), "ENTRYPOINT");
  EXPECT_EQ(PiplUint32(find("fmTC"), 0), type);
  EXPECT_EQ(PiplUint32(find("fmTC"), 4), HostCode("8BIM"));
  for (const PiplProperty* property : {&find("RdTy"), &find("ffTt")}) {
    EXPECT_EQ(PiplUint32(*property, 0), type) << FourCCText(property->key);
    EXPECT_EQ(PiplUint32(*property, 4), HostCode("    ")) << FourCCText(property->key);
  }
  EXPECT_EQ(PiplUint32(find("fftE"), 0), fif ? HostCode("FIF ") : HostCode("VXL "));
  if (!fif) {
    EXPECT_EQ(PiplUint32(find("WrEx"), 0), HostCode("VXL "));
  }
  // The fmtf data is a single byte: 0x60 for the FIF build, 0x78 for the native build.
  EXPECT_EQ(find("fmtf").data, std::vector<std::uint8_t>{std::uint8_t(fif ? 0x60 : 0x78)});
  EXPECT_EQ(PiplInt16(find("mxsz"), 0), 32767);
  EXPECT_EQ(PiplInt16(find("mxsz"), 2), 32767);
  const PiplProperty& channels = find("mxch");
  ASSERT_EQ(channels.data.size(), 24u);
  // Twelve 16-bit channel limits, one per mode: 1 for mode 0 and 16 for each other mode.
  for (int m = 0; m < 12; ++m) EXPECT_EQ(PiplInt16(channels, 2 * m), m == 0 ? 1 : 16) << m;
  const PiplProperty& terms = find("hstm");
  EXPECT_EQ(PiplUint32(terms, 0), 0u);
  EXPECT_EQ(PiplUint32(terms, 4), HostCode("ov2C"));
  EXPECT_EQ(PiplUint32(terms, 8), HostCode("null"));
  // 16000 is the id of the terminology resource that the next test loads; the class name as a C
  // string follows at offset 14.
  EXPECT_EQ(PiplInt16(terms, 12), 16000);
  EXPECT_EQ(PiplCString(terms, 14),
            fif ? "Brennic Group, Inc. Orvanta 2.0 (.FIF)" : "Brennic Group, Inc. Orvanta 2.0");
}

TEST_P(EntryTest, TerminologyNamesEveryRecordedKey) {
  Install("terminology");
  const bool fif = std::string(GetParam().name) == "fif";
  HMODULE module = plugin.module();
  // Loads terminology resource 16000, the id the hstm property names, from the plug-in module
  // itself.
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(16000), kTerminologyResourceType);
  ASSERT_NE(found, nullptr);
  Terminology t;
  ASSERT_TRUE(ReadTerminology(static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found))),
                              SizeofResource(module, found), &t));
  EXPECT_EQ(t.major, 1);
  EXPECT_EQ(t.minor, 0);
  EXPECT_EQ(t.language, 0);
  EXPECT_EQ(t.script, 0);
  ASSERT_EQ(t.suites.size(), 1u);
  const TerminologySuite& suite = t.suites[0];
  EXPECT_EQ(suite.vendor, "Brennic Group, Inc.");
  EXPECT_EQ(suite.description, "Brennic Group, Inc. Orvanta 2.0");
  EXPECT_EQ(suite.code, HostCode("ov2#"));
  EXPECT_EQ(suite.level, 1);
  EXPECT_EQ(suite.version, 1);
  ASSERT_EQ(suite.classes.size(), 1u);
  const TerminologyClass& c = suite.classes[0];
  EXPECT_EQ(c.name, fif ? "Brennic Group, Inc. Orvanta 2.0 (.FIF)" : "Brennic Group, Inc. Orvanta 2.0");
  EXPECT_EQ(c.code, HostCode("ov2C"));
  EXPECT_EQ(c.description, fif ? "Orvanta 2.0 (.FIF) plug-in" : "Orvanta 2.0 plug-in");
  // Name, key, type and description of each property; every flags word is the bytes 00 10.
  std::vector<std::string> properties;
  for (const TerminologyProperty& p : c.properties) {
    properties.push_back(p.name + "|" + FourCCText(p.key) + "|" + FourCCText(p.type) + "|" + p.description);
    EXPECT_EQ(p.flags, 0x1000) << p.name;
  }
  EXPECT_EQ(properties, (std::vector<std::string>{
                            "<Inheritance>|c@#^|Fmt |parent class format", "OV crop width|ov2W|UntF|",
                            "OV crop height|ov2H|UntF|", "OV crop left|ov2L|UntF|", "OV crop top|ov2T|UntF|",
                            "OV scale width|ov2!|UntF|", "OV scale height|ov2@|UntF|", "OV resolution|ov2$|UntF|",
                            "OV mode|ov2M|ov2m|", "OV palette|ov2s|alis|", "OV scale method|ov2A|ov2C|",
                            "OV encode method|ov2E|ov2e|"}));
  // Each enumeration with its values, which have no descriptions.
  std::vector<std::string> enumerations;
  for (const TerminologyEnumeration& e : suite.enumerations) {
    std::string line = FourCCText(e.code) + ":";
    for (const TerminologyValue& v : e.values) {
      line += " " + v.name + "=" + FourCCText(v.code);
      EXPECT_EQ(v.description, "") << v.name;
    }
    enumerations.push_back(line);
  }
  EXPECT_EQ(enumerations,
            (std::vector<std::string>{
                "ov2e: OV lossless=ov2p OV standard=ov2w",
                "ov2m: OV RGB color=ov2r OV indexed color optimal=ov2o OV indexed color system=ov2y "
                "OV indexed color custom=ov2c OV grayscale=ov2g OV CMYK color=ov2k OV duotone=ov2d "
                "OV Lab color=ov2l OV multichannel=ov2u",
                "ov2C: OV HQ=ov2% OV fast=ov2* OV turbo=ov2^"}));
}

// Each test name gets the build's name as its suffix, e.g.
// Builds/EntryTest.PropertyListNamesTheBuild/fif.
INSTANTIATE_TEST_SUITE_P(Builds, EntryTest, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::host
