# The pictures carry the version the build gives itself (project VERSION): they are drawn by
# tools/art/GenerateArt.py, which notes the version it drew in tools/art/ArtVersion.txt. A
# build whose version the pictures do not show stops here.
set(_art_stamp ${PROJECT_SOURCE_DIR}/tools/art/ArtVersion.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_art_stamp})
file(STRINGS ${_art_stamp} OV_ART_VERSION LIMIT_COUNT 1)
if(NOT OV_ART_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The pictures show version \"${OV_ART_VERSION}\" and the build is ${PROJECT_VERSION}: "
                      "run tools/art/GenerateArt.py and commit what it writes.")
endif()
