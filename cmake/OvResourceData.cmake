# Raw data of generated resource scripts: 16-bit words collected into resource-script text,
# eight to a line (32-bit values as two words), and solid-colour placeholder pictures. Both
# plug-ins' generators include it (cmake -P scripts), so no binary file is checked in.

set(words_text "")
set(words_line "")
set(words_count 0)
macro(ov_word value)
  math(EXPR _w "${value}" OUTPUT_FORMAT HEXADECIMAL)
  if(words_count GREATER 0)
    string(APPEND words_line ", ")
  endif()
  string(APPEND words_line "${_w}")
  math(EXPR words_count "${words_count} + 1")
  if(words_count EQUAL 8)
    string(APPEND words_text "  ${words_line},\n")
    set(words_line "")
    set(words_count 0)
  endif()
endmacro()
macro(ov_words_take out)
  if(words_count GREATER 0)
    string(APPEND words_text "  ${words_line},\n")
  endif()
  string(REGEX REPLACE ",\n$" "\n" ${out} "${words_text}")  # no comma after the last word
  set(words_text "")
  set(words_line "")
  set(words_count 0)
endmacro()
macro(ov_dword value)  # a 32-bit little-endian value as two words
  ov_word("(${value}) & 65535")
  ov_word("((${value}) >> 16) & 65535")
endmacro()

# A 32-bit value as resource-script text ("0x...L", little-endian in the resource).
function(_ov_long out value)
  math(EXPR v "${value}" OUTPUT_FORMAT HEXADECIMAL)
  set(${out} "${v}L" PARENT_SCOPE)
endfunction()

# ov_placeholder_bitmap(out id width height red green blue): the resource-script text of
# bitmap id: a 24-bit DIB of that size in one solid colour, rows padded to four bytes.
# Placeholders stand where artwork will go; a distinct colour per picture lets a test that
# samples a window's pixels tell which picture was drawn where.
function(ov_placeholder_bitmap out id width height red green blue)
  math(EXPR row_bytes "(${width} * 3 + 3) / 4 * 4")
  math(EXPR image_bytes "${row_bytes} * ${height}")
  set(header "")
  foreach(v 40 ${width} ${height} "1 + 24 * 65536" 0 ${image_bytes} 2835 2835 0 0)
    _ov_long(t "${v}")
    string(APPEND header "${t}, ")
  endforeach()
  # Four pixels are twelve bytes: three 32-bit values, the colour's bytes blue, green, red.
  set(b ${blue})
  set(g ${green})
  set(r ${red})
  _ov_long(d0 "${b} + ${g} * 256 + ${r} * 65536 + ${b} * 16777216")
  _ov_long(d1 "${g} + ${r} * 256 + ${b} * 65536 + ${g} * 16777216")
  _ov_long(d2 "${r} + ${b} * 256 + ${g} * 65536 + ${r} * 16777216")
  math(EXPR groups "${width} / 4")
  math(EXPR rest "${width} % 4")
  string(REPEAT "${d0}, ${d1}, ${d2}, " ${groups} row)
  # The last one to three pixels and the row's padding fill one to three values.
  if(rest EQUAL 1)
    _ov_long(t "${b} + ${g} * 256 + ${r} * 65536")
    string(APPEND row "${t}, ")
  elseif(rest EQUAL 2)
    _ov_long(t "${g} + ${r} * 256")
    string(APPEND row "${d0}, ${t}, ")
  elseif(rest EQUAL 3)
    _ov_long(t "${r}")
    string(APPEND row "${d0}, ${d1}, ${t}, ")
  endif()
  string(REPEAT "${row}\n  " ${height} rows)
  string(REGEX REPLACE ", \n  $" "\n" rows "${rows}")
  set(${out} "${id} 2\nBEGIN\n  ${header}\n  ${rows}END\n" PARENT_SCOPE)
endfunction()
