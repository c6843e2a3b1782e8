# Tests that an incremental build writes the notices again when what they
# are made from changes: glibc's record, the table of third parties,
# Trenvik's LICENSE, the notices' code. A small project in WORK takes
# cmake/Packaging.cmake as the real build does, with copies of the files
# it reads, links a static-pie "trenvik" and builds its notices; then each
# file is touched in turn, and ninja is asked what it would run again;
# last, glibc's record is changed as a glibc update would change it, and
# the copyright file built again must say so.
# Usage: cmake -D SOURCE=<source dir> -D WORK=<empty dir> -D CXX=<compiler>
#          -D NINJA=<ninja> -P cmake/tests/notices_rebuild_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE WORK CXX NINJA)
  if(NOT ${var})
    message(FATAL_ERROR "give -D ${var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
set(src "${WORK}/src")
set(build "${WORK}/build")
file(MAKE_DIRECTORY "${src}")
foreach(part cmake packaging man LICENSE)
  file(COPY "${SOURCE}/${part}" DESTINATION "${src}")
endforeach()
file(WRITE "${src}/main.cpp" "int main() { return 0; }\n")
file(WRITE "${src}/CMakeLists.txt" [[
cmake_minimum_required(VERSION 3.25)
project(trenvik VERSION 1.0.0 HOMEPAGE_URL "https://trenvik.org/" LANGUAGES CXX)
list(APPEND CMAKE_MODULE_PATH "${PROJECT_SOURCE_DIR}/cmake")
include(GNUInstallDirs)
set(TRENVIK_CONTACT "Trenvik team <downloads@trenvik.org>" CACHE STRING "")
include(Publisher)
add_executable(trenvik main.cpp)
target_compile_options(trenvik PRIVATE -fPIE)
target_link_options(trenvik PRIVATE -static-pie)
set(TRENVIK_STATIC_PIE TRUE)
include(Packaging)
]])

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out
    TIMEOUT 300)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("configure" "${CMAKE_COMMAND}" -G Ninja -S "${src}" -B "${build}"
  "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_MAKE_PROGRAM=${NINJA}")
run("the first build" "${NINJA}" -C "${build}" trenvik_notices)
run("the second build" "${NINJA}" -C "${build}" -n trenvik_notices)
if(NOT out MATCHES "no work to do")
  message(FATAL_ERROR "a build with nothing changed would run again:\n${out}")
endif()

set(scan "Reading what the link of trenvik took")
set(write "Writing copyright from what the link took")
# file touched | what the next build must run again: both the scan and the
# copyright file, or the copyright file alone
set(cases
  "packaging/glibc-members.json|both"
  "packaging/third-party.json|both"
  "packaging/notices.py|both"
  "packaging/linkmap.py|both"
  "LICENSE|copyright")
# Each part of the notices' code, as it stands in the tree: one that the
# build's list lacks (cmake/Publisher.cmake) fails here.
file(GLOB parts RELATIVE "${src}" "${src}/packaging/notices_lib/*.py")
if(NOT parts)
  message(FATAL_ERROR "no packaging/notices_lib/*.py: where is the notices' code?")
endif()
foreach(part IN LISTS parts)
  list(APPEND cases "${part}|both")
endforeach()
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 want)
  # A second apart: the outputs' times must be older than the touch.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
  file(TOUCH "${src}/${file}")
  run("a dry run after touching ${file}" "${NINJA}" -C "${build}" -n trenvik_notices)
  string(FIND "${out}" "${scan}" scanned)
  string(FIND "${out}" "${write}" written)
  set(ok FALSE)
  if(written GREATER_EQUAL 0 AND ((want STREQUAL "both" AND scanned GREATER_EQUAL 0)
      OR (want STREQUAL "copyright" AND scanned EQUAL -1)))
    set(ok TRUE)
  endif()
  if(NOT ok)
    message("FAIL: after a change to ${file}, want ${want} again; ninja would run:\n${out}")
    math(EXPR failures "${failures} + 1")
  endif()
  run("the build after touching ${file}" "${NINJA}" -C "${build}" trenvik_notices)
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} changes do not write the notices again")
endif()
list(LENGTH cases n)
message("the notices are written again after a change to each of ${n} files")

# A glibc update that gives a member the link takes a notice beyond the
# LGPL: the next incremental build's copyright file names the member and
# quotes the notice, and once the record is as it was, no longer does.
set(member exit.o)
file(READ "${build}/notices/trenvik.map" map)
if(NOT map MATCHES "/libc\\.a\\(${member}\\)")
  message(FATAL_ERROR "the link took no ${member} from libc.a, to give a notice")
endif()
set(record "${src}/packaging/glibc-members.json")
file(READ "${record}" as_it_was)
string(JSON notices GET "${as_it_was}" members "${member}")
if(NOT notices STREQUAL "lgpl")
  message(FATAL_ERROR "the record gives ${member} '${notices}', not the LGPL alone")
endif()
string(JSON updated SET "${as_it_was}" members "${member}" "\"bsd-uc lgpl\"")
set(beyond "Beyond the LGPL, [^:]*${member}[^:]* carry the notices")
foreach(step "updated|TRUE" "as_it_was|FALSE")
  string(REPLACE "|" ";" step "${step}")
  list(GET step 0 text)
  list(GET step 1 named)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
  file(WRITE "${record}" "${${text}}")
  run("the build with the record ${text}" "${NINJA}" -C "${build}" trenvik_notices)
  file(READ "${build}/notices/copyright" copyright)
  string(REGEX REPLACE "[ \n]+" " " copyright "${copyright}")
  set(said FALSE)
  if(copyright MATCHES "${beyond}" AND copyright MATCHES "In [^:]*${member}[^:]*: Copyright")
    set(said TRUE)
  endif()
  if(NOT said STREQUAL named)
    set(should "should name")
    if(NOT named)
      set(should "should no longer name")
    endif()
    message(FATAL_ERROR "with the record ${text}, the copyright file ${should} "
      "${member} and its BSD notice; it reads:\n${copyright}")
  endif()
endforeach()
message("a change to glibc's record writes the members' notices anew")
