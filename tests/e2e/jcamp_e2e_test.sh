#!/bin/sh
# JCAMP-DX through the built companion: round trips of every example, compound files, the
# refusals and warnings, --block and --step; every output byte and exit status compared.
# Usage: jcamp_e2e_test.sh SPECTRA SPECRANGE SOURCE_DIR
. "$(dirname "$0")/../install/common.sh"
[ $# -eq 3 ] || fail "usage: $0 SPECTRA SPECRANGE SOURCE_DIR"
spectra=$1 specrange=$2 source=$3
makeScratch
cd "$scratch" || fail "no scratch directory"

# Every example with spectra, exported plain and imported back (its format told from its first
# bytes), gives the same report and exports the same CSV: values bit for bit, grid, titles.
# The compressed export comes back with the same grid and titles.
for example in "$source"/examples/*.txt; do
  "$spectra" info --csv "$example" | tail -n +2 | grep -q "^[^,]*,2," || continue
  "$spectra" export --format jcamp -o plain.jdx "$example" || fail "export of $example"
  awk 'length($0) > 80 { exit 1 }' plain.jdx || fail "$example: a line over 80 characters"
  "$spectra" import -o back.txt plain.jdx || fail "import of the export of $example"
  "$specrange" "$example" </dev/null | tail -n +2 >want
  "$specrange" back.txt </dev/null | tail -n +2 >got
  cmp -s want got || fail "$example: specrange reads the round trip differently:
$(diff want got)"
  "$spectra" export "$example" >want.csv
  "$spectra" export back.txt | cmp -s - want.csv || fail "$example: the round trip changed values"
  "$spectra" export --format jcamp --compress -o small.jdx "$example" || fail "compressed $example"
  "$spectra" import --from jcamp -o back.txt small.jdx 2>err || fail "import of compressed $example"
  [ ! -s err ] || fail "$example: the compressed export disagrees with itself: $(cat err)"
  "$specrange" back.txt </dev/null | tail -n +2 >got
  cmp -s want got || fail "$example: the compressed round trip has another grid or titles"
done

# One spectrum gives a plain file; an empty title becomes "spectrum K".
printf '2\n2 3\n1 2 3\n4 5 6\n400 10\n\nB\n' >two.txt
"$spectra" export --format jcamp two.txt | grep '^##TITLE=' >titles
[ "$(cat titles)" = '##TITLE=two.txt
##TITLE=spectrum 1
##TITLE=B' ] || fail "compound titles: $(cat titles)"
printf '2\n1 3\n1 2 3\n400 10\nOnly\n' >one.txt
expect 0 '##TITLE=Only
##JCAMP-DX=5.01
##DATA TYPE=RAMAN SPECTRUM
##XUNITS=1/CM
##YUNITS=COUNTS
##XFACTOR=1
##YFACTOR=1
##FIRSTX=400
##LASTX=420
##DELTAX=10
##NPOINTS=3
##FIRSTY=1
##XYDATA=(X++(Y..Y))
400 1 2 3
##END=' '' "$spectra" export --format jcamp --data-type "RAMAN SPECTRUM" --x-units 1/CM \
  --y-units COUNTS one.txt
expect 2 '' 'spectra: one.txt: --long makes a csv or tsv table' \
  "$spectra" export --format jcamp --long one.txt
expect 2 '' 'spectra: one.txt: --compress and --data-type are for --format jcamp, --x-units and --y-units for jcamp and netcdf' \
  "$spectra" export --compress one.txt

# A compound file on one grid is one spectrum file; on several grids it is refused with each
# block's grid, unless --block takes one.
block() { # TITLE FIRSTX LASTX NPOINTS VALUES...
  title=$1 first=$2 last=$3 points=$4
  shift 4
  printf '##TITLE=%s\n##JCAMP-DX=4.24\n##DATA TYPE=INFRARED SPECTRUM\n##FIRSTX=%s\n##LASTX=%s\n##NPOINTS=%s\n##XYDATA=(X++(Y..Y))\n%s %s\n##END=\n' \
    "$title" "$first" "$last" "$points" "$first" "$*"
}
{ printf '##TITLE=link\n##DATA TYPE=LINK\n##BLOCKS=2\n'; block A 4000 3990 3 1 2 3; block B 4000 3990 3 4 5 6; printf '##END=\n'; } >same.jdx
expect 0 '2
2 3
1. 2. 3.
4. 5. 6.
4000.
-5.
A
B' '' "$spectra" import same.jdx
{ printf '##TITLE=link\n##DATA TYPE=LINK\n##BLOCKS=2\n'; block A 4000 3990 3 1 2 3; block B 400 700 2 7 8; printf '##END=\n'; } >mixed.jdx
expect 2 '' "spectra: mixed.jdx: the spectra lie on different grids (--block K takes one): 1 'A' 3 points from 4000 to 3990; 2 'B' 2 points from 400 to 700" \
  "$spectra" import -o made.txt mixed.jdx
[ ! -e made.txt ] || fail "a refused import left made.txt"
expect 0 '2
1 2
7. 8.
400.
300.
B' '' "$spectra" import --block 2 mixed.jdx
expect 2 '' 'spectra: mixed.jdx: --block 3: the file holds 2 spectra' "$spectra" import --block 3 mixed.jdx
expect 2 '' "spectra: mixed.jdx: --block 'x' is not a spectrum number (1, 2, ...)" \
  "$spectra" import --block x mixed.jdx

# Tables that are not spectra are refused in one line, and nothing is written.
printf '##TITLE=peaks\n##DATA TYPE=MASS SPECTRUM\n##PEAK TABLE=(XY..XY)\n10,100 11,5\n##END=\n' >peaks.jdx
expect 2 '' 'spectra: peaks.jdx: the file holds a ##PEAK TABLE, not a spectrum' \
  "$spectra" import -o made.txt peaks.jdx
[ ! -e made.txt ] || fail "a refused import left made.txt"
printf '##TITLE=x\n##FIRSTX=1\n##LASTX=2\n##NPOINTS=2\n##XYDATA=(X++(Y..Y))\n1 1 #\n##END=\n' >bad.jdx
expect 2 '' 'spectra: bad.jdx:6: unexpected character '"'#'"' at column 5' "$spectra" import bad.jdx

# Files as other programs write them: a byte-order mark, a $$ comment before the title, a
# table form without its closing parenthesis; all told apart as JCAMP-DX without --from.
printf '\357\273\277$$ made by hand\n##TITLE=bom\n##FIRSTX=1\n##LASTX=3\n##NPOINTS=3\n##XYDATA=(X++(Y..Y)\n1 5 6 7\n##END=\n' >bom.jdx
expect 0 '2
1 3
5. 6. 7.
1.
1.
bom' "bom.jdx:6: warning: ##XYDATA=(X++(Y..Y) lacks its closing ')': read as (X++(Y..Y))" \
  "$spectra" import bom.jdx
printf '$$ made by hand\n##TITLE=c\n##FIRSTX=1\n##LASTX=3\n##XYDATA=(X++(Y..Y))\n1 5 6 7\n##END=\n' >comment.jdx
expect 0 '2
1 3
5. 6. 7.
1.
1.
c' '' "$spectra" import comment.jdx

# A title keeps its $$ through the round trip; what a JCAMP-DX file cannot give back (blanks at
# a title's ends, infinities) the export says, naming the spectrum.
printf '2\n2 3\n1 3.5e38 3\n4 5 6\n400 10\nPrice $$ 5 total\n  padded \n' >kept.txt
expect 0 '' "kept.txt: warning: spectrum 1 'Price \$\$ 5 total': its infinities are written as ? and come back as NaN
kept.txt: warning: spectrum 2 '  padded ': its title comes back from JCAMP-DX as 'padded' (blanks at its ends are dropped)" \
  "$spectra" export --format jcamp -o kept.jdx kept.txt
"$spectra" import kept.jdx | tail -n 2 >titles
[ "$(cat titles)" = 'Price $$ 5 total
padded' ] || fail "titles through JCAMP-DX: $(cat titles)"

# The grid runs from FIRSTX to LASTX over the points decoded. A gas-phase infrared file states a
# DELTAX cut to four decimals (0.2410 of 0.24106) and writes each line's X on the true grid:
# the grid ends at LASTX and nothing is said. A file whose NPOINTS alone is wrong keeps its
# grid, with a warning; one bomb of a repeat count is refused before it takes memory.
awk 'BEGIN { n = 14106; f = 574.928; l = 3975.077; s = (l - f) / (n - 1)
  print "##TITLE=gas"; print "##JCAMP-DX=4.24"; print "##XUNITS=1/CM"; print "##YUNITS=ABSORBANCE"
  print "##XFACTOR=1"; print "##YFACTOR=0.0001"; print "##FIRSTX=574.928"; print "##LASTX=3975.077"
  print "##DELTAX=0.2410"; print "##NPOINTS=14106"; print "##XYDATA=(X++(Y..Y))"
  for (k = 0; k < n; k += 10) {
    printf "%.3f", f + k * s
    for (j = k; j < k + 10 && j < n; j++) printf " %d", (j * 37) % 1000
    printf "\n"
  }
  print "##END=" }' >gas.jdx
for output in file stream; do
  if [ $output = file ]; then
    "$spectra" import -o gas.txt gas.jdx 2>err || fail "import of gas.jdx"
  else
    "$spectra" import gas.jdx >gas.txt 2>err || fail "import of gas.jdx into a stream"
  fi
  [ ! -s err ] || fail "gas.jdx into a $output: $(cat err)"
  [ "$("$spectra" info --csv gas.txt | tail -n 1)" = 'gas.txt,2,1,14106,574.928,3975.077,0.24105984,gas' ] ||
    fail "gas.jdx into a $output: $("$spectra" info --csv gas.txt)"
done
printf '##TITLE=n\n##FIRSTX=100\n##LASTX=103\n##DELTAX=1\n##NPOINTS=5\n##XYDATA=(X++(Y..Y))\n100 1 2\n102 3 4\n##END=\n' >npoints.jdx
expect 0 '2
1 4
1. 2. 3. 4.
100.
1.
n' 'npoints.jdx:6: warning: ##NPOINTS=5, the table holds 4 points' "$spectra" import npoints.jdx
# A repeat within that bound is written as it is decoded, into a file and into a stream alike.
printf '##TITLE=run\n##FIRSTX=0\n##LASTX=9\n##NPOINTS=10\n##XYDATA=(X++(Y..Y))\n0 1.5S100000\n##END=\n' >run.jdx
"$spectra" import -o run.txt run.jdx 2>err || fail "import of run.jdx"
[ "$(cat err)" = 'run.jdx:5: warning: ##NPOINTS=10, the table holds 1100000 points' ] || fail "run.jdx: $(cat err)"
"$spectra" import run.jdx 2>/dev/null | cmp -s - run.txt || fail "run.jdx reads otherwise into a stream"
[ "$(sed -n '3,110002p' run.txt | tr ' ' '\n' | sort -u)" = '1.5' ] || fail "run.jdx: other values than 1.5"
[ "$("$spectra" info --csv run.txt | tail -n 1)" = 'run.txt,2,1,1100000,0,9,8.181825e-06,run' ] ||
  fail "run.jdx: $("$spectra" info --csv run.txt)"
printf '##TITLE=bomb\n##FIRSTX=0\n##LASTX=9\n##NPOINTS=10\n##XYDATA=(X++(Y..Y))\n0 1S99999999\n##END=\n' >bomb.jdx
for to in '' '-o made.txt'; do
  # shellcheck disable=SC2086
  expect 2 '' 'spectra: bomb.jdx:6: the table decodes to 199999999 points or more, past the 16777216 it may hold (twice ##NPOINTS=10, or 16777216, whichever is more)' \
    "$spectra" import $to bomb.jdx
  [ ! -e made.txt ] || fail "a refused import left made.txt"
done

# A file that disagrees with itself: warnings where, and the points as decoded, on the grid from
# FIRSTX to LASTX.
printf '##TITLE=odd\n##FIRSTX=1\n##LASTX=4\n##NPOINTS=4\n##XYDATA=(X++(Y..Y))\n1A0J0\n2C0J0\n##END=\n' >odd.jdx
expect 0 '2
1 3
10. 20. 40.
1.
1.5
odd' 'odd.jdx:7: warning: Y check: the line begins with 30, the line before ended with 20
odd.jdx:5: warning: ##NPOINTS=4, the table holds 3 points' "$spectra" import odd.jdx

# XYPOINTS on an even grid are taken; off it, --step interpolates, for CSV tables too.
printf '##TITLE=pts\n##XYPOINTS=(XY..XY)\n400,1; 401,2; 402,3\n##END=\n' >even.jdx
expect 0 '2
1 3
1. 2. 3.
400.
1.
pts' '' "$spectra" import even.jdx
printf '##TITLE=pts\n##XYPOINTS=(XY..XY)\n400,1; 401,2; 403,6; 404,8\n##END=\n' >uneven.jdx
expect 2 '' 'spectra: uneven.jdx: the wavelengths are not equally spaced: point 2 is 401, the even grid from 400 in steps of 1.3333334 has 401.33334 (--step S interpolates onto an even grid)' \
  "$spectra" import uneven.jdx
expect 0 '2
1 5
1. 2. 4. 6. 8.
400.
1.
pts' '' "$spectra" import --step 1 uneven.jdx
printf 'wavelength,A\n400,0\n401,2\n403,6\n404,8\n' >uneven.csv
expect 0 '2
1 5
0. 2. 4. 6. 8.
400.
1.
A' '' "$spectra" import --step 1 uneven.csv
expect 2 '' "spectra: uneven.csv: --step '0' is not a number other than 0" "$spectra" import --step 0 uneven.csv
expect 2 '' 'spectra: uneven.csv: the x values rise: --step must be positive' \
  "$spectra" import --step -1 uneven.csv

# Into a file the import reads a table once, betting that it agrees with itself, and starts the
# file again from a second reading where it does not; into a stream it counts first. Both must
# give the same bytes, messages and status, for small files and for tables of many parts (a
# part is some 256 KiB), clean, compressed, and wrong in the middle or only at the end.
intoAFile() { # IMPORT-ARGUMENTS...
  "$spectra" import "$@" >streamed 2>streamed-err
  streamedStatus=$?
  rm -f filed.txt
  "$spectra" import -o filed.txt "$@" 2>filed-err
  filedStatus=$?
  [ "$filedStatus" -eq "$streamedStatus" ] ||
    fail "import $*: status $filedStatus into a file, $streamedStatus into a stream"
  cmp -s filed-err streamed-err || fail "import $*: other messages into a file:
$(cat filed-err)
not:
$(cat streamed-err)"
  if [ "$streamedStatus" -eq 0 ]; then
    cmp -s filed.txt streamed || fail "import $*: another file than the stream"
  else
    [ ! -e filed.txt ] || fail "import $*: a failed import left its file"
  fi
  ls -a | grep -q '^\.filed\.txt\.' && fail "import $*: a temporary file was left"
  return 0
}
# A spectrum of 200,000 points (1.4 MB as JCAMP-DX), exported plain and compressed; then the
# plain one with a value left out of a line in the middle, with a LASTX past its end, and
# without its NPOINTS.
awk 'BEGIN {
  print 2; print 1, 200000
  for (k = 0; k < 200000; k++) printf "%.6f%s", ((k * 7919) % 1000003) / 1e6, k % 10 == 9 ? "\n" : " "
  print "400."; print "0.5"; print "big"
}' >big.txt
"$spectra" export --format jcamp -o clean.jdx big.txt || fail "export of big.txt"
"$spectra" export --format jcamp --compress -o dif.jdx big.txt || fail "compressed export of big.txt"
awk 'NR == 12000 { $NF = "" } { print }' clean.jdx >dropped.jdx
sed 's/^##LASTX=.*/##LASTX=100002/' clean.jdx >lastx.jdx
grep -v '^##NPOINTS=' clean.jdx >unstated.jdx
[ "$(wc -c <clean.jdx)" -gt 1000000 ] || fail "the large tables are too small for several parts"
intoAFile clean.jdx
intoAFile dif.jdx
intoAFile dropped.jdx
grep -q 'warning' streamed-err || fail "dropped.jdx gave no warning: $(cat streamed-err)"
intoAFile lastx.jdx
grep -q 'LASTX' streamed-err || fail "lastx.jdx gave no LASTX warning: $(cat streamed-err)"
intoAFile unstated.jdx
for small in same.jdx mixed.jdx peaks.jdx bad.jdx odd.jdx even.jdx uneven.jdx; do
  intoAFile "$small"
done
intoAFile --block 2 mixed.jdx
intoAFile --step 1 uneven.jdx
# The table read once gives back every value.
intoAFile clean.jdx
"$spectra" export big.txt >want.csv
"$spectra" export filed.txt | cmp -s - want.csv || fail "big.txt: the round trip changed values"
