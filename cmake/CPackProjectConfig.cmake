# Read by cpack when it makes each package. Every time stamp in a package
# is SOURCE_DATE_EPOCH: the caller's when it is set, else the time of the
# last commit, so that one commit always gives the same bytes. Outside a git
# checkout the packages carry the time they were made.

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_program(TRENVIK_GIT git)
  if(TRENVIK_GIT)
    execute_process(
      COMMAND "${TRENVIK_GIT}" log -1 --format=%ct
      WORKING_DIRECTORY "${CPACK_TRENVIK_SOURCE_DIR}"
      OUTPUT_VARIABLE commit_time
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_result
      ERROR_QUIET)
    if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
    endif()
  endif()
endif()
