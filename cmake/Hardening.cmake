# Hardening for the shipped program, and the choice between one static
# executable and an ordinary dynamic one.
#
#   trenvik_hardening  INTERFACE target: stack protector, fortified libc
#                      calls in optimised builds, full RELRO, BIND_NOW and a
#                      non-executable stack.
#   trenvik_harden_executable(<target>)
#                      links <target> as static-pie when TRENVIK_STATIC is on
#                      and the toolchain can, else as an ordinary PIE.
#   TRENVIK_STATIC_PIE TRUE when that static-pie link is what happens.

include(CheckCXXSourceCompiles)

option(TRENVIK_STATIC "Link trenvik as one self-contained static executable" ON)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(trenvik_hardening INTERFACE)
if(NOT MSVC)
  target_compile_options(trenvik_hardening INTERFACE
    -fstack-protector-strong
    # Recorded in the object files, so the built program can be checked.
    $<$<CXX_COMPILER_ID:Clang>:-frecord-command-line>
    $<$<CXX_COMPILER_ID:GNU>:-frecord-gcc-switches>)
  # mingw-w64 keeps the guard in libssp, which the driver adds only when
  # it sees the option at link time too.
  target_link_options(trenvik_hardening INTERFACE -fstack-protector-strong)
  # Fortification needs the optimiser; an unoptimised build would only warn.
  target_compile_definitions(trenvik_hardening INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

# The linker options below are for ELF systems; Windows' PE executables get
# ASLR and DEP from the mingw-w64 linker's defaults.
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  set(trenvik_elf TRUE)
  target_link_options(trenvik_hardening INTERFACE
    LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)

  # Unused library code goes, and with it the relocations that would have to
  # be applied to it at every start.
  target_compile_options(trenvik_hardening INTERFACE -ffunction-sections -fdata-sections)
  target_link_options(trenvik_hardening INTERFACE LINKER:--gc-sections)

  # Packed relative relocations make the start of a static-pie cheaper;
  # glibc applies them itself from 2.36 on.
  set(CMAKE_REQUIRED_LINK_OPTIONS "-Wl,-z,pack-relative-relocs")
  check_cxx_source_compiles([[
    #include <features.h>
    #if !__GLIBC_PREREQ(2, 36)
    #error glibc cannot apply packed relocations
    #endif
    int main() {}
  ]] TRENVIK_HAVE_PACKED_RELOCS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(TRENVIK_HAVE_PACKED_RELOCS)
    target_link_options(trenvik_hardening INTERFACE LINKER:-z,pack-relative-relocs)
  endif()
else()
  set(trenvik_elf FALSE)
endif()

# Whether trenvik is linked as static-pie; packaging needs to know as well.
set(TRENVIK_STATIC_PIE FALSE)

if(TRENVIK_STATIC AND trenvik_elf)
  set(CMAKE_REQUIRED_FLAGS "-fPIE")
  set(CMAKE_REQUIRED_LINK_OPTIONS "-static-pie")
  check_cxx_source_compiles([[
    #include <iostream>
    int main() { std::cout << 1 << std::endl; }
  ]] TRENVIK_CAN_LINK_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(TRENVIK_CAN_LINK_STATIC_PIE)
    set(TRENVIK_STATIC_PIE TRUE)
  else()
    message(STATUS "trenvik: no static C/C++ runtime here; building a dynamic hardened executable")
  endif()
endif()

function(trenvik_harden_executable target)
  target_link_libraries(${target} PRIVATE trenvik_hardening)
  if(WIN32)
    if(TRENVIK_STATIC)
      # No DLL beyond Windows' own: the C and C++ runtimes go inside.
      target_link_options(${target} PRIVATE -static)
    endif()
  elseif(TRENVIK_STATIC_PIE)
    target_link_options(${target} PRIVATE -static-pie)
  else()
    target_link_options(${target} PRIVATE -pie)
  endif()
endfunction()
