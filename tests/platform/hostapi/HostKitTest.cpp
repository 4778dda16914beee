// The kit's tests of what the host offers, its descriptor helpers and the property-list
// reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/hostapi/HostKit.h"
#include "platform/hostapi/Pipl.h"
#include "platform/hostapi/Terminology.h"

namespace {

// Each type T gets its own static, so the pointers differ between types and stay the same across
// calls; they serve as tokens and handles that are compared but never dereferenced.
template <typename T>
T* Fake() {
  static int dummy;
  return reinterpret_cast<T*>(&dummy);
}

// Current version and count, with every routine a do-nothing lambda: the accepted baseline that
// the test spoils one field at a time.
HostBufferProcs CompleteBufferProcs() {
  return {kHostBufferProcsVersion,
          kHostBufferProcsCount,
          [](std::int32_t, HostBufferId*) -> HostErr { return 0; },
          [](HostBufferId, HostBool) -> void* { return nullptr; },
          [](HostBufferId) {},
          [](HostBufferId) {},
          []() -> std::int32_t { return 0; }};
}

// The handle suite's baseline, built the same way and also reused by FakeDescriptors.
HostHandleProcs CompleteHandleProcs() {
  return {kHostHandleProcsVersion,
          kHostHandleProcsCount,
          [](std::int32_t) -> HostHandle { return nullptr; },
          [](HostHandle) {},
          [](HostHandle) -> std::int32_t { return 0; },
          [](HostHandle, std::int32_t) -> HostErr { return 0; },
          [](HostHandle, HostBool) -> void* { return nullptr; },
          [](HostHandle) {}};
}

// Each entry in breaks spoils one field of a copy of good, and every spoiled copy must be refused.
// A lower version or count is refused, while a higher version with two more routines counted is
// still accepted.
TEST(HostKit, BufferProcsCountOnlyWhenComplete) {
  const HostBufferProcs good = CompleteBufferProcs();
  EXPECT_TRUE(KitBufferProcsAvailable(&good));
  EXPECT_FALSE(KitBufferProcsAvailable(nullptr));
  std::vector<std::function<void(HostBufferProcs&)>> breaks = {
      [](HostBufferProcs& p) { p.version = kHostBufferProcsVersion - 1; },
      [](HostBufferProcs& p) { p.count = kHostBufferProcsCount - 1; },
      [](HostBufferProcs& p) { p.allocate = nullptr; }, [](HostBufferProcs& p) { p.lock = nullptr; },
      [](HostBufferProcs& p) { p.unlock = nullptr; },   [](HostBufferProcs& p) { p.free = nullptr; },
      [](HostBufferProcs& p) { p.space = nullptr; }};
  // The index printed with a failure names the break that was wrongly accepted.
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    HostBufferProcs p = good;
    breaks[i](p);
    EXPECT_FALSE(KitBufferProcsAvailable(&p)) << i;
  }
  HostBufferProcs newer = good;
  newer.version += 1;
  newer.count += 2;
  EXPECT_TRUE(KitBufferProcsAvailable(&newer));
}

// Here the version is dropped to 0 and the count to 5 instead of one below current; each null
// routine is refused as well.
TEST(HostKit, HandleProcsCountOnlyWhenComplete) {
  const HostHandleProcs good = CompleteHandleProcs();
  EXPECT_TRUE(KitHandleProcsAvailable(&good));
  EXPECT_FALSE(KitHandleProcsAvailable(nullptr));
  std::vector<std::function<void(HostHandleProcs&)>> breaks = {
      [](HostHandleProcs& p) { p.version = 0; },       [](HostHandleProcs& p) { p.count = 5; },
      [](HostHandleProcs& p) { p.create = nullptr; },  [](HostHandleProcs& p) { p.dispose = nullptr; },
      [](HostHandleProcs& p) { p.getSize = nullptr; }, [](HostHandleProcs& p) { p.setSize = nullptr; },
      [](HostHandleProcs& p) { p.lock = nullptr; },    [](HostHandleProcs& p) { p.unlock = nullptr; }};
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    HostHandleProcs p = good;
    breaks[i](p);
    EXPECT_FALSE(KitHandleProcsAvailable(&p)) << i;
  }
  // For the advance-state routine, availability depends only on the pointer being non-null.
  EXPECT_FALSE(KitAdvanceStateAvailable(nullptr));
  EXPECT_TRUE(KitAdvanceStateAvailable([]() -> HostErr { return 0; }));
}

