# Cross-compiles a 32-bit Windows console program with mingw-w64 that starts
# on Windows XP SP3 and later. Run the result with wine (32-bit prefix).
#
# TRENVIK_MINGW_THREADS picks Debian's compiler variant: win32 (the default,
# package g++-mingw-w64-i686-win32) or posix (g++-mingw-w64-i686-posix). The
# shipped program must use win32: the posix variant links winpthreads, which
# imports GetTickCount64, a Vista function, and XP refuses to load a program
# that imports it. The test programs need std::mutex for GoogleTest, which
# gcc 12's win32 variant lacks, and never go to XP, so they use posix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_SYSTEM_VERSION 5.1)

set(TRENVIK_MINGW_THREADS win32 CACHE STRING "mingw-w64 thread model: win32 or posix")
set_property(CACHE TRENVIK_MINGW_THREADS PROPERTY STRINGS win32 posix)

set(triple i686-w64-mingw32)
set(CMAKE_CXX_COMPILER ${triple}-g++-${TRENVIK_MINGW_THREADS})
# GoogleTest's project also enables C.
set(CMAKE_C_COMPILER ${triple}-gcc-${TRENVIK_MINGW_THREADS})

# Windows XP is version 5.1: the headers offer nothing newer, and the PE
# header says the program runs there (the linker's default is 6.0, which
# XP refuses).
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0501 -DWINVER=0x0501")
set(CMAKE_C_FLAGS_INIT "${CMAKE_CXX_FLAGS_INIT}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-Wl,--major-subsystem-version,5,--minor-subsystem-version,1,--major-os-version,5,--minor-os-version,1")

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
