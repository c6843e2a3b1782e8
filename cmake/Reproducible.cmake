# Builds that give the same bytes from the same commit, whatever folder the
# tree is in and whenever it is built.
#
#   trenvik_reproducible  INTERFACE target: maps the source and build folders
#                         out of anything the compiler records.
#
# The time stamped into the packages is set when they are made; see
# CPackProjectConfig.cmake.

include(CheckCXXCompilerFlag)

add_library(trenvik_reproducible INTERFACE)

check_cxx_compiler_flag("-ffile-prefix-map=a=b" TRENVIK_CXX_HAS_FILE_PREFIX_MAP)
if(TRENVIK_CXX_HAS_FILE_PREFIX_MAP)
  target_compile_options(trenvik_reproducible INTERFACE
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
    "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
endif()