// A descriptor suite over plain memory: every routine present, closing and disposing
// recorded.
struct FakeDescriptors {
  // Shared by every instance and cleared by each constructor, so it holds only the calls made
  // since the newest FakeDescriptors was built.
  static inline std::vector<std::string> calls;
  HostReadDescriptorProcs read{};
  HostWriteDescriptorProcs write{};
  // The complete handle suite, whose dispose is replaced below so that it records which handle it
  // was given.
  HostHandleProcs handles = CompleteHandleProcs();
  HostDescriptorParameters params{};

  FakeDescriptors() {
    calls.clear();
    // The routine pointers from open onward are filled as an array of count slots, so every
    // routine is present before the ones the tests watch are set.
    void** r = reinterpret_cast<void**>(&read.open);
    void** w = reinterpret_cast<void**>(&write.open);
    // The unary + turns the captureless lambda into a plain function pointer that can be stored as
    // void*.
    for (int i = 0; i < kHostReadDescriptorProcsCount; ++i) r[i] = reinterpret_cast<void*>(+[] {});
    for (int i = 0; i < kHostWriteDescriptorProcsCount; ++i) w[i] = reinterpret_cast<void*>(+[] {});
    read.version = kHostReadDescriptorProcsVersion;
    read.count = kHostReadDescriptorProcsCount;
    write.version = kHostWriteDescriptorProcsVersion;
    write.count = kHostWriteDescriptorProcsCount;
    // open gives a token only when a descriptor is given, so parameters without one yield null.
    read.open = [](HostHandle d, const HostFourCC*) -> HostReadToken {
      calls.push_back("read open");
      return d != nullptr ? Fake<HostReadTokenObject>() : nullptr;
    };
    read.close = [](HostReadToken) -> HostErr {
      calls.push_back("read close");
      // -3 lets the test see that KitCloseReadDescriptor hands back the close's own result.
      return -3;
    };
    write.open = []() -> HostWriteToken {
      calls.push_back("write open");
      return Fake<HostWriteTokenObject>();
    };
    write.close = [](HostWriteToken, HostHandle* d) -> HostErr {
      calls.push_back("write close");
      *d = Fake<HostHandleObject>();
      return 0;
    };
    handles.dispose = [](HostHandle h) {
      calls.push_back(h == Fake<HostHandleObject>() ? "dispose new" : "dispose old");
    };
    params.version = kHostDescriptorParametersVersion;
    params.readProcs = &read;
    params.writeProcs = &write;
  }
};

TEST(HostKit, DescriptorParametersCountOnlyWhenBothSuitesAreComplete) {
  FakeDescriptors f;
  EXPECT_TRUE(KitDescriptorParamsAvailable(&f.params));
  EXPECT_FALSE(KitDescriptorParamsAvailable(nullptr));
  // A fresh g is built for each slot, so exactly one routine is missing each time.
  for (int i = 0; i < kHostReadDescriptorProcsCount; ++i) {
    FakeDescriptors g;
    reinterpret_cast<void**>(&g.read.open)[i] = nullptr;
    EXPECT_FALSE(KitDescriptorParamsAvailable(&g.params)) << "read routine " << i;
  }
  for (int i = 0; i < kHostWriteDescriptorProcsCount; ++i) {
    FakeDescriptors g;
    reinterpret_cast<void**>(&g.write.open)[i] = nullptr;
    EXPECT_FALSE(KitDescriptorParamsAvailable(&g.params)) << "write routine " << i;
  }
  // A parameters version of 1 is refused, and so is a read suite whose count is one short even
  // though all its routines are set.
  FakeDescriptors v;
  v.params.version = 1;
  EXPECT_FALSE(KitDescriptorParamsAvailable(&v.params));
  v.params.version = 0;
  v.read.count = kHostReadDescriptorProcsCount - 1;
  EXPECT_FALSE(KitDescriptorParamsAvailable(&v.params));
}

