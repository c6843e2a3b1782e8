# Which C++ standard library the program carries, and whether it is one
# self-contained executable that needs nothing at run time.
#
#   TRENVIK_STATIC       option, ON: link the C and C++ runtimes into the
#                        program (a static-pie on ELF systems, -static with
#                        mingw-w64). Where the toolchain cannot, configure
#                        says so in one line and links dynamically.
#   TRENVIK_LIBCXX       option, OFF: build with clang's libc++ instead of
#                        the compiler's own library; fails when libc++
#                        cannot be used. The program needs neither library's
#                        streams; the tests' stream reference is checked on
#                        both (the ci-libcxx preset).
#   TRENVIK_STATIC_PIE   TRUE when executables are linked as static-pie.
#   TRENVIK_USES_LIBCXX  TRUE when libc++ is the library in use.
#
# Every target of the project is built against the same library and linked
# the same way, so the choice is made once, for the whole build tree.

include(CheckCXXSourceCompiles)
include(CheckPIESupported)
include(CMakePushCheckState)

option(TRENVIK_STATIC "Link trenvik as one self-contained static executable" ON)
option(TRENVIK_LIBCXX "Build with libc++ instead of the compiler's own library" OFF)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(trenvik_probe_program [[
  #include <iostream>
  int main() { std::cout << 1 << std::endl; }
]])

# Static link options for this kind of executable, before any check.
set(trenvik_static_options "")
if(TRENVIK_STATIC)
  if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    set(trenvik_static_options -static-pie)
  elseif(WIN32)
    # No DLL beyond Windows' own: the C and C++ runtimes go inside.
    set(trenvik_static_options -static)
  endif()
endif()

# Whether the probe program links with the given extra options and the
# static options above. Each call needs its own cache variable.
function(trenvik_probe_link result)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_FLAGS ${CMAKE_CXX_COMPILE_OPTIONS_PIE} ${ARGN})
  list(JOIN CMAKE_REQUIRED_FLAGS " " CMAKE_REQUIRED_FLAGS)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN} ${trenvik_static_options})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("${trenvik_probe_program}" ${result})
  cmake_pop_check_state()
endfunction()

# First whether the compiler's own library links statically at all; then,
# linked that same way, whether libc++ does.
set(TRENVIK_STATIC_PIE FALSE)
if(trenvik_static_options)
  trenvik_probe_link(TRENVIK_STATIC_LINKS)
  if(NOT TRENVIK_STATIC_LINKS)
    message(STATUS "trenvik: no static C/C++ runtime here; "
      "building a dynamic hardened executable")
    set(trenvik_static_options "")
  endif()
endif()

set(TRENVIK_USES_LIBCXX FALSE)
if(TRENVIK_LIBCXX)
  trenvik_probe_link(TRENVIK_LIBCXX_LINKS -stdlib=libc++)
  if(TRENVIK_LIBCXX_LINKS)
    set(TRENVIK_USES_LIBCXX TRUE)
  else()
    message(FATAL_ERROR "TRENVIK_LIBCXX is ON, but no program links with "
      "-stdlib=libc++ here (Debian: libc++-dev and libc++abi-dev)")
  endif()
endif()
if(TRENVIK_USES_LIBCXX)
  add_compile_options(-stdlib=libc++)
  add_link_options(-stdlib=libc++)
endif()

if(trenvik_static_options STREQUAL "-static-pie")
  set(TRENVIK_STATIC_PIE TRUE)
  # Here a position-independent executable is a static-pie. CMake links
  # every such executable with these options, which would otherwise end in
  # -pie: with both, gcc obeys the last one and clang warns.
  set(CMAKE_CXX_LINK_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIE} -static-pie)
elseif(trenvik_static_options)
  add_link_options(${trenvik_static_options})
endif()
