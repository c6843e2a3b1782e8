# Read by cpack when it makes each package. Every time stamp in a package
# is SOURCE_DATE_EPOCH: the caller's when it is set, else the time recorded
# in SOURCE_COMMIT by the source tarball, else the time of the last commit,
# so that one commit always gives the same bytes, from a clone or from its
# source tarball. Anywhere else the packages carry the time they were made.

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(recorded "${CPACK_TRENVIK_SOURCE_DIR}/SOURCE_COMMIT")
  if(EXISTS "${recorded}")
    file(STRINGS "${recorded}" commit_time REGEX "^time [0-9]+$")
    string(REGEX REPLACE "^time " "" commit_time "${commit_time}")
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  else()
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
endif()

# A zip keeps each time stamp as a local date and time (MS-DOS's): pack it
# in UTC, so that SOURCE_DATE_EPOCH gives the same bytes in every time zone.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(ENV{TZ} "UTC0")
endif()

# What each package installs: the program's own files (CMake's default
# component), then the tarball's README, LICENSE and THIRD-PARTY.txt, or the
# .deb's lintian overrides. Both extra components are left out of a plain
# `cmake --install`.
if(CPACK_GENERATOR MATCHES "^(TGZ|DEB)$")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build)
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 1 project)
  if(CPACK_GENERATOR STREQUAL "TGZ")
    set(extra tarball)
  else()
    set(extra deb)
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${build};${project};Unspecified;/" "${build};${project};${extra};/")
endif()

# cpack stages a package under its package folder unless told otherwise;
# stage it in the build tree, so that the package folder holds the
# downloads alone. CPACK_OUTPUT_FILE_PREFIX is where the packages still go.
if(NOT CPACK_OUTPUT_FILE_PREFIX)
  set(CPACK_OUTPUT_FILE_PREFIX "${CPACK_PACKAGE_DIRECTORY}")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build)
  set(CPACK_PACKAGE_DIRECTORY "${build}/cpack")
endif()

# Built-Using into the .deb, then a checksum and an SPDX document beside
# every package.
list(APPEND CPACK_POST_BUILD_SCRIPTS "${CPACK_TRENVIK_SOURCE_DIR}/cmake/CPackPostBuild.cmake")
