#!/bin/sh
# lintian, with informational and pedantic tags shown, finds nothing at all to say about the
# Debian package: copyright, changelog, hardening, stripping and the control fields meet Debian's
# policy. Exits 77 (skipped) where lintian is not installed, and for a build that is not
# hardened (a sanitized, fuzzing or unoptimised one), whose package is not one to ship.
# Usage: deb_lintian.sh CPACK BUILD_DIR hardened|not-hardened
. "$(dirname "$0")/common.sh"
[ $# -eq 3 ] || fail "usage: $0 CPACK BUILD_DIR hardened|not-hardened"
if [ "$3" != hardened ]; then
  echo "not a hardened build (sanitized, fuzzing or unoptimised): its package is not judged" >&2
  exit 77
fi
if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed (apt-get install lintian): the package is not judged" >&2
  exit 77
fi
makeScratch
buildPackage "$1" "$2"

# lintian warns on standard error that it runs as root; its findings go to standard output.
lintian -I --pedantic "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err"
status=$?
if [ "$status" -ne 0 ] || [ -s "$scratch/lintian.txt" ]; then
  cat "$scratch/lintian.txt" "$scratch/lintian.err" >&2
  fail "lintian -I --pedantic $(basename "$deb") exits with $status and reports the lines above"
fi
echo "lintian -I --pedantic: nothing to report on $(basename "$deb")"
