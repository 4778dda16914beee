// Failure texts, the cancel note's clock rule and what the entry point makes of exceptions.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "plugin/format/failure/CException.h"
#include "plugin/format/failure/ExceptionResult.h"
#include "plugin/format/failure/FailureText.h"

namespace ov::format {
namespace {

// The prefix that begins each expected text below. The -108 row writes the same words out in full,
// so that row also checks this constant.
const std::string kOpening = "Orvanta Message:\n\nFailed because ";
// A lock-up hint that appears only in the two exception texts (-8502 and -8501). It sits between
// the sentence and the code in parentheses.
const std::string kHang = "\n\n(If the editor locks up, press CTRL-ALT-DEL, select the editor and then 'EndTask')";

// Each text is the opening, one sentence, then the code in parentheses. Only -8507 also takes the
// plug-in's file name, so both build names are tried for it. -18053 shares the future-version
// sentence with -8504.
TEST(FailureText, EveryCodeGivesItsExactText) {
  struct Case {
    std::int16_t code;
    const char* fileName;
    std::string expected;
  };
  // Codes close to listed ones still get the generic program text. Examples are -8002, -8500,
  // -30500 and -30501, and also -17999 and -18201, which sit one step outside the codec range
  // -18200..-18000.
  const Case cases[] = {
      {-8507, "Orvanta 2.8bi",
       kOpening + "the plug-in filename was incorrect. Re-install or ensure that the name of the file is Orvanta 2.8bi (-8507)"},
      {-8507, "Orvanta 2 FIF.8bi",
       kOpening + "the plug-in filename was incorrect. Re-install or ensure that the name of the file is Orvanta 2 FIF.8bi (-8507)"},
      {-8505, "Orvanta 2.8bi", kOpening + "of a problem with the image file. (-8505)"},
      {-8504, "Orvanta 2.8bi",
       kOpening + "this image was created with an unsupported future version of the image encoder. (-8504)"},
      {-18053, "Orvanta 2.8bi",
       kOpening + "this image was created with an unsupported future version of the image encoder. (-18053)"},
      {-8503, "Orvanta 2.8bi", kOpening + "this image was created with an unsupported version of the image encoder. (-8503)"},
      {-8502, "Orvanta 2.8bi", kOpening + "of a bad exception." + kHang + " (-8502)"},
      {-8501, "Orvanta 2.8bi", kOpening + "of an exception error." + kHang + " (-8501)"},
      {-108, "Orvanta 2.8bi", "Orvanta Message:\n\nFailed because there is not enough RAM available. (-108)"},
      {-18004, "Orvanta 2.8bi", kOpening + "there is not enough RAM available. (-18004)"},
      {-18006, "Orvanta 2.8bi",
       kOpening + "an output color mode was specified which was invalid for the color mode of the file. (-18006)"},
      // The codec's range, both ends included.
      {-18020, "Orvanta 2.8bi", kOpening + "of a problem with the image encoder/decoder. (-18020)"},
      {-18000, "Orvanta 2.8bi", kOpening + "of a problem with the image encoder/decoder. (-18000)"},
      {-18200, "Orvanta 2.8bi", kOpening + "of a problem with the image encoder/decoder. (-18200)"},
      // Just outside it, and the other codes.
      {-17999, "Orvanta 2.8bi", kOpening + "of a problem with the program. (-17999)"},
      {-18201, "Orvanta 2.8bi", kOpening + "of a problem with the program. (-18201)"},
      {-8002, "Orvanta 2.8bi", kOpening + "of a problem with the program. (-8002)"},
      {-8500, "Orvanta 2.8bi", kOpening + "of a problem with the program. (-8500)"},
      {-30500, "Orvanta 2.8bi", kOpening + "of a problem with the program. (-30500)"},
      {-30501, "Orvanta 2.8bi", kOpening + "of a problem with the program. (-30501)"},
      {-50, "Orvanta 2.8bi", kOpening + "of a problem with the program. (-50)"},
  };
  // The code is streamed into the failure message so that a failing row can be identified; every
  // row fails at the same source line.
  for (const Case& c : cases) EXPECT_EQ(FailureText(c.code, c.fileName), c.expected) << c.code;
}

TEST(FailureText, CancelNoteNamesTheHomePage) {
  // The home page address is appended verbatim after "Questions at ", with nothing added after it.
  EXPECT_EQ(CancelNoteText("https://orvanta.example/"),
            "User Abort.\n\nNOTE:\n\nIf it takes too long to open and scale, see 'Windows Virtual Memory Notes' in "
            "Frequently Asked Questions at https://orvanta.example/");
}

TEST(ReadContinueClock, NoteOnlyAfterMoreThanEightMinutesAndOnlyOnce) {
  // Eight minutes is 4,800,000,000 of these ticks, which is past the int32_t range, so every time
  // here is int64_t.
  constexpr std::int64_t kMinute = 600'000'000;  // 100-ns units
  const std::int64_t start = 132'000'000'000'000'000;  // some day in 2019
  struct Case {
    const char* name;
    bool started;
    std::int64_t elapsed;
    bool note;
  };
  // The threshold is strict. Exactly 8 * kMinute gives no note, but one tick more does. A negative
  // elapsed time never counts, and a clock that was never started never reports.
  const Case cases[] = {
      {"nine minutes", true, 9 * kMinute, true},
      {"seven minutes", true, 7 * kMinute, false},
      {"exactly eight minutes", true, 8 * kMinute, false},
      {"a tick past eight minutes", true, 8 * kMinute + 1, true},
      {"an hour", true, 60 * kMinute, true},
      {"clock set back", true, -9 * kMinute, false},
      {"outside a read continue", false, 9 * kMinute, false},
  };
  for (const Case& c : cases) {
    // A fresh clock for each row, so a note taken in one row cannot affect the next.
    ReadContinueClock clock;
    if (c.started) clock.Start(start);
    // TakeCancelNote answers whether the note is due at the given time. The lines below show that
    // it also stops the clock, whether or not a note was given.
    EXPECT_EQ(clock.TakeCancelNote(start + c.elapsed), c.note) << c.name;
    // The flag is gone after the first cancel: a second one in the same call shows nothing.
    EXPECT_FALSE(clock.Running()) << c.name;
    // Even a minute later nothing is reported, because the first take already cleared the running
    // flag.
    EXPECT_FALSE(clock.TakeCancelNote(start + c.elapsed + kMinute)) << c.name;
  }
  // Clear stops a started clock, so no note appears even ten minutes on.
  ReadContinueClock cleared;
  cleared.Start(start);
  cleared.Clear();
  EXPECT_FALSE(cleared.TakeCancelNote(start + 10 * kMinute));
}

// Runs the thrower and classifies the exception in flight through OutcomeOf. {-1, -1} is returned
// only if the function returns without throwing, and no row expects that.
ExceptionOutcome OutcomeOfThrow(void (*thrower)()) {
  try {
    thrower();
  } catch (...) {
    return OutcomeOf(std::current_exception());
  }
  return {-1, -1};
}

TEST(ExceptionResult, EachExceptionGivesItsResultAndIsReportedOnce) {
  struct Case {
    const char* name;
    void (*thrower)();
    std::int16_t result;
    std::int16_t report;
  };
  // A CException returns the magnitude of its code (-50 and 7 both give their absolute value, and
  // INT16_MIN saturates to INT16_MAX) with report 0, so it is not shown again. Other exceptions
  // return a positive code and report its negative for display: bad_alloc gives 108, bad_exception
  // gives 8502, and any other exception, standard or not, gives 8501.
  const Case cases[] = {
      {"reported failure", [] { throw CException(-30501, "PIUtil", 132); }, 30501, 0},
      {"reported out of memory", [] { throw CException(-108, "EntryPoint", 458); }, 108, 0},
      {"host code passed on", [] { throw CException(-50, "PIUtil", 70); }, 50, 0},
      {"positive host code", [] { throw CException(7, "PIUtil", 70); }, 7, 0},
      {"most negative code", [] { throw CException(INT16_MIN, "PIUtil", 70); }, INT16_MAX, 0},
      {"standard out of memory", [] { throw std::bad_alloc(); }, 108, -108},
      {"bad exception", [] { throw std::bad_exception(); }, 8502, -8502},
      {"other standard exception", [] { throw std::runtime_error("x"); }, 8501, -8501},
      {"anything else", [] { throw 42; }, 8501, -8501},
  };
  for (const Case& c : cases) {
    const ExceptionOutcome o = OutcomeOfThrow(c.thrower);
    EXPECT_EQ(o.result, c.result) << c.name;
    EXPECT_EQ(o.report, c.report) << c.name;
  }
}

TEST(CException, CarriesCodeUnitAndLine) {
  // The copy must keep the code, unit name and line. what(), read through the std::exception base,
  // is the fixed text "CException" rather than anything built from those fields.
  const CException e(-8507, "EntryPoint", 471);
  const CException copy(e);
  const std::exception& base = copy;
  EXPECT_STREQ(base.what(), "CException");
  EXPECT_EQ(copy.Code(), -8507);
  EXPECT_STREQ(copy.GetFile(), "EntryPoint");
  EXPECT_EQ(copy.GetLine(), 471);
}

}  // namespace
}  // namespace ov::format
