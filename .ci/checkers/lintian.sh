#!/usr/bin/env bash
# Runs Debian's lintian on a .deb and fails on any error (E) or warning (W).
# Usage: .ci/checkers/lintian.sh path/to/package.deb
set -euo pipefail

deb=$1
# Lintian warns when run as root, which CI is; that line is not a finding.
report=$(lintian --pedantic --display-info "$deb" 2>&1 | grep -v '^running with root privileges' || true)
echo "lintian $(basename "$deb"):"
[[ -z $report ]] || sed 's/^/  /' <<<"$report"
if grep -qE '^[EW]: ' <<<"$report"; then
  echo "lintian FAILED: errors or warnings above"
  exit 1
fi
echo "lintian: 0 errors, 0 warnings"
