#!/usr/bin/env bash
# Checks the downloads that .ci/lanes/downloads.sh wrote to build/packages/, and
# builds none of them: build/packages holds those files and nothing else;
# each download against its program's link map (.ci/checkers/download.py: its
# notices, SBOM and checksum); the modes and top-level files of every
# archive; for each .deb, the hardening of the program inside it and
# lintian; SHA256SUMS
# against every download and its SPDX document; glibc's record against a
# scan of today's glibc. Shows too that a link taking
# an archive the table lacks is refused.
# Reads build/packages/ and the build trees that made them; writes
# build/ci-scratch/downloads-check/ alone.
# Usage: .ci/lanes/downloads-check.sh   (after .ci/lanes/downloads.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
version=$(.ci/version.sh)
packages=build/packages
scratch=build/ci-scratch/downloads-check
rm -rf "$scratch"
mkdir -p "$scratch"

# download | the map of the link that made its program | the build tree
downloads=(
  "trenvik_${version}_amd64.deb|build/release/notices/trenvik.map|build/release"
  "trenvik-$version-Linux-x86_64.tar.gz|build/release/notices/trenvik.map|build/release"
  "trenvik_${version}_arm64.deb|build/linux-arm64-package/notices/trenvik.map|build/linux-arm64-package"
  "trenvik-$version-Linux-aarch64.tar.gz|build/linux-arm64-package/notices/trenvik.map|build/linux-arm64-package"
  "trenvik-$version-win64.zip|build/windows/notices/trenvik.map|build/windows"
  "trenvik-$version-win32.zip|build/windows-x86/notices/trenvik.map|build/windows-x86"
  "trenvik-$version-web.html|build/web-package/web/trenvik.trace|build/web-package"
  "trenvik-$version-source.tar.gz||"
)

# Only the downloads, their checksums and SBOMs, and SHA256SUMS: no staging
# folder, install root or unpacked tree.
expected=(SHA256SUMS)
for entry in "${downloads[@]}"; do
  name=${entry%%|*}
  expected+=("$name" "$name.sha256" "$name.spdx.json")
