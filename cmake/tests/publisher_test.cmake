# Tests cmake/PublisherCheck.cmake, each case in a cmake of its own, since
# a refusal ends the process: the contact's form, every name RFC 2606
# and RFC 6761 reserve, the names only a local or private network resolves,
# and IP addresses, in the contact and in the home page, warned of in a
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
  "Team <trenvik@example.com>|${good_home}|warn|the contact (example.com) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "Team <trenvik@example.net>|${good_home}|warn|the contact (example.net) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "Team <trenvik@example.org>|${good_home}|warn|the contact (example.org) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "Team <licensing@trenvik.example>|${good_home}|warn|the contact (trenvik.example) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "Team <trenvik@mail.trenvik.test>|${good_home}|warn|the contact (mail.trenvik.test) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "Team <trenvik@trenvik.invalid>|${good_home}|warn|the contact (trenvik.invalid) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "Team <trenvik@trenvik.localhost>|${good_home}|warn|the contact (trenvik.localhost) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "Team <trenvik@lists.EXAMPLE.NET>|${good_home}|warn|the contact (lists.example.net) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "Team <trenvik@example.org.>|${good_home}|warn|the contact (example.org) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  # And in the home page's host, whatever its port, user or path.
  "${good_contact}|https://trenvik.test/|warn|the home page (trenvik.test) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "${good_contact}|https://example.net|warn|the home page (example.net) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "${good_contact}|https://guides.example.org/trenvik/|warn|the home page (guides.example.org) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "${good_contact}|http://example.com:8080/x|warn|the home page (example.com) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "${good_contact}|https://me@www.example.com/|warn|the home page (www.example.com) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "${good_contact}|https://trenvik.example/|warn|the home page (trenvik.example) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "${good_contact}|https://downloads.invalid/|warn|the home page (downloads.invalid) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "${good_contact}|http://localhost/|warn|the home page (localhost) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "${good_contact}|https://Trenvik.LocalHost./|warn|the home page (trenvik.localhost) is on a name reserved for examples and tests (RFC 2606, RFC 6761)"
  "Team <a@example.com>|https://example.org/|warn|the contact (example.com) and the home page (example.org) are on names reserved for examples and tests (RFC 2606, RFC 6761)"
  # Names that only a local or private network resolves.
  "Team <trenvik@nas.local>|${good_home}|warn|the contact (nas.local) is on a name that only a local or private network resolves"
  "Team <trenvik@trenvik.home.arpa>|${good_home}|warn|the contact (trenvik.home.arpa) is on a name that only"
  "Team <trenvik@corp.internal>|${good_home}|warn|the contact (corp.internal) is on a name that only"
  "Team <trenvik@trenvik.alt>|${good_home}|warn|the contact (trenvik.alt) is on a name that only"
  "${good_contact}|http://trenvikabcdefghijklmnopqrstuvwxyz234567abcdefghijklmn.onion/|warn|the home page (trenvikabcdefghijklmnopqrstuvwxyz234567abcdefghijklmn.onion) is on a name that only"
  "${good_contact}|https://Printer.LOCAL./|warn|the home page (printer.local) is on a name that only"
  "${good_contact}|https://home.arpa/|warn|the home page (home.arpa) is on a name that only"
  # IP addresses, loopback, private, documentation or not.
  "${good_contact}|http://127.0.0.1/|warn|the home page (127.0.0.1) is an IP address, not a name"
  "${good_contact}|http://[::1]:8080/|warn|the home page ([::1]) is an IP address"
  "${good_contact}|https://192.0.2.1/trenvik/|warn|the home page (192.0.2.1) is an IP address"
  "${good_contact}|https://198.51.100.7/|warn|the home page (198.51.100.7) is an IP address"
  "${good_contact}|https://203.0.113.9|warn|the home page (203.0.113.9) is an IP address"
  "${good_contact}|https://[2001:DB8::1]/|warn|the home page ([2001:db8::1]) is an IP address"
  "${good_contact}|https://10.0.0.1/|warn|the home page (10.0.0.1) is an IP address"
  "${good_contact}|http://0x7f.1/|warn|the home page (0x7f.1) is an IP address"
  "Team <trenvik@[127.0.0.1]>|${good_home}|warn|the contact ([127.0.0.1]) is an IP address"
  "Team <trenvik@[192.0.2.1]>|http://[::1]/|warn|the contact ([192.0.2.1]) and the home page ([::1]) are IP addresses"
  # One message for every kind at once.
  "Team <a@nas.local>|https://example.org/|warn|the home page (example.org) is on a name reserved for examples and tests (RFC 2606, RFC 6761), which take no mail and serve no page, and the contact (nas.local) is on a name that only"
  # Names that only look reserved or local.
  "Team <a@myexample.com>|https://example.com.au/|ok|"
  "Team <a@example.co.uk>|https://test.org/|ok|"
  "Team <a@trenvik.testing>|https://localhost.org/|ok|"
  "Team <a@invalid.org>|https://trenvik.examples/|ok|"
  "Team <a@example.community>|https://example.organic/|ok|"
  "Team <a@local.org>|https://trenvik.locals/|ok|"
  "Team <a@onion.net>|https://home.arpa.org/|ok|"
  "Team <a@internal.dev>|https://alt.trenvik.org/|ok|"
  "Team <a@127.0.0.1.nip.io.org>|https://v6.trenvik.org:443/|ok|"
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
      # The words, hosts and reason, then what to do, in the one line.
      string(FIND "${out}" "trenvik: warning: ${words}" at)
      string(FIND "${out}" "; set them before a release (docs/releasing.md)" why)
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
