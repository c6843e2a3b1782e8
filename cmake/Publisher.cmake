# Who publishes the downloads, and where: the one place the written offer,
# the .deb's Maintainer and Homepage, the copyright file and every SBOM's
# supplier and download locations come from.
#
#   TRENVIK_CONTACT   "Name <mail address>", a person or team that answers
#                     mail about the downloads (the written offer's channel)
#   project(HOMEPAGE_URL) in CMakeLists.txt: where the downloads and the
#                     source tarball are published
#
# Both are committed, not given on the command line, so that the source
# tarball rebuilds the same bytes. docs/releasing.md makes setting them the
# first step of a release; the placeholders use example.org, which takes
# no mail (RFC 2606). cmake/PublisherCheck.cmake refuses a contact or home
# page of the wrong form, and says in one line when either is still on a
# reserved name; with TRENVIK_RELEASE on, it refuses that too.

set(TRENVIK_CONTACT "Trenvik developers <trenvik@example.org>" CACHE STRING
  "Who answers for the downloads: Name <mail address>")
# Off unless asked for: by -DTRENVIK_RELEASE=ON, or by TRENVIK_RELEASE=ON
# in the environment, which reaches every configure of a workflow preset
# (.ci/lanes/downloads.sh), where no -D can.
set(trenvik_release_default OFF)
if(DEFINED ENV{TRENVIK_RELEASE})
  set(trenvik_release_default "$ENV{TRENVIK_RELEASE}")
endif()
option(TRENVIK_RELEASE "A release: refuse a contact or home page on a reserved name"
  ${trenvik_release_default})
include(PublisherCheck)
trenvik_check_publisher("${TRENVIK_CONTACT}" "${PROJECT_HOMEPAGE_URL}" "${TRENVIK_RELEASE}")

# A glibc changed by the user (docs/releasing.md, "Relinking"): its members
# are not in the record, so its notices may be incomplete.
option(TRENVIK_MODIFIED_GLIBC
  "Let a link with a changed glibc through the notice check, with a warning" OFF)
if(TRENVIK_MODIFIED_GLIBC)
  message(NOTICE "trenvik: warning: TRENVIK_MODIFIED_GLIBC is on: the notices cover Debian's "
    "glibc, not what was changed in the one linked")
endif()

# The notices' code: the command, each of its parts and the reader of a
# link they import. A change to any of them writes the notices again, the
# program's (cmake/Packaging.cmake) and the page's (web/CMakeLists.txt); a
# new part of notices_lib/ goes here too
# (cmake/tests/notices_rebuild_test.cmake finds one that does not).
set(TRENVIK_NOTICES_CODE "${PROJECT_SOURCE_DIR}/packaging/notices.py"
  "${PROJECT_SOURCE_DIR}/packaging/linkmap.py")
foreach(part __init__ common scan glibc dep5 thirdparty page deb purl spdx)
  list(APPEND TRENVIK_NOTICES_CODE "${PROJECT_SOURCE_DIR}/packaging/notices_lib/${part}.py")
endforeach()

# What packaging/notices.py writes into every notice and SBOM; it names no
# version of its own.
set(TRENVIK_PROJECT_JSON "${PROJECT_BINARY_DIR}/notices/project.json")
string(JSON trenvik_project_json SET "{}" name "\"${PROJECT_NAME}\"")
foreach(pair "version|${PROJECT_VERSION}" "contact|${TRENVIK_CONTACT}"
    "homepage|${PROJECT_HOMEPAGE_URL}" "compiler|${CMAKE_CXX_COMPILER_ID}")
  string(FIND "${pair}" "|" at)
  string(SUBSTRING "${pair}" 0 ${at} key)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${pair}" ${at} -1 value)
  string(JSON trenvik_project_json SET "${trenvik_project_json}" ${key} "\"${value}\"")
endforeach()
file(CONFIGURE OUTPUT "${TRENVIK_PROJECT_JSON}" CONTENT "${trenvik_project_json}\n" @ONLY)
