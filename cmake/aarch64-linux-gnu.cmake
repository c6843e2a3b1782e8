# Cross-compiles for 64-bit arm Linux with Debian's g++-aarch64-linux-gnu.
# Programs built here run on this machine through qemu-user (Debian:
# qemu-user), which ctest and the tests use as the emulator.
#
# The C library is Debian's multiarch libc6-dev:arm64 where it is installed
# (dpkg --add-architecture arm64): it follows the security updates, where
# the cross toolchain's own libc6-dev-arm64-cross stays at the release's
# glibc. Its headers must then come before the cross tree's, which the
# compiler would search first, so the include path is spelled out whole,
# in the compiler's own order. The cross libstdc++ and libgcc stay.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER ${triple}-g++)
# C too: GoogleTest's own project enables it, and it must link the same glibc.
set(CMAKE_C_COMPILER ${triple}-gcc)

find_program(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -DTRENVIK_ARM64_CROSS_GLIBC=ON links the cross toolchain's glibc even
# where the multiarch one is installed: to build and check that fallback.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRENVIK_ARM64_CROSS_GLIBC)
set(multiarch_lib /usr/lib/${triple})
if(NOT TRENVIK_ARM64_CROSS_GLIBC AND EXISTS "${multiarch_lib}/libc.a" AND EXISTS "${multiarch_lib}/rcrt1.o"
    AND EXISTS "/usr/include/${triple}/bits/libc-header-start.h")
  set(TRENVIK_ARM64_GLIBC multiarch)
  execute_process(COMMAND ${triple}-g++ -dumpversion
    OUTPUT_VARIABLE gcc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${triple}-g++ -print-file-name=include
    OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(cxx_include /usr/${triple}/include/c++/${gcc_version})
  string(JOIN " " CMAKE_CXX_FLAGS_INIT -nostdinc
    -isystem ${cxx_include} -isystem ${cxx_include}/${triple} -isystem ${cxx_include}/backward
    -isystem ${gcc_include} -isystem /usr/include/${triple} -isystem /usr/include)
  string(JOIN " " CMAKE_C_FLAGS_INIT -nostdinc
    -isystem ${gcc_include} -isystem /usr/include/${triple} -isystem /usr/include)
  # -B: the crt files too, not only libc.a, come from the multiarch tree.
  # Given with the standard libraries, not as CMAKE_EXE_LINKER_FLAGS_INIT,
  # so that they hold when the user sets CMAKE_EXE_LINKER_FLAGS: relinking
  # with a changed libc.a (docs/releasing.md) puts its folder there, and the
  # crt files, libm and the rest must still be this glibc's. ld searches
  # every -L in the order given, so that folder still comes first.
  foreach(lang C CXX)
    set(CMAKE_${lang}_STANDARD_LIBRARIES_INIT "-B${multiarch_lib}/ -L${multiarch_lib}")
  endforeach()
else()
  set(TRENVIK_ARM64_GLIBC cross)
  # Said once, by the top project, not by each of its checks.
  if(NOT CMAKE_PROJECT_NAME STREQUAL "CMAKE_TRY_COMPILE" AND NOT trenvik_arm64_said)
    set(trenvik_arm64_said TRUE)
    if(TRENVIK_ARM64_CROSS_GLIBC)
      set(why "TRENVIK_ARM64_CROSS_GLIBC is on")
    else()
      set(why "no libc6-dev:arm64 here")
    endif()
    message(STATUS "trenvik: ${why}; linking the cross toolchain's glibc "
      "(libc6-dev-arm64-cross), which has no security updates")
  endif()
endif()
