# The maker's home-page address: opened by OvLink, drawn as the About box's link and named
# by the note after a long read is cancelled. One setting, one generated header.
set(OV_HOME_PAGE_URL "https://orvanta.example/" CACHE STRING "The maker's home page (an absolute https address)")
include(${CMAKE_CURRENT_LIST_DIR}/HomePageUrl.cmake)
ov_home_page_url_problem("${OV_HOME_PAGE_URL}" _ov_url_problem)
if(_ov_url_problem)
  message(FATAL_ERROR "OV_HOME_PAGE_URL \"${OV_HOME_PAGE_URL}\" cannot be used: ${_ov_url_problem}.")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/OvHomePage.h.in ${PROJECT_BINARY_DIR}/generated/OvHomePage.h @ONLY)
add_library(ov_homepage INTERFACE)
target_include_directories(ov_homepage INTERFACE ${PROJECT_BINARY_DIR}/generated)
