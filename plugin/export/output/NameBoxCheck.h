// The save dialog's check of the name typed in its box when the user presses Export: the file
// must be a ".fif" file, and a name beginning "untitled" is confirmed first. The whole box is
// read (a path up to the output path's capacity), so no name is cut short and trapped.
#pragma once

#include <string>
#include <string_view>

namespace ov::fractal {

struct NameBoxCheck {
  // Ask first whether to use `untitled` (the base name with a capital U) as the file name;
  // on No the dialog stays.
  bool askUntitled = false;
  std::string untitled;
  // The name ends in ".fif": the system dialog goes on with it. Otherwise the dialog stays,
  // and when `replace` is set the box is given `replacement`: the name in lower case with
  // its extension replaced by (or given) ".fif".
  bool accept = false;
  bool replace = false;
  std::string replacement;
};

// text is the whole of the name box. A name too long for the output path (with its ".fif")
// is neither accepted nor replaced.
NameBoxCheck CheckNameBox(std::string_view text);

}  // namespace ov::fractal
