# The publisher's contact and home page, checked before anything is built
# from them (cmake/Publisher.cmake):
#   - the contact is "Name <mail address>", nothing after it, the address's
#     domain with a dot in it (a bare host name is no address the world can
#     mail), and the home page is an http(s) URL: refused otherwise;
#   - neither may be on a name the DNS reserves for documentation and tests
#     (RFC 2606, RFC 6761): the top-level domains .example, .test, .invalid
#     and .localhost, and example.com, example.net and example.org. Such a
#     name takes no mail and serves no page, so a download that names one
#     offers its source to no one. A build for testing warns in one line; a
#     release (release ON) refuses.
#
# Also runs alone, for its tests (cmake/tests/publisher_test.cmake):
#   cmake -D CONTACT=... -D HOMEPAGE=... [-D RELEASE=ON] -P cmake/PublisherCheck.cmake

# The host a mail address or URL names, lower case, without the root's
# trailing dot, which names the same host.
function(trenvik_host_of out text)
  string(REGEX REPLACE "^[^<>]*<[^<>@]*@([^<>]*)>$" "\\1" host "${text}")
  if(host STREQUAL text)
    string(REGEX REPLACE "^[a-zA-Z]+://([^/?#]*).*$" "\\1" host "${text}")
    string(REGEX REPLACE "^.*@" "" host "${host}")  # user:password@
    string(REGEX REPLACE ":[0-9]*$" "" host "${host}")  # :port
  endif()
  string(TOLOWER "${host}" host)
  string(REGEX REPLACE "\\.$" "" host "${host}")
  set(${out} "${host}" PARENT_SCOPE)
endfunction()

function(trenvik_check_publisher contact homepage release)
  if(NOT contact MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ .]+(\\.[^<>@ .]+)+\\.?>$")
    message(FATAL_ERROR "TRENVIK_CONTACT is '${contact}'; give it as Name <mail address>")
  endif()
  if(NOT homepage MATCHES "^https?://[^/?#]")
    message(FATAL_ERROR "project(HOMEPAGE_URL) is '${homepage}'; give a URL")
  endif()
  set(reserved "")
  foreach(what "contact|${contact}" "home page|${homepage}")
    string(REGEX MATCH "^[^|]*" name "${what}")
    string(REGEX REPLACE "^[^|]*\\|" "" value "${what}")
    trenvik_host_of(host "${value}")
    if(host MATCHES "(^|\\.)(example|test|invalid|localhost)$"
        OR host MATCHES "(^|\\.)example\\.(com|net|org)$")
      list(APPEND reserved "the ${name} (${host})")
    endif()
  endforeach()
  if(NOT reserved)
    return()
  endif()
  list(LENGTH reserved n)
  list(JOIN reserved " and " reserved)
  if(n EQUAL 1)
    set(what "${reserved} is on a name")
  else()
    set(what "${reserved} are on names")
  endif()
  string(APPEND what " reserved for examples and tests (RFC 2606, RFC 6761), which take no "
    "mail and serve no page")
  if(release)
    message(FATAL_ERROR "trenvik: TRENVIK_RELEASE is on and ${what}; set the contact and "
      "the home page first (docs/releasing.md)")
  endif()
  message(NOTICE "trenvik: warning: ${what}; set them before a release (docs/releasing.md)")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  trenvik_check_publisher("${CONTACT}" "${HOMEPAGE}" "${RELEASE}")
endif()