// Only kHostPlayDisplay shows the dialog; not displaying, silent, the out-of-range 7 and null
// parameters all do not.
TEST(HostKit, ShowDialogOnlyWhenPlayInformationAsksForIt) {
  FakeDescriptors f;
  const std::int16_t plays[] = {kHostPlayDontDisplay, kHostPlayDisplay, kHostPlaySilent, 7};
  for (std::int16_t play : plays) {
    f.params.playInfo = play;
    EXPECT_EQ(KitShouldShowDialog(&f.params), play == kHostPlayDisplay) << play;
  }
  EXPECT_FALSE(KitShouldShowDialog(nullptr));
}

TEST(HostKit, ClosingAReaderDisposesTheHostsDescriptor) {
  FakeDescriptors f;
  // This is the same pointer dispose calls "new", so the record shows this very descriptor being
  // disposed after the close.
  f.params.descriptor = Fake<HostHandleObject>();
  HostReadToken token = KitOpenReadDescriptor(&f.params, nullptr);
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(KitCloseReadDescriptor(&f.params, &f.handles, &token), -3);  // the close's own result
  EXPECT_EQ(token, nullptr);
  EXPECT_EQ(f.params.descriptor, nullptr);
  EXPECT_EQ(FakeDescriptors::calls, (std::vector<std::string>{"read open", "read close", "dispose new"}));

  // params{} leaves the descriptor null, so the fake open returns no token.
  FakeDescriptors none;  // no descriptor: nothing to read
  EXPECT_EQ(KitOpenReadDescriptor(&none.params, nullptr), nullptr);
}

TEST(HostKit, ClosingAWriterReplacesTheDescriptorOnce) {
  FakeDescriptors f;
  // old is never read; its address is only a handle that differs from Fake<HostHandleObject>.
  int old;
  f.params.descriptor = reinterpret_cast<HostHandle>(&old);
  f.params.recordInfo = 5;
  HostWriteToken token = KitOpenWriteDescriptor(&f.params);
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(KitCloseWriteDescriptor(&f.params, &f.handles, &token), 0);
  EXPECT_EQ(token, nullptr);
  EXPECT_EQ(f.params.descriptor, Fake<HostHandleObject>());
  EXPECT_EQ(f.params.recordInfo, 0);
  // The old descriptor is disposed before the suite's close writes the new one, and recordInfo is
  // zeroed along the way.
  EXPECT_EQ(FakeDescriptors::calls, (std::vector<std::string>{"write open", "dispose old", "write close"}));
}

// Property lists written here independently of the reader.
struct PiplWriter {
  // Six header bytes: byte 0 is checked as a version (a 1 there is refused below), and bytes 2–5
  // hold the property count.
  std::vector<std::uint8_t> bytes{0, 0, 0, 0, 0, 0};
  std::uint32_t count = 0;
  // Little-endian, byte by byte, whatever the machine's order.
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
  }
  void Property(HostFourCC key, const std::vector<std::uint8_t>& data) {
    U32(kPiplVendor);
    U32(key);
    U32(0);
    U32(std::uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    while (bytes.size() % 4 != 2) bytes.push_back(0);  // the list starts 2 bytes off a multiple of 4
    ++count;
    // The count is rewritten after every property, so the header always matches the properties
    // written so far.
    std::memcpy(&bytes[2], &count, 4);
  }
};

