#include "plugin/export/output/NameBoxCheck.h"

#include "plugin/export/output/OutputPath.h"

namespace ov::fractal {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

NameBoxCheck CheckNameBox(std::string_view text) {
  NameBoxCheck check;
  // The path buffer holds the name, ".fif" where it replaces nothing, and the NUL.
  if (text.size() + 1 > kOutputPathCapacity) return check;
  std::string name(text);
  for (char& c : name) c = Lower(c);

  // Drive and folder run to the last separator; the extension is the last segment's text
  // from its last dot.
  const std::size_t segment = name.find_last_of("\\/:");
  const std::size_t start = segment == std::string::npos ? 0 : segment + 1;
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot < start) dot = name.size();
  const std::string_view base = std::string_view(name).substr(start, dot - start);
  const std::string_view extension = std::string_view(name).substr(dot);

  constexpr std::string_view kUntitled = "untitled";
  if (base.substr(0, kUntitled.size()) == kUntitled) {
    check.askUntitled = true;
    check.untitled = std::string(base);
    check.untitled[0] = 'U';
  }
  if (extension == ".fif") {
    check.accept = true;
    return check;
  }
  char replacement[kOutputPathCapacity];
  name.copy(replacement, name.size());
  replacement[name.size()] = '\0';
  if (!SetFifExtension(replacement, sizeof replacement)) return check;
  check.replace = true;
  check.replacement = replacement;
  return check;
}

}  // namespace ov::fractal
