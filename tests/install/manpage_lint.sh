#!/bin/sh
# A manual page formats without a single groff warning, man renders it without warnings and
# with the sections it must have, and every example it marks shows what the programs really do:
# the files it shows are written, the commands it shows are run and their whole output and exit
# status are compared (docs/specrange.1 describes the markers above its examples).
# Usage: manpage_lint.sh PAGE SECTION,SECTION,... PROGRAM...
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/example_runs.sh"
[ $# -ge 3 ] || fail "usage: $0 PAGE SECTION,SECTION,... PROGRAM..."
page=$1 sections=$2
shift 2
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

echo "$sections" | tr ',' '\n' >"$scratch/sections.txt"
while IFS= read -r section; do
  grep -qx "$section" "$scratch/page.txt" || fail "the rendered page has no section $section"
done <"$scratch/sections.txt"

exampleWorkspace "$@"
mkdir "$scratch/blocks"

# Each marked block becomes a file blocks/NNN, with the roff escapes an example may use turned
# into the bytes they print; the manifest lists the blocks in order with their markers.
LC_ALL=C awk -v blocks="$scratch/blocks" '
  function problem(message) {
    printf "line %d: %s: %s\n", NR, message, $0 > "/dev/stderr"
    failed = 1
    exit 1
  }
  function unescape(line,   out, at, escape) {
    out = ""
    while ((at = index(line, "\\")) > 0) {
      out = out substr(line, 1, at - 1)
      escape = substr(line, at + 1, 1)
      if (escape == "-") out = out "-"
      else if (escape == " ") out = out " "
      else if (escape == "e") out = out "\\"
      else if (escape == "(") {
        if (substr(line, at + 2, 2) != "dq") problem("an escape this test does not know")
        out = out "\""
        at += 2
      } else if (escape != "&") problem("an escape this test does not know")
      line = substr(line, at + 2)
    }
    return out line
  }
  inBlock && $0 == ".EE" { inBlock = 0; close(block); next }
  inBlock && /^\./ { problem("a request inside an example") }
  inBlock { print unescape($0) > block; next }
  marker != "" && $0 == ".EX" {
    count++
    block = sprintf("%s/%03d", blocks, count)
    printf "" > block
    print block, marker
    marker = ""
    inBlock = 1
    next
  }
  marker != "" { problem("an example marker is not followed by .EX") }
  /^\.\\" example / { marker = substr($0, 13) }
  END {
    if (failed) exit 1
    if (inBlock) { print "an example block without .EE" > "/dev/stderr"; exit 1 }
  }
' "$page" >"$scratch/manifest" || fail "cannot read the examples of $page"

commands=0 files=0
while read -r block marker; do
  case $marker in
    "file "*)
      name=${marker#file }
      case $name in */* | "" | . | ..) fail "example file name '$name' is not a plain name" ;; esac
      cp "$block" "$scratch/work/$name"
      files=$((files + 1))
      ;;
    run) checkRun "$block" no ;;
    "run on a terminal") checkRun "$block" yes ;;
    *) fail "unknown example marker: $marker" ;;
  esac
done <"$scratch/manifest"
[ "$commands" -gt 0 ] || fail "$page marks no example to check"
echo "manual page $(basename "$page"): groff and man clean, $commands example commands agree" \
  "(with $files example files)"
