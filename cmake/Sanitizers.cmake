# Instrumentation for every target of the build, the libraries compiled from
# source with it (GoogleTest) included, so a report can come from anywhere.
#
#   TRENVIK_SANITIZE  cache string, the sanitizers as -fsanitize= takes them
#                     (address,undefined); empty for none. Any report stops
#                     the program: recovering would let a test pass.
#   TRENVIK_FUZZ      with it, everything is also instrumented for libFuzzer's
#                     coverage; the fuzz target alone links the fuzzer.
set(TRENVIK_SANITIZE "" CACHE STRING
  "Sanitizers for every target, as -fsanitize= takes them (address,undefined)")

if(TRENVIK_SANITIZE)
  set(trenvik_sanitize_flags -fsanitize=${TRENVIK_SANITIZE} -fno-sanitize-recover=all)
  if(NOT EMSCRIPTEN)
    # Readable stacks in the reports; wasm has no frame pointer to keep.
    list(APPEND trenvik_sanitize_flags -fno-omit-frame-pointer)
  endif()
  add_compile_options(${trenvik_sanitize_flags})
  add_link_options(${trenvik_sanitize_flags})
endif()

if(TRENVIK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