TEST(Pipl, ReadsPropertiesAndTheirValues) {
  PiplWriter w;
  w.Property(HostCode("kind"), {0x46, 0x49, 0x42, 0x38});
  w.Property(HostCode("name"), {3, 'a', 'b', 'c'});
  w.Property(HostCode("wx86"), {'E', 'N', 'T', 0});
  // Five bytes read as 16-bit values: 0xFF,0x7F gives 32767 and 0x01,0x00 gives 1, while offset 4
  // has only one byte left and reads as 0.
  w.Property(HostCode("mxsz"), {0xFF, 0x7F, 0x01, 0x00, 0x09});
  std::vector<PiplProperty> props;
  ASSERT_TRUE(ReadPipl(w.bytes.data(), w.bytes.size(), &props));
  ASSERT_EQ(props.size(), 4u);
  EXPECT_EQ(PiplUint32(*FindPiplProperty(props, HostCode("kind")), 0), HostCode("8BIF"));
  EXPECT_EQ(PiplPascalString(*FindPiplProperty(props, HostCode("name"))), "abc");
  EXPECT_EQ(PiplCString(*FindPiplProperty(props, HostCode("wx86")), 0), "ENT");
  const PiplProperty& size = *FindPiplProperty(props, HostCode("mxsz"));
  EXPECT_EQ(size.data.size(), 5u);
  EXPECT_EQ(PiplInt16(size, 0), 32767);
  EXPECT_EQ(PiplInt16(size, 2), 1);
  EXPECT_EQ(PiplInt16(size, 4), 0);  // past the end
  EXPECT_EQ(FindPiplProperty(props, HostCode("none")), nullptr);
}

// A correct list is refused when it is cut at any length short of whole, has an extra byte, has a
// nonzero padding byte, claims a huge length, or has a changed version byte. After the last
// refusal props is empty again.
TEST(Pipl, RefusesListsThatAreNotWhole) {
  PiplWriter w;
  w.Property(HostCode("kind"), {1, 2, 3, 4});
  w.Property(HostCode("enbl"), {'t', 'r', 'u', 'e', 0});
  std::vector<PiplProperty> props;
  ASSERT_TRUE(ReadPipl(w.bytes.data(), w.bytes.size(), &props));
  for (std::size_t cut = 0; cut < w.bytes.size(); ++cut)
    EXPECT_FALSE(ReadPipl(w.bytes.data(), cut, &props)) << "cut at " << cut;
  std::vector<std::uint8_t> extra = w.bytes;
  extra.push_back(0);
  EXPECT_FALSE(ReadPipl(extra.data(), extra.size(), &props));
  std::vector<std::uint8_t> padding = w.bytes;
  padding.back() = 1;  // a padding byte of the second property
  EXPECT_FALSE(ReadPipl(padding.data(), padding.size(), &props));
  std::vector<std::uint8_t> huge = w.bytes;
  // Offset 18 is the first property's length word: 6 header bytes, then vendor, key and the zero
  // word of 4 bytes each.
  huge[6 + 12] = 0xFF, huge[6 + 13] = 0xFF, huge[6 + 14] = 0xFF, huge[6 + 15] = 0xFF;
  EXPECT_FALSE(ReadPipl(huge.data(), huge.size(), &props));
  std::vector<std::uint8_t> version = w.bytes;
  version[0] = 1;
  EXPECT_FALSE(ReadPipl(version.data(), version.size(), &props));
  EXPECT_TRUE(props.empty());
}

