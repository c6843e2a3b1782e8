#!/usr/bin/env bash
# Every relative link in the README and in docs/ must lead to a file of the
# repository, and every link to a heading (#...) to a heading that exists in
# the file it names. Links to other sites are not followed.
# Usage: .ci/lanes/check-links.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

# GitHub's anchor for a heading: lower case, punctuation dropped, blanks to -.
anchors_of() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr '[:upper:]' '[:lower:]' |
    sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

broken=0
checked=0
for doc in README.md docs/*.md; do
  dir=$(dirname "$doc")
  # Inline links [text](target), outside code spans.
  while IFS= read -r target; do
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    ((++checked))
    file=${target%%#*}
    anchor=${target#"$file"}
    anchor=${anchor#\#}
    path=$doc
    if [[ -n $file ]]; then
      path=$(realpath -m --relative-to=. "$dir/$file")
      if ! git ls-files --error-unmatch -- "$path" >/dev/null 2>&1 &&
        [[ -z $(git ls-files -- "$path/") ]]; then
        echo "$doc: link to $target: no such file in the repository"
        broken=1
        continue
      fi
    fi
    if [[ -n $anchor ]] && ! anchors_of "$path" | grep -qxF -- "$anchor"; then
      echo "$doc: link to $target: no such heading"
      broken=1
    fi
  done < <(sed 's/`[^`]*`//g' "$doc" | grep -o '\](\([^)]*\))' | sed 's/^](//; s/)$//')
done
((broken == 0)) || exit 1
echo "links: $checked relative links in README.md and docs/, all lead somewhere"
