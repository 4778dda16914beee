# Script-mode test of the home-page address check: cmake -P HomePageUrlTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/HomePageUrl.cmake)

set(good
  "https://orvanta.example/"
  "https://orvanta.example"
  "https://www.orvanta.example/faq/index.html?topic=vm&lang=en#notes"
  "https://[2001:db8::1]:8443/path~x")
set(bad
  "http://orvanta.example/"
  "orvanta.example"
  "https:///path"
  "https://"
  "https://orvanta.example/a b"
  "https://orvanta.example/\"quoted\""
  "https://orvanta.example/it's"
  "https://orvanta.example\\path"
  "HTTPS://orvanta.example/"
  " https://orvanta.example/")
# A tab and a non-ASCII character.
string(ASCII 9 tab)
string(ASCII 195 169 eacute)
list(APPEND bad "https://orvanta.example/${tab}x" "https://orvanta.example/caf${eacute}")

set(failures 0)
foreach(url IN LISTS good)
  ov_home_page_url_problem("${url}" problem)
  if(problem)
    message(SEND_ERROR "refused a good address: ${url} (${problem})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(url IN LISTS bad)
  ov_home_page_url_problem("${url}" problem)
  if(NOT problem)
    message(SEND_ERROR "accepted a bad address: ${url}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} address checks failed")
endif()
