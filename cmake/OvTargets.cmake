# Helpers that every subsystem folder uses to declare its libraries, tests, benchmarks
# and fuzz targets, so the three builds (native, win64, win32) stay one description.
#
# Native test builds compile each library twice: the plain library (benchmarks, tools; built
# only when something links it) and a "_san" twin with AddressSanitizer and
# UndefinedBehaviorSanitizer that the tests link.

# Test programs and the fuzz build compile at -O1: with the sanitizers, -O2 took more than
# twice the compile time (measured). The sanitized library twins keep the build type's
# optimisation: at -O1 the tests ran up to a fifth longer (measured).
set(OV_TEST_OPTIMIZE -O1)
set(OV_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -UNDEBUG ${OV_TEST_OPTIMIZE})
set(OV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer -UNDEBUG)

function(_ov_san_names out)
  set(result "")
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib}_san)
      list(APPEND result ${lib}_san)
    else()
      list(APPEND result ${lib})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# ov_add_library(name SOURCES ... [DEPS ov libraries] [LIBS other libraries])
function(ov_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_LIBS})
  if(OV_FUZZ)
    target_compile_options(${name} PRIVATE ${OV_FUZZ_FLAGS})
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  if(OV_SANITIZE)
    # The tests link the twin; the plain library is built only for what links it (the
    # benchmarks build in a tree of their own).
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    add_library(${name}_san STATIC ${A_SOURCES})
    target_include_directories(${name}_san PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name}_san PUBLIC ${OV_SAN_FLAGS})
    target_link_options(${name}_san PUBLIC -fsanitize=address,undefined)
    _ov_san_names(deps ${A_DEPS})
    target_link_libraries(${name}_san PUBLIC ${deps} ${A_LIBS})
  endif()
endfunction()

# ov_add_test(name SOURCES ... [DEPS ov libraries] [LIBS other libraries])
# One program per subsystem area; all its cases run in one process (cheap under Wine).
function(ov_add_test name)
  if(NOT OV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _ov_san_names(deps ${A_DEPS} ov_testsupport)
  target_link_libraries(${name} PRIVATE ${deps} ${A_LIBS} GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    OV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    OV_TESTIMAGES_DIR="${OV_TESTIMAGES_DIR}")
  target_compile_options(${name} PRIVATE ${OV_TEST_OPTIMIZE})
  if(OV_SANITIZE)
    target_compile_options(${name} PRIVATE ${OV_SAN_FLAGS})
    target_link_options(${name} PRIVATE -fsanitize=address,undefined)
  endif()
  if(OV_RUN_TESTS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${OV_TEST_ENV}")
  endif()
endfunction()

# ov_add_benchmark(name SOURCES ... [DEPS ...] [LIBS ...]): native only, optimised, no sanitizers.
function(ov_add_benchmark name)
  if(NOT OV_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${A_DEPS} ${A_LIBS})
  target_compile_definitions(${name} PRIVATE OV_TESTIMAGES_DIR="${OV_TESTIMAGES_DIR}")
endfunction()

# ov_add_fuzzer(name SOURCES ... DEPS ... CORPUS dir [SECONDS n]): a libFuzzer target
# (clang, OV_FUZZ builds only), run by ctest for a bounded time over its seed corpus. A
# single allocation of 256 MB or more counts as a finding: no input of these small
# corpora may make a reader allocate what its bytes cannot back.
function(ov_add_fuzzer name)
  if(NOT OV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "SECONDS" "SOURCES;DEPS;LIBS;CORPUS" ${ARGN})  # CORPUS: one folder or more
  if(NOT A_SECONDS)
    set(A_SECONDS 20)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
    ${OV_TEST_OPTIMIZE})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_DEPS} ${A_LIBS})
  # Findings go to a scratch corpus in the build tree; the kept seeds stay untouched.
  set(work ${PROJECT_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${A_SECONDS} -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256
            -artifact_prefix=${PROJECT_BINARY_DIR}/fuzz-artifacts- ${work} ${A_CORPUS})
endfunction()

# ov_link_tool(target libraries...): a tool run by hand links the sanitized twins where the
# build makes them, so that the test build compiles it without the plain libraries.
function(ov_link_tool target)
  _ov_san_names(libs ${ARGN})
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()
