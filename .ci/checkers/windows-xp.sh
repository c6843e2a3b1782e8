#!/usr/bin/env bash
# Checks that a 32-bit Windows exe can be loaded by Windows XP SP3. Wine
# does not refuse what XP refuses, so this reads the exe itself:
#   - a pei-i386 console program whose PE header asks for Windows 5.1
#     (XP) or older, as OS and as subsystem;
#   - it imports only from KERNEL32, ADVAPI32 and msvcrt, which XP has: no
#     api-ms-win-* set, no ucrtbase, no DLL of the compiler's;
#   - every function it imports is on the allow-list of functions that
#     XP's DLLs export (packaging/windows-xp-imports.txt).
# Usage: .ci/checkers/windows-xp.sh <exe> [allow-list]
set -euo pipefail
exe=$1
list=${2:-"$(dirname "${BASH_SOURCE[0]}")/../../packaging/windows-xp-imports.txt"}
dump=$(i686-w64-mingw32-objdump -p "$exe")
ok=1
complain() { echo "$exe: $*"; ok=0; }

grep -q 'file format pei-i386' <<<"$dump" || complain "not a pei-i386 exe"
grep -Eq '^Subsystem\s+00000003\s' <<<"$dump" || complain "not a console (CUI) program"
version() { # major-field minor-field
  local major minor
  major=$(awk -v f="$1" '$1 == f {print $2}' <<<"$dump")
  minor=$(awk -v f="$2" '$1 == f {print $2}' <<<"$dump")
  echo "$((10#$major * 100 + 10#$minor))"
}
os=$(version MajorOSystemVersion MinorOSystemVersion)
subsystem=$(version MajorSubsystemVersion MinorSubsystemVersion)
((os <= 501)) || complain "the header asks for OS version $((os / 100)).$((os % 100)), above XP's 5.1"
((subsystem <= 501)) || complain "the header asks for subsystem $((subsystem / 100)).$((subsystem % 100)), above XP's 5.1"

# "DLL function" for every import, the DLL in lower case.
imports=$(awk '/DLL Name:/ {dll = tolower($3); next} /^$/ {dll = ""}
  dll && $1 ~ /^[0-9a-f]+$/ && NF >= 3 {print dll, $3}' <<<"$dump" | sort -u)
allowed=$(awk '!/^#/ && NF >= 2 {print tolower($1), $2}' "$list" | sort -u)
for dll in $(awk '{print $1}' <<<"$imports" | sort -u); do
  [[ $dll =~ ^(kernel32|advapi32|msvcrt)\.dll$ ]] || complain "imports from $dll, which is not one of XP's own DLLs"
done
missing=$(comm -23 <(echo "$imports") <(echo "$allowed"))
if [[ -n $missing ]]; then
  complain "imports functions that are not on $list:"
  sed 's/^/    /' <<<"$missing"
fi

((ok)) || exit 1
echo "$exe: pei-i386 console program for Windows $((os / 100)).$((os % 100)), $(wc -l <<<"$imports") imports, all on the XP list"
