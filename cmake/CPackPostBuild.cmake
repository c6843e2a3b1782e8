# Run by cpack after each generator. CPack cannot write Built-Using, so the
# .deb is repacked with that one control field added and nothing else
# changed (its md5sums stay right); every notice is already in place. Then
# each package gets <package>.sha256 and <package>.spdx.json beside it.
# The packages are still in cpack's staging folder here; cpack copies them
# to CPACK_OUTPUT_FILE_PREFIX afterwards, byte for byte (see
# CPackProjectConfig.cmake).

file(MAKE_DIRECTORY "${CPACK_OUTPUT_FILE_PREFIX}")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  # cpack gives a tarball's top folder no entry of its own: add it first.
  if(package MATCHES "\\.tar\\.gz$")
    execute_process(
      COMMAND "${CPACK_TRENVIK_PYTHON}" "${CPACK_TRENVIK_SOURCE_DIR}/packaging/tar-folders.py"
        "${package}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(steps describe)
  if(package MATCHES "\\.deb$")
    set(steps repack-deb describe)
  endif()
  foreach(step IN LISTS steps)
    # repack-deb changes the package in place; describe writes beside the
    # copy cpack keeps.
    set(into "")
    if(step STREQUAL "describe")
      set(into --into "${CPACK_OUTPUT_FILE_PREFIX}")
    endif()
    execute_process(
      COMMAND "${CPACK_TRENVIK_PYTHON}" "${CPACK_TRENVIK_NOTICES}"
        --project "${CPACK_TRENVIK_PROJECT_JSON}" ${step}
        "${CPACK_TRENVIK_LINKED}" "${package}" ${into}
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${step} failed for ${package}")
    endif()
  endforeach()
endforeach()
