/*
 * Parses a scripting terminology resource into nested suites, classes, properties, enumerations
 * and values. Reader makes every read fail once the bytes run out. After a failure every read
 * returns 0 or an empty text, and each loop also stops on failure. A single end check then rejects
 * both broken input and bytes left over.
 */
#include "platform/hostapi/Terminology.h"

namespace {

// A bounded reader: every read checks the bytes left, and a failed read sticks.
class Reader {
 public:
  Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && at_ == size_; }

  std::uint8_t U8() {
    // The comma expression records the failure and then returns 0.
    if (!ok_ || at_ >= size_) return Fail(), 0;
    return bytes_[at_++];
  }
  std::uint16_t U16() {
    const std::uint16_t low = U8();
    // The low byte is read first. Once failed, both halves are 0.
    return std::uint16_t(low | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | (std::uint32_t(U16()) << 16);
  }
  // A count of 0 or more.
  std::int16_t Count() {
    // Values of 0x8000 and above are negative and fail; 0xFFFF becomes -1.
    const auto n = std::int16_t(U16());
    if (n < 0) Fail();
    return ok_ ? n : 0;
  }
  // A length-prefixed text and the zero byte that evens the offset after it.
  std::string Text() {
    const std::uint8_t length = U8();
    // at_ never exceeds size_, so the subtraction is safe.
    if (!ok_ || size_ - at_ < length) return Fail(), std::string();
    std::string text(reinterpret_cast<const char*>(bytes_ + at_), length);
    at_ += length;
    // The check comes after the characters: a length byte at 4 with 2 characters leaves at_ at 7,
    // so one zero byte follows. With 3 characters at_ is 8 and no byte follows.
    if (at_ % 2 != 0 && U8() != 0) Fail();
    return text;
  }
  void Fail() { ok_ = false; }

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

bool ReadTerminology(const std::uint8_t* bytes, std::size_t size, Terminology* t) {
  *t = Terminology{};
  // Non-null bytes with size 0 fail on the first read and are rejected at the end.
  if (bytes == nullptr) return false;
  Reader r(bytes, size);
  t->major = r.U8();
  t->minor = r.U8();
  t->language = std::int16_t(r.U16());
  t->script = std::int16_t(r.U16());
  for (std::int16_t s = r.Count(); s > 0 && r.ok(); --s) {
    TerminologySuite suite;
    suite.vendor = r.Text();
    suite.description = r.Text();
    suite.code = r.U32();
    suite.level = std::int16_t(r.U16());
    suite.version = std::int16_t(r.U16());
    // Any events, elements or comparisons fail the whole read, because they are not read here.
    if (r.Count() != 0) r.Fail();  // events
    for (std::int16_t c = r.Count(); c > 0 && r.ok(); --c) {
      TerminologyClass cls;
      cls.name = r.Text();
      cls.code = r.U32();
      cls.description = r.Text();
      for (std::int16_t p = r.Count(); p > 0 && r.ok(); --p) {
        TerminologyProperty property;
        property.name = r.Text();
        property.key = r.U32();
        property.type = r.U32();
        property.description = r.Text();
        property.flags = r.U16();
        cls.properties.push_back(property);
      }
      if (r.Count() != 0) r.Fail();  // elements
      suite.classes.push_back(cls);
    }
    if (r.Count() != 0) r.Fail();  // comparisons
    for (std::int16_t e = r.Count(); e > 0 && r.ok(); --e) {
      TerminologyEnumeration enumeration;
      enumeration.code = r.U32();
      for (std::int16_t v = r.Count(); v > 0 && r.ok(); --v) {
        TerminologyValue value;
        value.name = r.Text();
        value.code = r.U32();
        value.description = r.Text();
        enumeration.values.push_back(value);
      }
      suite.enumerations.push_back(enumeration);
    }
    t->suites.push_back(suite);
  }
  // A failed read or leftover bytes discards everything parsed so far.
  if (!r.AtEnd()) {
    *t = Terminology{};
    return false;
  }
  return true;
}