done
[[ -d $packages ]] || { echo "no $packages: run .ci/lanes/downloads.sh first"; exit 1; }
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
got=$(cd "$packages" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
if [[ $got != "$want" ]]; then
  echo "$packages does not hold the downloads alone (- missing, + extra):"
  diff <(echo "$want") <(echo "$got") | grep '^[<>]' | sed 's/^</-/; s/^>/+/'
  exit 1
fi
echo "$packages: ${#expected[@]} files, the downloads of $version and nothing else"

# Notices, SBOM and checksum of each download, from its own link.
for entry in "${downloads[@]}"; do
  IFS='|' read -r name map _ <<<"$entry"
  args=("$packages/$name")
  [[ -z $map ]] || args+=("$map")  # the source tarball has no link
  [[ $map != *.trace ]] || args+=(--trace)
  /usr/bin/python3 .ci/checkers/download.py "${args[@]}"
done
# The SBOM writer's purls against the purl standard's build cases.
/usr/bin/python3 packaging/test-purl.py
# And that check refuses a copy of a download with one fault made in it,
# and reads purls as the purl standard's parse cases say.
/usr/bin/python3 .ci/checkers/test_download.py \
  "$packages/trenvik_${version}_amd64.deb" build/release/notices/trenvik.map \
  "$packages/trenvik-$version-Linux-x86_64.tar.gz" build/release/notices/trenvik.map \
  "$packages/trenvik-$version-win64.zip" build/windows/notices/trenvik.map \
  "$packages/trenvik-$version-web.html" build/web-package/web/trenvik.trace \
  "$packages/trenvik_${version}_arm64.deb" build/linux-arm64-package/notices/trenvik.map \
  "$packages/trenvik-$version-source.tar.gz"

# glibc's record against a scan of today's glibc (glibc-source), with the
# maps of the Linux downloads' links.
/usr/bin/python3 packaging/tests/test_scan_today.py \
  build/release/notices/trenvik.map build/linux-arm64-package/notices/trenvik.map

# Archives as users expect them: files 0644, programs and folders 0755.
modes() { # listing of "mode path" lines, its name
  local bad
  bad=$(grep -vE '^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x) ' <<<"$1" || true)
  [[ -z $bad ]] || { echo "$2: modes other than 0644 and 0755:"; echo "$bad"; exit 1; }
}
for entry in "${downloads[@]}"; do
  name=${entry%%|*}
  case $name in
    *.tar.gz)
      listing=$(tar -tvzf "$packages/$name" | awk '{print $1, $NF}')
      modes "$listing" "$name"
      # Owned by root, and every folder with an entry of its own (0755,
      # above), or unpacking makes it with the user's umask.
      owners=$(tar -tvzf "$packages/$name" --numeric-owner | awk '$2 != "0/0" {print $2, $NF}')
      [[ -z $owners ]] || { echo "$name: members not owned by 0/0:"; echo "$owners"; exit 1; }
      unlisted=$(awk '$1 ~ /^d/ {sub("/$", "", $2); dir[$2] = 1; next} {files[$2] = 1}
        END {for (f in files) {n = split(f, p, "/"); path = p[1]
          for (i = 1; i < n; i++) {if (!(path in dir)) print path "/"; path = path "/" p[i + 1]}}}' \
        <<<"$listing" | sort -u)
      [[ -z $unlisted ]] || { echo "$name: folders without an entry of their own:"; echo "$unlisted"; exit 1; }
      top=${name%.tar.gz}
      top=${top%-source}  # the source unpacks to trenvik-<version>/
      # Every member sits under the one top folder the README names.
      outside=$(awk '{print $2}' <<<"$listing" | grep -v "^$top/" || true)
      [[ -z $outside ]] || { echo "$name: members outside $top/:"; echo "$outside"; exit 1; }
      ;;
    *.zip)
      listing=$(zipinfo "$packages/$name" | awk '/^[-d]/ {print $1, $NF}')
      modes "$listing" "$name"
      # Every member in the one folder named as the zip is, as in a tarball.
      top=${name%.zip}
      outside=$(awk '{print $2}' <<<"$listing" | grep -v "^$top/" || true)
      [[ -z $outside ]] || { echo "$name: members outside $top/:"; echo "$outside"; exit 1; }
      ;;
    *) continue ;;
  esac
  if [[ $name == *-Linux-*.tar.gz ]]; then
    for f in README LICENSE THIRD-PARTY.txt bin/trenvik; do
      grep -qx -- "-[-rwx]* $top/$f" <<<"$listing" || { echo "$name: no $top/$f"; exit 1; }
    done
    ! grep -q "^.* $top/share/lintian" <<<"$listing" ||
      { echo "$name: holds lintian overrides, which mean nothing outside a .deb"; exit 1; }
    # The user's texts have LF line ends, as Linux tools expect.
    tar -xzf "$packages/$name" -C "$scratch" "$top/README" "$top/LICENSE" "$top/THIRD-PARTY.txt"
    ! grep -l $'\r' "$scratch/$top"/{README,LICENSE,THIRD-PARTY.txt} ||
      { echo "$name: a text above has CR line ends"; exit 1; }
  fi
  echo "$name: modes 0644 and 0755$([[ $name == *.tar.gz ]] && echo ", owner 0/0, every folder its own entry")$([[ $name == *-Linux-* ]] && echo ", README, LICENSE and THIRD-PARTY.txt at the top of $top/")"
done

