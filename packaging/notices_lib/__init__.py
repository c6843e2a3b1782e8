"""The parts of packaging/notices.py, one job each; that script is the
command line, and these import nothing but each other, linkmap and the
packages Debian ships (python3-debian, python3-license-expression).

  common      the project's facts (--project), the table, the notice texts
              read from files and DEP-5 files, and the list of the parts a
              link took that every notice opens with
  scan        what a link took (the scan command): the components, their
              versions, sources and texts, into linked.json
  glibc       the notices of the glibc members a link took, by the record
              scan-glibc.py writes (glibc-members.json)
  dep5        the DEP-5 copyright file of a Linux download
  thirdparty  THIRD-PARTY.txt of a Windows zip
  page        the notices atop the web page
  deb         the .deb's Built-Using, and its repack with it
  purl        package URLs, built as the purl standard says
  spdx        each download's .sha256 and SPDX document
"""