// Terminology bytes laid out by the rules of the format, independently of the reader.
struct TerminologyWriter {
  // Little-endian 16- and 32-bit values; Text writes a length byte and the characters, then pads
  // with a zero to an even total.
  std::vector<std::uint8_t> bytes;
  void U16(std::uint16_t v) { bytes.push_back(std::uint8_t(v)), bytes.push_back(std::uint8_t(v >> 8)); }
  void U32(std::uint32_t v) { U16(std::uint16_t(v)), U16(std::uint16_t(v >> 16)); }
  void Text(const std::string& s) {
    bytes.push_back(std::uint8_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    if (bytes.size() % 2 != 0) bytes.push_back(0);
  }
};

// Layout: 2 header bytes, then language, script and suite count at offsets 2, 4 and 6; the vendor
// text starts at 8. Its length byte and six characters end at 15, where the padding byte goes.
TerminologyWriter OneSuite() {
  TerminologyWriter w;
  w.bytes = {1, 0};
  w.U16(0), w.U16(0), w.U16(1);                                  // language, script, one suite
  w.Text("Vendor"), w.Text("Suite"), w.U32(HostCode("sui#"));   // "Vendor" ends odd: a padding byte
  w.U16(1), w.U16(2), w.U16(0), w.U16(1);                        // level, version, no events, one class
  w.Text("Class"), w.U32(HostCode("clsX")), w.Text("");
  w.U16(2);
  w.Text("Folder"), w.U32(HostCode("fldr")), w.U32(HostCode("Pth ")), w.Text("where"), w.U16(0);
  w.Text("Mode"), w.U32(HostCode("mode")), w.U32(HostCode("mdEn")), w.Text(""), w.U16(0x8000);
  w.U16(0), w.U16(0), w.U16(1);  // no elements or comparisons, one enumeration
  w.U32(HostCode("mdEn")), w.U16(2);
  w.Text("Pro"), w.U32(HostCode("mdPr")), w.Text("");
  w.Text("Web"), w.U32(HostCode("mdWb")), w.Text("small");
  return w;
}

TEST(Terminology, ReadsSuitesClassesPropertiesAndEnumerations) {
  const TerminologyWriter w = OneSuite();
  Terminology t;
  ASSERT_TRUE(ReadTerminology(w.bytes.data(), w.bytes.size(), &t));
  EXPECT_EQ(t.major, 1);
  ASSERT_EQ(t.suites.size(), 1u);
  const TerminologySuite& s = t.suites[0];
  EXPECT_EQ(s.vendor, "Vendor");
  EXPECT_EQ(s.code, HostCode("sui#"));
  EXPECT_EQ(s.version, 2);
  ASSERT_EQ(s.classes.size(), 1u);
  ASSERT_EQ(s.classes[0].properties.size(), 2u);
  EXPECT_EQ(s.classes[0].properties[0].description, "where");
  EXPECT_EQ(s.classes[0].properties[1].type, HostCode("mdEn"));
  EXPECT_EQ(s.classes[0].properties[1].flags, 0x8000);
  ASSERT_EQ(s.enumerations.size(), 1u);
  ASSERT_EQ(s.enumerations[0].values.size(), 2u);
  EXPECT_EQ(s.enumerations[0].values[1].code, HostCode("mdWb"));
  EXPECT_EQ(s.enumerations[0].values[1].description, "small");
}

// Any cut, an extra byte, a nonzero padding byte, an event count with no events behind it, and a
// negative suite count are each refused, and the suites are left empty.
TEST(Terminology, RefusesWhatIsNotWhole) {
  const TerminologyWriter w = OneSuite();
  Terminology t;
  for (std::size_t cut = 0; cut < w.bytes.size(); ++cut)
    EXPECT_FALSE(ReadTerminology(w.bytes.data(), cut, &t)) << "cut at " << cut;
  std::vector<std::uint8_t> extra = w.bytes;
  extra.push_back(0);
  EXPECT_FALSE(ReadTerminology(extra.data(), extra.size(), &t));
  std::vector<std::uint8_t> padding = w.bytes;
  padding[8 + 7] = 1;  // the byte after "Vendor"
  EXPECT_FALSE(ReadTerminology(padding.data(), padding.size(), &t));
  // Offset 30 = 8 bytes of header and counts + 8 for "Vendor" with its padding + 6 for "Suite" + 4
  // for the suite code + 4 for level and version.
  std::vector<std::uint8_t> events = w.bytes;
  events[8 + 8 + 6 + 4 + 4] = 1;  // an event count
  EXPECT_FALSE(ReadTerminology(events.data(), events.size(), &t));
  std::vector<std::uint8_t> negative = w.bytes;
  // Byte 7 is the high byte of the little-endian suite count at offset 6.
  negative[7] = 0x80;  // a suite count below 0
  EXPECT_FALSE(ReadTerminology(negative.data(), negative.size(), &t));
  EXPECT_TRUE(t.suites.empty());
}

}  // namespace
