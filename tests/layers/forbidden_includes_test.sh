#!/bin/sh
# The layer check on a small tree of its own: each forbidden include is named with its file and
# line, an allowed one and a system header pass, and a folder without a row is reported.
set -eu
check=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/src/files" "$scratch/src/scan" "$scratch/src/term" "$scratch/src/data" \
  "$scratch/src/plot" "$scratch/src/tool" "$scratch/src/app" "$scratch/src/stray"
cat > "$scratch/src/layers.txt" <<'TABLE'
# folder   target   may include
files      f
scan       s        files
term       t
app        a        scan files
data       d        scan files
plot       p
tool       o        data plot scan files
TABLE
printf '#include "scan/x.h"\n#include "files/y.h"\n#include <vector>\n#include "z.h"\n' \
  > "$scratch/src/tool/fine.cpp"
printf '#include "files/y.h"\n\n  #include "term/t.h"\n' > "$scratch/src/scan/reach.cpp"
printf '#include "data/reader.h"\n' > "$scratch/src/plot/reach.h"
printf '#include "tool/command.h"\n' > "$scratch/src/data/reach.cpp"
printf '#include "app/report_flow.h"\n' > "$scratch/src/files/reach.cpp"

status=0
"$check" "$scratch" > "$scratch/out" 2>&1 || status=$?
fail() { echo "FAIL: $1"; cat "$scratch/out"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
for expected in \
  'src/scan/reach.cpp:3: includes "term/", a layer that scan may not use' \
  'src/plot/reach.h:1: includes "data/", a layer that plot may not use' \
  'src/data/reach.cpp:1: includes "tool/", a layer that data may not use' \
  'src/files/reach.cpp:1: includes "app/", a layer that files may not use' \
  'src/stray/: no row in src/layers.txt'; do
  grep -qF "$expected" "$scratch/out" || fail "not reported: $expected"
done
! grep -q 'fine.cpp' "$scratch/out" || fail "an allowed include was reported"
[ "$(grep -c ': includes ' "$scratch/out")" -eq 4 ] || fail "more than the four forbidden includes"
echo "PASS"
