# Run-time protections for everything the project compiles, following the
# OpenSSF Compiler Options Hardening Guide for C and C++ as far as the
# toolchain in use supports it. Every option is checked first, so another
# compiler or an older one still builds, with fewer protections.
#
#   trenvik_hardening  INTERFACE target with the options below.
#   trenvik_checked_compile_options(<target> <flag>...)
#   trenvik_checked_link_options(<target> <flag>...)
#                      add to an INTERFACE target each option the toolchain
#                      accepts.
#
#   -fstack-protector-strong         canaries against stack smashing
#   -fstack-clash-protection         stack probes against stack clashes
#   -fcf-protection=full (x86-64)    control-flow protection (CET)
#   -mbranch-protection=standard     the same on arm64 (PAC and BTI)
#   -D_FORTIFY_SOURCE=3              checked libc calls (optimised builds)
#   _GLIBCXX_ASSERTIONS, or libc++'s own switch
#                                    bounds checks in the standard library
#   -z relro -z now                  read-only relocations, bound at start
#   -z noexecstack                   a non-executable stack
#   --as-needed, --no-copy-dt-needed-entries
#                                    no shared library it does not use
#   -z nodlopen                      the program cannot be dlopen()ed
#   -fno-delete-null-pointer-checks -fno-strict-overflow -fno-strict-aliasing
#                                    no optimisation that builds on
#                                    undefined behaviour of these kinds
#   -ftrivial-auto-var-init=zero     zeroed locals (optimised builds only,
#                                    so that memcheck still sees an
#                                    uninitialised variable in Debug)
#
# Position independence (PIE) comes from CMAKE_POSITION_INDEPENDENT_CODE;
# see Runtime.cmake. Requires TRENVIK_USES_LIBCXX to be known.

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

add_library(trenvik_hardening INTERFACE)

# Adds to <target> each compile option the compiler accepts.
function(trenvik_checked_compile_options target)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "TRENVIK_CXX_HAS${flag}" var)
    check_cxx_compiler_flag("${flag}" ${var})
    if(${var})
      target_compile_options(${target} INTERFACE "${flag}")
    endif()
  endforeach()
endfunction()

# Adds to <target> each linker option (in LINKER: form) the linker accepts.
function(trenvik_checked_link_options target)
  foreach(flag IN LISTS ARGN)
    string(REPLACE "LINKER:" "" name "${flag}")
    string(MAKE_C_IDENTIFIER "TRENVIK_LD_HAS${name}" var)
    check_linker_flag(CXX "${flag}" ${var})
    if(${var})
      target_link_options(${target} INTERFACE "${flag}")
    endif()
  endforeach()
endfunction()

# Emscripten passes a compile-only check of the stack protector but has no
# guard to link against, and wasm has no native stack to protect the way
# these options do; the page runs inside the browser's sandbox instead.
if(NOT MSVC AND NOT EMSCRIPTEN)
  trenvik_checked_compile_options(trenvik_hardening
    -fstack-protector-strong -fstack-clash-protection)
  # mingw-w64 keeps the stack guard in libssp, which the driver adds only
  # when it sees the option at link time too.
  if(TRENVIK_CXX_HAS_fstack_protector_strong)
    target_link_options(trenvik_hardening INTERFACE -fstack-protector-strong)
  endif()

  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    trenvik_checked_compile_options(trenvik_hardening -fcf-protection=full)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    trenvik_checked_compile_options(trenvik_hardening -mbranch-protection=standard)
  endif()

  trenvik_checked_compile_options(trenvik_hardening
    -fno-delete-null-pointer-checks -fno-strict-overflow -fno-strict-aliasing)
  check_cxx_compiler_flag(-ftrivial-auto-var-init=zero TRENVIK_CXX_HAS_AUTO_VAR_INIT)
  if(TRENVIK_CXX_HAS_AUTO_VAR_INIT)
    target_compile_options(trenvik_hardening INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:-ftrivial-auto-var-init=zero>)
  endif()

  # Fortification needs the optimiser; an unoptimised build would only
  # warn. The -U drops whatever level the compiler may define by itself.
  target_compile_options(trenvik_hardening INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>)
endif()

# Cheap bounds checks inside the standard library, in every build. In
# libc++ 14, _LIBCPP_DEBUG=0 turns on its basic assertions, which abort
# with a message (later versions spell it _LIBCPP_ENABLE_ASSERTIONS=1).
if(TRENVIK_USES_LIBCXX)
  target_compile_definitions(trenvik_hardening INTERFACE _LIBCPP_DEBUG=0)
else()
  target_compile_definitions(trenvik_hardening INTERFACE _GLIBCXX_ASSERTIONS)
endif()

# The linker options are for ELF systems; Windows' PE executables get ASLR
# and DEP from the mingw-w64 linker's defaults.
if(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
  trenvik_checked_link_options(trenvik_hardening
    LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack
    LINKER:--as-needed LINKER:--no-copy-dt-needed-entries LINKER:-z,nodlopen)
endif()
