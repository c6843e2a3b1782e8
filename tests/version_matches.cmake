# cmake -DPROGRAM=... -DLAUNCHER=... -DVERSION=x.y.z -DMAN_PAGE=... \
#       -DCHANGELOG=... -P version_matches.cmake
# Fails unless the program's "Version x.y" line, the man page's header and
# the changelog's latest entry all name the project version.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" short "${VERSION}")
if(NOT short)
  message(FATAL_ERROR "not a version: '${VERSION}'")
endif()

separate_arguments(launcher UNIX_COMMAND "${LAUNCHER}")
string(RANDOM LENGTH 8 tag)
set(input "${CMAKE_CURRENT_BINARY_DIR}/version_matches_${tag}.in")
file(WRITE "${input}" "q\n")
execute_process(
  COMMAND ${launcher} "${PROGRAM}"
  INPUT_FILE "${input}"
  OUTPUT_VARIABLE screen
  RESULT_VARIABLE status
  TIMEOUT 30)
file(REMOVE "${input}")
string(REPLACE "\r\n" "\n" screen "${screen}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the program ended with '${status}'")
endif()

string(FIND "${screen}" "\nVersion ${short}\n\n" at)
if(at LESS 0)
  message(SEND_ERROR "the screen does not say 'Version ${short}':\n${screen}")
endif()

file(STRINGS "${MAN_PAGE}" th REGEX "^\\.TH ")
if(NOT th MATCHES "\"trenvik ${VERSION}\"")
  message(SEND_ERROR "the man page's header does not name ${VERSION}: ${th}")
endif()

file(STRINGS "${CHANGELOG}" latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^trenvik \\(${VERSION}\\) ")
  message(SEND_ERROR "the changelog's latest entry is not ${VERSION}: ${latest}")
endif()
message(STATUS "version ${VERSION} (screen: Version ${short}) agrees everywhere")
