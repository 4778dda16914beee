# Raw data of generated resource scripts: 16-bit words collected into resource-script text,
# eight to a line. ov2lib1's generator includes it (a cmake -P
# script).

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
