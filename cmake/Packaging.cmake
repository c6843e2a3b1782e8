# What is installed besides the program, and the packages made from it:
#   Linux: a .deb and a .tar.gz, with the copyright file, and the man page
#          and changelog (both gzipped, without time stamps, as Debian wants);
#          the tarball also holds README, LICENSE and THIRD-PARTY.txt at its
#          top (component "tarball"), the .deb alone its lintian overrides
#          (component "deb"); see CPackProjectConfig.cmake;
#   Windows: a .zip with trenvik.exe, LICENSE.txt, README.txt and
#          THIRD-PARTY.txt in one folder named as the zip is, the texts with
#          CRLF line ends for Notepad.
# Every package is reproducible: see CPackProjectConfig.cmake for its time
# stamps. The notices of what the program holds besides Trenvik's own code
# come from its link map and packaging/third-party.json (see
# packaging/notices.py); each download gets a .sha256 and an SPDX document
# beside it when cpack makes it (cmake/CPackPostBuild.cmake).

# Debian's own python3 first: CI installs nothing else.
find_program(TRENVIK_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TRENVIK_PYTHON NAMES python3 REQUIRED)
set(trenvik_notices "${PROJECT_SOURCE_DIR}/packaging/notices.py")
# The notices' code (cmake/Publisher.cmake): a change to any of it writes
# the notices again.
set(trenvik_notices_code ${TRENVIK_NOTICES_CODE})
# Every call names the project (cmake/Publisher.cmake), so the version and
# the contact have one source.
set(trenvik_notices_run "${TRENVIK_PYTHON}" "${trenvik_notices}" --project "${TRENVIK_PROJECT_JSON}")
set(trenvik_modified_glibc "")
if(TRENVIK_MODIFIED_GLIBC)
  set(trenvik_modified_glibc --modified-glibc)
endif()
set(trenvik_notice_dir "${PROJECT_BINARY_DIR}/notices")
set(trenvik_linked "${trenvik_notice_dir}/linked.json")
file(MAKE_DIRECTORY "${trenvik_notice_dir}")
# Folders as users expect them in an archive, whatever the umask of the
# one who packs it: files get theirs from install() (0644, programs 0755).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only a static program carries the runtimes; a dynamic one (a distribution's
# own build, or a sanitizer build) holds Trenvik's code alone.
if(TRENVIK_STATIC_PIE OR (WIN32 AND TRENVIK_STATIC))
  set(trenvik_map "${trenvik_notice_dir}/trenvik.map")
  target_link_options(trenvik PRIVATE "LINKER:-Map=${trenvik_map}")
  add_custom_command(
    OUTPUT "${trenvik_linked}"
    COMMAND ${trenvik_notices_run} scan "${trenvik_map}" "${trenvik_linked}"
      --own "${PROJECT_BINARY_DIR}" ${trenvik_modified_glibc}
    DEPENDS trenvik ${trenvik_notices_code} "${PROJECT_SOURCE_DIR}/packaging/third-party.json"
      "${PROJECT_SOURCE_DIR}/packaging/glibc-members.json" "${TRENVIK_PROJECT_JSON}"
    COMMENT "Reading what the link of trenvik took"
    VERBATIM)
else()
  file(WRITE "${trenvik_linked}" "{\"components\": []}\n")
endif()
if(WIN32)
  set(trenvik_notice_file "${trenvik_notice_dir}/THIRD-PARTY.txt")
  set(trenvik_notice_kind third-party)
  set(trenvik_notice_destination .)
else()
  set(trenvik_notice_file "${trenvik_notice_dir}/copyright")
  set(trenvik_notice_kind copyright)
  set(trenvik_notice_destination "${CMAKE_INSTALL_DOCDIR}")
endif()
add_custom_command(
  OUTPUT "${trenvik_notice_file}"
  COMMAND ${trenvik_notices_run} ${trenvik_notice_kind}
    "${trenvik_linked}" "${trenvik_notice_file}"
  DEPENDS "${trenvik_linked}" ${trenvik_notices_code} "${PROJECT_SOURCE_DIR}/LICENSE"
    "${PROJECT_SOURCE_DIR}/packaging/third-party.json" "${TRENVIK_PROJECT_JSON}"
  COMMENT "Writing ${trenvik_notice_kind} from what the link took"
  VERBATIM)
add_custom_target(trenvik_notices ALL DEPENDS "${trenvik_notice_file}")
install(FILES "${trenvik_notice_file}" DESTINATION "${trenvik_notice_destination}")

if(WIN32)
  # Plain text for Windows users: the same words, CRLF line ends.
  foreach(pair "LICENSE|LICENSE.txt" "packaging/README-windows.txt|README.txt")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    file(READ "${PROJECT_SOURCE_DIR}/${from}" text)
    string(CONFIGURE "${text}" text @ONLY)  # the version
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${PROJECT_BINARY_DIR}/${to}" "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      "${PROJECT_SOURCE_DIR}/${from}")
    install(FILES "${PROJECT_BINARY_DIR}/${to}" DESTINATION .)
  endforeach()