# Each .deb: its program's hardening, lintian.
last_line() { # command...: its last line, or all it said when it fails
  local out
  out=$("$@" 2>&1) || { echo "$out"; exit 1; }
  tail -n 1 <<<"$out"
}
for pair in "amd64|x86-64|build/release" "arm64|AArch64|build/linux-arm64-package"; do
  IFS='|' read -r arch machine build <<<"$pair"
  deb=$packages/trenvik_${version}_$arch.deb
  unpacked=$scratch/unpacked-$arch
  dpkg-deb -x "$deb" "$unpacked"
  # cpack strips the program; its build ID still names the link it came from.
  build_id() { readelf -n "$1" | sed -n 's/^ *Build ID: //p'; }
  [[ -n $(build_id "$build/bin/trenvik") && $(build_id "$unpacked/usr/bin/trenvik") == "$(build_id "$build/bin/trenvik")" ]] ||
    { echo "$deb: its program is not the one $build built"; exit 1; }
  last_line .ci/checkers/hardening.sh "$build" "$machine" "$unpacked/usr/bin/trenvik"
  # Stripped of the .comment section too, which lintian names.
  ! readelf -S "$unpacked/usr/bin/trenvik" | grep -qw '\.comment' ||
    { echo "$deb: its program keeps a .comment section"; exit 1; }

  # Built-Using is checked once, with the rest of the control fields that
  # bear on the notices, by .ci/checkers/download.py above.
  echo "$(basename "$deb"): Built-Using: $(dpkg-deb -f "$deb" Built-Using) (checked above)"
  last_line .ci/checkers/lintian.sh "$deb"
done

# SHA256SUMS: every download and its SPDX document, and each .sha256 beside
# a download says the same. Read in place; nothing here writes the folder.
listed=$(awk '{print $2}' "$packages/SHA256SUMS" | LC_ALL=C sort)
want=$(printf '%s\n' "${expected[@]}" | grep -vE '(\.sha256|^SHA256SUMS)$' | LC_ALL=C sort)
[[ $listed == "$want" ]] || { echo "SHA256SUMS does not list every download and SBOM:"; diff <(echo "$want") <(echo "$listed"); exit 1; }
(cd "$packages" && sha256sum -c --strict --quiet SHA256SUMS)
for entry in "${downloads[@]}"; do
  name=${entry%%|*}
  grep -qxF -- "$(cat "$packages/$name.sha256")" "$packages/SHA256SUMS" ||
    { echo "$name.sha256 and SHA256SUMS disagree"; exit 1; }
done
echo "SHA256SUMS: $(wc -l <"$packages/SHA256SUMS") files match, and every .sha256 agrees"

# The link check must refuse a link that takes an archive the table lacks.
probe=$PWD/$scratch/probe  # absolute: a relative path in a map is the build's own
mkdir -p "$probe/own" "$probe/extra"
printf 'int extra() { return 7; }\n' >"$probe/extra/extra.cpp"
printf 'int extra();\nint main() { return extra(); }\n' >"$probe/own/main.cpp"
clang++ -c "$probe/extra/extra.cpp" -o "$probe/extra/extra.o"
ar rcs "$probe/extra/libextra.a" "$probe/extra/extra.o"
clang++ -c "$probe/own/main.cpp" -o "$probe/own/main.o"
# Linked as trenvik is, and first shown to pass without the extra archive.
clang++ -static-pie "$probe/own/main.o" "$probe/extra/extra.o" -Wl,-Map="$probe/own/plain.map" \
  -o "$probe/own/plain"
notices=(/usr/bin/python3 packaging/notices.py --project build/release/notices/project.json)
"${notices[@]}" scan "$probe/own/plain.map" "$probe/linked.json" --own "$probe"
clang++ -static-pie "$probe/own/main.o" "$probe/extra/libextra.a" -Wl,-Map="$probe/own/probe.map" \
  -o "$probe/own/probe"
if "${notices[@]}" scan "$probe/own/probe.map" "$probe/linked.json" \
  --own "$probe/own" 2>"$probe/err"; then
  echo "the link check passed a program with an archive the table lacks"
  exit 1
fi
[[ $(wc -l <"$probe/err") == 1 ]] && grep -q "libextra.a(extra.o)" "$probe/err" ||
  { echo "the refusal is not one line naming the archive:"; cat "$probe/err"; exit 1; }
echo "link check refuses the probe: $(cat "$probe/err")"
echo "downloads check passed: ${#downloads[@]} downloads of $version"
