# Tests cmake/PublisherCheck.cmake, each case in a cmake of its own, since
# a refusal ends the process: the contact's form, and every name RFC 2606
# and RFC 6761 reserve, in the contact and in the home page, warned of in a
# build for testing and refused in a release.
# Usage: cmake -P cmake/tests/publisher_test.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(check "${CMAKE_CURRENT_LIST_DIR}/../PublisherCheck.cmake" ABSOLUTE)
set(good_contact "Trenvik team <downloads@trenvik.org>")
set(good_home "https://trenvik.org/")

# contact | home page | what a build for testing does: ok, warn or refuse |
# words its message must carry (for ok: none)
set(cases
  # The contact's form.
  "${good_contact}|${good_home}|ok|"
  "Team <a@b.org> (sales)|${good_home}|refuse|give it as Name <mail address>"
  "<a@b.org>|${good_home}|refuse|give it as Name"
  "Team a@b.org|${good_home}|refuse|give it as Name"
  "Team <a b@b.org>|${good_home}|refuse|give it as Name"
  "Team <a@b@c.org>|${good_home}|refuse|give it as Name"
  "Team <trenvik@mailhost>|${good_home}|refuse|give it as Name"
  "Team <trenvik@b.org.>|${good_home}|ok|"
  "${good_contact}|ftp://trenvik.org/|refuse|give a URL"
  "${good_contact}|trenvik.org|refuse|give a URL"
  "${good_contact}|https://|refuse|give a URL"
  # Every reserved name, in the contact's domain.
  "Team <trenvik@example.com>|${good_home}|warn|the contact (example.com)"
  "Team <trenvik@example.net>|${good_home}|warn|the contact (example.net)"
  "Team <trenvik@example.org>|${good_home}|warn|the contact (example.org)"
  "Team <licensing@trenvik.example>|${good_home}|warn|the contact (trenvik.example)"
  "Team <trenvik@mail.trenvik.test>|${good_home}|warn|the contact (mail.trenvik.test)"
  "Team <trenvik@trenvik.invalid>|${good_home}|warn|the contact (trenvik.invalid)"
  "Team <trenvik@trenvik.localhost>|${good_home}|warn|the contact (trenvik.localhost)"
  "Team <trenvik@lists.EXAMPLE.NET>|${good_home}|warn|the contact (lists.example.net)"
  "Team <trenvik@example.org.>|${good_home}|warn|the contact (example.org)"
  # And in the home page's host, whatever its port, user or path.
  "${good_contact}|https://trenvik.test/|warn|the home page (trenvik.test)"
  "${good_contact}|https://example.net|warn|the home page (example.net)"
  "${good_contact}|https://guides.example.org/trenvik/|warn|the home page (guides.example.org)"
  "${good_contact}|http://example.com:8080/x|warn|the home page (example.com)"
  "${good_contact}|https://me@www.example.com/|warn|the home page (www.example.com)"
  "${good_contact}|https://trenvik.example/|warn|the home page (trenvik.example)"
  "${good_contact}|https://downloads.invalid/|warn|the home page (downloads.invalid)"
  "${good_contact}|http://localhost/|warn|the home page (localhost)"
  "${good_contact}|https://Trenvik.LocalHost./|warn|the home page (trenvik.localhost)"
  "Team <a@example.com>|https://example.org/|warn|the contact (example.com) and the home page (example.org)"
  # Names that only look reserved.
  "Team <a@myexample.com>|https://example.com.au/|ok|"
  "Team <a@example.co.uk>|https://test.org/|ok|"
  "Team <a@trenvik.testing>|https://localhost.org/|ok|"
  "Team <a@invalid.org>|https://trenvik.examples/|ok|"
  "Team <a@example.community>|https://example.organic/|ok|"
)

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 contact)
  list(GET fields 1 home)
  list(GET fields 2 want)
  list(GET fields 3 words)
  foreach(release OFF ON)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" "-DCONTACT=${contact}" "-DHOMEPAGE=${home}"
        "-DRELEASE=${release}" -P "${check}"
      RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 30)
    string(REGEX REPLACE "[ \n]+" " " out "${out}")  # CMake wraps its errors
    # A release refuses what a build for testing warns of.
    set(expected "${want}")
    if(want STREQUAL "warn" AND release)
      set(expected refuse)
    endif()
    if(expected STREQUAL "ok")
      set(ok FALSE)
      if(code EQUAL 0 AND out STREQUAL "")
        set(ok TRUE)
      endif()
    elseif(expected STREQUAL "warn")
      string(FIND "${out}" "trenvik: warning: ${words} " at)
      string(FIND "${out}" " reserved for examples and tests (RFC 2606, RFC 6761)" why)
      set(ok FALSE)
      if(code EQUAL 0 AND at GREATER_EQUAL 0 AND why GREATER at)
        set(ok TRUE)
      endif()
    else()
      string(FIND "${out}" "${words}" at)
      set(ok FALSE)
      if(NOT code EQUAL 0 AND at GREATER_EQUAL 0)
        set(ok TRUE)
      endif()
    endif()
    if(NOT ok)
      message("FAIL: '${contact}' '${home}' release ${release}: want ${expected} (${words}), got ${code}: ${out}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH cases n)
if(failures)
  message(FATAL_ERROR "cmake/PublisherCheck.cmake: ${failures} failures")
endif()
message("cmake/PublisherCheck.cmake: ${n} cases, each as a build for testing and as a release")
