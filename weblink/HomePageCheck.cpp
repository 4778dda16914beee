/*
 * Checks a home-page address by its prefix, its host and each byte, and centres the minimised
 * icon.
 */
#include "weblink/HomePageCheck.h"

namespace ov::weblink {

bool IsSafeHomePageUrl(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.substr(0, kScheme.size()) != kScheme) return false;
  if (url.size() == kScheme.size() || url[kScheme.size()] == '/') return false;  // no host
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // As unsigned bytes, NUL, blanks, controls and every non-ASCII byte are refused.
    if (u <= 0x20 || u >= 0x7F || c == '"' || c == '\'' || c == '\\') return false;
  }
  return true;
}

IconPosition MinimisedIconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
  // Width 101, icon 32: (101-32+1)/2 = 35.
  return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

}  // namespace ov::weblink
