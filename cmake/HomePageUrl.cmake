# The check of the maker's home-page address, kept apart so it can be tested in script mode.
# out becomes empty for a good address, else a sentence saying what is wrong with it.
function(ov_home_page_url_problem url out)
  if(NOT url MATCHES "^https://")
    set(${out} "it must be an absolute https address (https://host/...)" PARENT_SCOPE)
  elseif(NOT url MATCHES "^https://[^/]")
    set(${out} "it names no host after https://" PARENT_SCOPE)
  # Printable ASCII without blanks, quotes or backslashes: the address is drawn as text,
  # handed to the shell and compiled into a C string.
  elseif(NOT url MATCHES "^[]!#-&(-[^-~]+$")
    set(${out} "it may hold only printable characters without blanks, quotes or backslashes" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
