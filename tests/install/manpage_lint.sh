#!/bin/sh
# The manual page formats without a single groff warning, man renders it without warnings, and
# the example outputs it shows are the program's real outputs for the same files.
# Usage: manpage_lint.sh SOURCE_DIR
. "$(dirname "$0")/common.sh"
[ $# -eq 1 ] || fail "usage: $0 SOURCE_DIR"
page="$1/docs/specrange.1"
[ -f "$page" ] || fail "$page is missing"
requireTool groff groff-base
requireTool man man-db
makeScratch

LC_ALL=C groff -ww -z -man "$page" 2>"$scratch/groff.err"
[ -s "$scratch/groff.err" ] && { cat "$scratch/groff.err" >&2; fail "groff -ww -z -man warns"; }

# --warnings=w asks groff for every warning (-ww), as above, but through man's own pipeline.
LC_ALL=C MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings=w -l "$page" \
  >"$scratch/page.txt" 2>"$scratch/man.err" || fail "man -l $page failed"
[ -s "$scratch/man.err" ] && { cat "$scratch/man.err" >&2; fail "man -l warns"; }

for section in NAME SYNOPSIS DESCRIPTION "FILE FORMAT" REPORT "PROMPTS AND LINE EDITING" \
  "STANDARD INPUT" TERMINAL "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -qx "$section" "$scratch/page.txt" || fail "the rendered page has no section $section"
done

# The page's examples are example files under other names: the reports it shows (every line past
# the echoed name) and the one file it shows whole must stand in it as lines of their own.
sed 's/^ *//' "$scratch/page.txt" >"$scratch/lines.txt"
{
  cat "$1/examples/two_spectra.txt"
  for name in two_spectra single_spectrum nir_descending; do sed 1d "$1/examples/$name.expected"; done
} | while IFS= read -r line; do
  grep -qxF -- "$line" "$scratch/lines.txt" ||
    { echo "FAIL: the page's examples lack the line: $line" >&2; exit 1; }
done || exit 1
echo "manual page: groff and man clean, examples agree"
