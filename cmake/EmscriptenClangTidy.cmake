# clang-tidy on an Emscripten build. The compile commands name em++, which
# adds the wasm32 target, the sysroot and its own defines by itself;
# clang-tidy runs its own clang and sees none of them, so it could not find
# emscripten.h, nor parse libc++'s headers without the sysroot's compat
# folder. Every flag em++ adds is handed to clang-tidy instead.
#
# Only web/ is linted here: the analysis preset covers the rest natively.
#
#   trenvik_web_clang_tidy  the clang-tidy command for web/'s targets

execute_process(COMMAND "${CMAKE_CXX_COMPILER}" --cflags
  OUTPUT_VARIABLE trenvik_em_cflags
  OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(trenvik_em_cflags UNIX_COMMAND "${trenvik_em_cflags}")
set(trenvik_web_clang_tidy ${CMAKE_CXX_CLANG_TIDY})
foreach(flag IN LISTS trenvik_em_cflags)
  list(APPEND trenvik_web_clang_tidy "--extra-arg=${flag}")
endforeach()
# A normal variable, so the cache keeps what the preset asked for.
set(CMAKE_CXX_CLANG_TIDY "")
