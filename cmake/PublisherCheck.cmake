# The publisher's contact and home page, checked before anything is built
# from them (cmake/Publisher.cmake):
#   - the contact is "Name <mail address>", nothing after it, the address's
#     domain with a dot in it (a bare host name is no address the world can
#     mail), and the home page is an http(s) URL: refused otherwise;
#   - neither may be on a name the DNS reserves for documentation and tests
#     (RFC 2606, RFC 6761): the top-level domains .example, .test, .invalid
#     and .localhost, and example.com, example.net and example.org. Such a
#     name takes no mail and serves no page, so a download that names one
#     offers its source to no one;
#   - nor on a name that only a local or private network resolves: .local
#     (RFC 6762), home.arpa (RFC 8375), .internal (ICANN's, for private
#     use), .alt (RFC 9476) and .onion (RFC 7686, Tor's alone);
#   - nor be an IP address instead of a name ([::1], 127.0.0.1, the
#     documentation ranges 192.0.2.0/24 and 2001:db8::/32, any other): an
#     address belongs to a machine, not to the publisher, and a loopback,
#     private or documentation one reaches no one else.
#   A build for testing warns of each in one line; a release (release ON)
#   refuses.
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

# What a host is, for the publisher: "example" (reserved for examples and
# tests), "local" (resolved only in a local or private network), "address"
# (an IP address, not a name), or "" (a name the world can resolve).
function(trenvik_host_kind out host)
  # A mail address's literal is bracketed, an IPv6 one with "IPv6:"; a URL's
  # IPv6 address is bracketed too. No top-level domain is all digits, so a
  # last label of digits (or of 0x and hex digits, as browsers read
  # 0x7f.1) makes the host an IPv4 address, however it is written.
  string(REGEX REPLACE "^.*\\." "" last "${host}")
  if(host MATCHES "^\\[.*\\]$" OR last MATCHES "^([0-9]+|0x[0-9a-f]*)$")
    set(kind address)
  elseif(host MATCHES "(^|\\.)(example|test|invalid|localhost)$"
      OR host MATCHES "(^|\\.)example\\.(com|net|org)$")
    set(kind example)
  elseif(host MATCHES "(^|\\.)(local|internal|alt|onion)$" OR host MATCHES "(^|\\.)home\\.arpa$")
    set(kind local)
  else()
    set(kind "")
  endif()
  set(${out} "${kind}" PARENT_SCOPE)
endfunction()

function(trenvik_check_publisher contact homepage release)
  if(NOT contact MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ .]+(\\.[^<>@ .]+)+\\.?>$")
    message(FATAL_ERROR "TRENVIK_CONTACT is '${contact}'; give it as Name <mail address>")
  endif()
  if(NOT homepage MATCHES "^https?://[^/?#]")
    message(FATAL_ERROR "project(HOMEPAGE_URL) is '${homepage}'; give a URL")
  endif()
  set(hosts_example "")
  set(hosts_local "")
  set(hosts_address "")
  foreach(what "contact|${contact}" "home page|${homepage}")
    string(REGEX MATCH "^[^|]*" name "${what}")
    string(REGEX REPLACE "^[^|]*\\|" "" value "${what}")
    trenvik_host_of(host "${value}")
    trenvik_host_kind(kind "${host}")
    if(kind)
      list(APPEND hosts_${kind} "the ${name} (${host})")
    endif()
  endforeach()
  # One clause per kind, each naming what is wrong with its hosts.
  set(clauses "")
  foreach(kind example local address)
    if(NOT hosts_${kind})
      continue()
    endif()
    list(LENGTH hosts_${kind} n)
    list(JOIN hosts_${kind} " and " hosts)
    if(kind STREQUAL "address")
      if(n EQUAL 1)
        set(clause "${hosts} is an IP address, not a name")
      else()
        set(clause "${hosts} are IP addresses, not names")
      endif()
      string(APPEND clause ": an address belongs to a machine, not to the "
        "publisher, and a loopback, private or documentation one reaches no one")
    else()
      if(n EQUAL 1)
        set(clause "${hosts} is on a name")
      else()
        set(clause "${hosts} are on names")
      endif()
      if(kind STREQUAL "example")
        string(APPEND clause " reserved for examples and tests (RFC 2606, RFC 6761), which "
          "take no mail and serve no page")
      else()
        string(APPEND clause " that only a local or private network resolves (.local, "
          "home.arpa, .internal, .alt, .onion: RFC 6762, RFC 8375, RFC 9476, RFC 7686), "
          "which the world cannot mail or reach")
      endif()
    endif()
    list(APPEND clauses "${clause}")
  endforeach()
  if(NOT clauses)
    return()
  endif()
  list(JOIN clauses ", and " what)
  if(release)
    message(FATAL_ERROR "trenvik: TRENVIK_RELEASE is on and ${what}; set the contact and "
      "the home page first (docs/releasing.md)")
  endif()
  message(NOTICE "trenvik: warning: ${what}; set them before a release (docs/releasing.md)")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  trenvik_check_publisher("${CONTACT}" "${HOMEPAGE}" "${RELEASE}")
endif()
