// The home page OvLink hands to the shell, and the run-time check it passes first: the same
// rule the build applies to the setting, so an address the build would refuse is never opened.
#pragma once

#include <string_view>

namespace ov::weblink {

// An absolute https address naming a host, in printable ASCII without blanks, quotes or
// backslashes (it is handed to the shell as it stands).
bool IsSafeHomePageUrl(std::string_view url);

// Where the minimised dialog draws its icon: centred, the odd pixel to the right and below.
struct IconPosition {
  int x;
  int y;
};
IconPosition MinimisedIconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight);

}  // namespace ov::weblink