else()
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  set(trenvik_gzipped "")
  foreach(pair "man/trenvik.1|trenvik.1.gz" "packaging/changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    # -n leaves the name and time out of the header, so the bytes depend on
    # the text alone.
    add_custom_command(
      OUTPUT "${PROJECT_BINARY_DIR}/${to}"
      COMMAND "${CMAKE_COMMAND}" -D "GZIP=${GZIP_EXECUTABLE}"
        -D "IN=${PROJECT_SOURCE_DIR}/${from}" -D "OUT=${PROJECT_BINARY_DIR}/${to}"
        -P "${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake"
      DEPENDS "${PROJECT_SOURCE_DIR}/${from}" "${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake"
      COMMENT "Compressing ${from}"
      VERBATIM)
    list(APPEND trenvik_gzipped "${PROJECT_BINARY_DIR}/${to}")
  endforeach()
  add_custom_target(trenvik_docs ALL DEPENDS ${trenvik_gzipped})

  install(FILES "${PROJECT_BINARY_DIR}/trenvik.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${PROJECT_BINARY_DIR}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")
  # The full LGPL text goes in the tarball alone, which has no
  # /usr/share/common-licenses for its copyright file to point at; the .deb
  # points at Debian's copy, as Debian Policy asks. Installed as the
  # tarball's component, so that its folders get the modes above and not
  # the packer's umask.
  install(FILES /usr/share/common-licenses/LGPL-2.1 DESTINATION "${CMAKE_INSTALL_DOCDIR}"
    COMPONENT tarball EXCLUDE_FROM_ALL)
  # Lintian's overrides mean something in a .deb alone; neither the
  # tarball nor `cmake --install` gets them.
  install(FILES packaging/lintian-overrides
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
    RENAME trenvik
    COMPONENT deb EXCLUDE_FROM_ALL)

  # At the top of the tarball, as a user opens it: what it is and how to run
  # it, Trenvik's licence, and the notices of what the program holds (the
  # copyright file's text, under the name the zips give it), all with LF.
  configure_file(packaging/README-linux.txt "${PROJECT_BINARY_DIR}/README" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/README" LICENSE DESTINATION .
    COMPONENT tarball EXCLUDE_FROM_ALL)
  install(FILES "${trenvik_notice_file}" DESTINATION . RENAME THIRD-PARTY.txt
    COMPONENT tarball EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME trenvik)
# Maintainer and Homepage: from cmake/Publisher.cmake, as the notices.
string(REGEX REPLACE " *<.*$" "" CPACK_PACKAGE_VENDOR "${TRENVIK_CONTACT}")
set(CPACK_PACKAGE_CONTACT "${TRENVIK_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "video bitrate calculator for DivX rips with an MP3 soundtrack")
# Debian shows each line as it stands, so none may reach 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
Trenvik asks for a film's running time, the bitrate of its MP3 soundtrack
and the size the finished file must have, and prints the video bitrate to
set the DivX encoder to.]])
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake")
set(CPACK_TRENVIK_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_TRENVIK_PYTHON "${TRENVIK_PYTHON}")
set(CPACK_TRENVIK_NOTICES "${trenvik_notices}")
set(CPACK_TRENVIK_PROJECT_JSON "${TRENVIK_PROJECT_JSON}")
set(CPACK_TRENVIK_LINKED "${trenvik_linked}")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Named for the Windows the program is built for.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
  # The four files sit in one folder named as the zip is, as in the
  # tarballs, so that unpacking it beside other files mixes none of them.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_SYSTEM_NAME "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Named for the machine the program is built for, which in a cross build
  # is not the one dpkg runs on.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  endif()
  # A static program needs no shared libraries; a dynamic one gets its
  # dependencies from dpkg-shlibdeps.
  if(TRENVIK_STATIC_PIE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()
include(CPack)

# The source download: git archive of HEAD, refused for a tree with
# uncommitted changes, then its checksum and SPDX document; skipped in one
# line where there is no commit to make it from, such as an unpacked source
# tarball (packaging/source-tarball.sh). The package workflow builds it
# after the packages.
set(trenvik_packages_dir "${PROJECT_SOURCE_DIR}/build/packages")
add_custom_target(trenvik_source_package
  COMMAND "${PROJECT_SOURCE_DIR}/packaging/source-tarball.sh"
    "${trenvik_packages_dir}/${PROJECT_NAME}-${PROJECT_VERSION}-source.tar.gz"
    "${PROJECT_NAME}-${PROJECT_VERSION}"
    ${trenvik_notices_run} describe -
  VERBATIM)
