# Copies files into a folder, each only when it differs from the one there, as
# cmake -E copy_if_different does, but written beside it under a name of its own first and then
# renamed over it: a program that loads the file while a build installs it (a run beside the
# build, or a plug-in list that reads its neighbours) finds it whole, old or new, never missing
# or half written, and one that has the old file loaded keeps it.
# Usage: cmake -P CopyWhole.cmake <folder> <file>...
cmake_minimum_required(VERSION 3.20)
set(folder "${CMAKE_ARGV3}")
file(MAKE_DIRECTORY "${folder}")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 4 ${last})
  set(file "${CMAKE_ARGV${i}}")
  get_filename_component(name "${file}" NAME)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${file}" "${folder}/${name}"
                  RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(differs)
    # Not a plug-in's name (.8bi, .8be), so that no list of the folder's plug-ins takes it.
    string(RANDOM LENGTH 8 tag)
    set(part "${folder}/${name}.${tag}.part")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${file}" "${part}" RESULT_VARIABLE failed)
    if(failed)
      file(REMOVE "${part}")
      message(FATAL_ERROR "cannot copy ${file} to ${folder}")
    endif()
    file(RENAME "${part}" "${folder}/${name}")
  endif()
endforeach()
