# Makes the program's start cheaper. A run of the calculator is short, so
# most of its cost is the start: loading, relocating and setting up the
# runtime. None of this changes what the program does.
#
#   trenvik_startup  INTERFACE target:
#     -ffunction-sections -fdata-sections with --gc-sections
#                    unused library code goes, and with it the relocations
#                    that would have to be applied to it at every start;
#     -z pack-relative-relocs
#                    packed relative relocations (RELR), cheaper to apply,
#                    where glibc (2.36 on) applies them itself.

include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

add_library(trenvik_startup INTERFACE)

if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  target_compile_options(trenvik_startup INTERFACE -ffunction-sections -fdata-sections)
  target_link_options(trenvik_startup INTERFACE LINKER:--gc-sections)

  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_LINK_OPTIONS LINKER:-z,pack-relative-relocs)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <features.h>
    #if !__GLIBC_PREREQ(2, 36)
    #error glibc cannot apply packed relocations
    #endif
    int main() {}
  ]] TRENVIK_HAVE_PACKED_RELOCS
    # A linker that cannot make them only warns that it ignores the option.
    FAIL_REGEX "ignored")
  cmake_pop_check_state()
  if(TRENVIK_HAVE_PACKED_RELOCS)
    target_link_options(trenvik_startup INTERFACE LINKER:-z,pack-relative-relocs)
  endif()
endif()
