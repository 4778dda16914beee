// The run-time check of the home page (the same rule the build applies to its setting) and
// the place of the minimised dialog's icon.
#include <gtest/gtest.h>

#include <string>

#include "OvHomePage.h"
#include "weblink/HomePageCheck.h"

namespace ov::weblink {
namespace {

TEST(HomePageCheck, AcceptsOnlyAbsoluteHttpsAddressesTheShellTakesAsTheyStand) {
  for (const char* good : {"https://orvanta.example/", "https://orvanta.example",
                           "https://www.orvanta.example/faq/index.html?topic=vm&lang=en#notes",
                           "https://[2001:db8::1]:8443/path~x"})
    EXPECT_TRUE(IsSafeHomePageUrl(good)) << good;
  for (const std::string bad :
       {"http://orvanta.example/", "orvanta.example", "https:///path", "https://", "", "https:/orvanta.example",
        "https://orvanta.example/a b", "https://orvanta.example/\"quoted\"", "https://orvanta.example/it's",
        "https://orvanta.example\\path", "HTTPS://orvanta.example/", " https://orvanta.example/",
        "https://orvanta.example/\tx", "https://orvanta.example/caf\xC3\xA9", "https://orvanta.example/\x7F",
        "file:///C:/windows/system32/calc.exe", "https://orvanta.example/\" --new-window \"x"})
    EXPECT_FALSE(IsSafeHomePageUrl(bad)) << bad;
  // A terminator inside the text ends what the shell would see: refused.
  EXPECT_FALSE(IsSafeHomePageUrl(std::string("https://orvanta.example/\0x", 26)));
  // The build's own setting passes.
  EXPECT_TRUE(IsSafeHomePageUrl(OV_HOME_PAGE_URL));
}

TEST(HomePageCheck, TheMinimisedIconIsCentredWithTheOddPixelRightAndBelow) {
  struct Case {
    int clientWidth, clientHeight, iconWidth, iconHeight, x, y;
  };
  for (const Case& c : {Case{100, 50, 32, 32, 34, 9}, Case{101, 51, 32, 32, 35, 10}, Case{32, 32, 32, 32, 0, 0},
                        Case{33, 16, 16, 16, 9, 0}, Case{20, 20, 32, 32, -5, -5}}) {
    const IconPosition at = MinimisedIconPosition(c.clientWidth, c.clientHeight, c.iconWidth, c.iconHeight);
    EXPECT_EQ(at.x, c.x) << c.clientWidth << "x" << c.clientHeight;
    EXPECT_EQ(at.y, c.y) << c.clientWidth << "x" << c.clientHeight;
  }
}

}  // namespace
}  // namespace ov::weblink
