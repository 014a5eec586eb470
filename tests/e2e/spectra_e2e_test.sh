#!/bin/sh
# spectra end to end: the built binaries on the shipped examples and on small fixtures, every
# output byte and exit status compared.
# Usage: spectra_e2e_test.sh SPECTRA SPECRANGE SOURCE_DIR
. "$(dirname "$0")/../install/common.sh"
[ $# -eq 3 ] || fail "usage: $0 SPECTRA SPECRANGE SOURCE_DIR"
spectra=$1 specrange=$2 source=$3
makeScratch
cd "$scratch" || fail "no scratch directory"

# Every example with spectra, exported to CSV and imported back, gives specrange the same report
# line and titles as the example itself: the values, the grid and the titles survive exactly.
for example in "$source"/examples/*.txt; do
  "$spectra" info --csv "$example" | tail -n +2 | grep -q "^[^,]*,2," || continue
  "$spectra" export -o table.csv "$example" || fail "export of $example"
  "$spectra" import -o back.txt table.csv || fail "import of the export of $example"
  "$specrange" "$example" </dev/null | tail -n +2 >want
  "$specrange" back.txt </dev/null | tail -n +2 >got
  cmp -s want got || fail "$example: specrange reads the round trip differently:
$(diff want got)"
  "$spectra" export back.txt | cmp -s - table.csv || fail "$example: the round trip exports other values"
done

printf '2\n2 3\n1 2 3\n4 5 6\n400 10\nA\nB, "b"\n' >two.txt
expect 0 'FILE     FLAG  SPECTRA  POINTS  SWL  EWL  INC  TITLES
two.txt  2     2        3       400  420  10   A | B, "b"' '' "$spectra" info two.txt
expect 0 '{"file":"two.txt","flag":2,"spectra":2,"points":3,"swl":400,"ewl":420,"inc":10,"titles":["A","B, \"b\""]}' \
  '' "$spectra" info --json two.txt
expect 0 'wavelength,A,"B, ""b"""
400,1,4
410,2,5
420,3,6' '' sh -c '"$0" export - <two.txt' "$spectra"
# From a pipe (expect itself stays in this shell, where a failure ends the test).
expect 0 'wavelength	A	B, "b"
400	1	4
410	2	5
420	3	6' '' sh -c 'cat two.txt | "$0" export --format tsv -' "$spectra"

# Errors: one line naming the file and the reason, status 2, and no file left behind.
expect 2 '' 'spectra: gone.txt: No such file or directory' "$spectra" info gone.txt
expect 2 '' 'spectra: gone.txt: No such file or directory' "$spectra" export -o made.csv gone.txt
[ ! -e made.csv ] || fail "a failed export left made.csv"
expect 2 '' "spectra: nowhere/made.csv: No such file or directory" "$spectra" export -o nowhere/made.csv two.txt
printf '2 3 4 1 2' >short.txt
expect 2 '' 'spectra: short.txt: the file holds 2 of the 12 values its header claims (3 x 4); from spectrum 1 point 3 on they would read as 0 (--allow-short writes them so)' \
  "$spectra" export -o made.csv short.txt
[ ! -e made.csv ] || fail "a refused export left made.csv"
expect 0 '' '' "$spectra" export --allow-short -o made.csv short.txt
[ "$(sed -n 2p made.csv)" = "0,1,0,0" ] || fail "--allow-short wrote $(sed -n 2p made.csv)"
printf '1 5 400 1\n' >flat.txt
expect 2 '' 'spectra: flat.txt: the file holds only a header (its first value is not 2 and no values follow INC)' "$spectra" export flat.txt
# Without the full layout, the M values after INC are one spectrum without a title; fewer are a
# short file.
cp "$source/examples/raman_short.txt" raman.txt
expect 0 'FILE       FLAG  SPECTRA  POINTS  SWL  EWL      INC   TITLES
raman.txt  1     1        1024    100  1890.25  1.75' '' "$spectra" info raman.txt
expect 0 '1 file checked, no warnings' '' "$spectra" check raman.txt
[ "$("$spectra" export raman.txt | sed -n '1p;3p;$p' | tr '\n' ' ')" = "wavelength, 101.75,334 1890.25,367 " ] ||
  fail "the second layout exports as $("$spectra" export raman.txt | sed -n '1p;3p;$p')"
printf '1 3 400 1\n5 6\n' >cut1.txt
expect 2 '' 'spectra: cut1.txt: the file holds 2 of the 3 values its header claims (1 x 3); from spectrum 1 point 3 on they would read as 0 (--allow-short writes them so)' \
  "$spectra" export cut1.txt
expect 2 '' 'spectra: .: Is a directory' "$spectra" info .
expect 2 '' 'spectra: /dev/null: Not a regular file' "$spectra" info /dev/null
# An existing file is replaced only by a finished export; /dev/null is written directly.
echo keep >kept.csv
expect 2 '' 'spectra: gone.txt: No such file or directory' "$spectra" export -o kept.csv gone.txt
[ "$(cat kept.csv)" = keep ] || fail "a failed export touched kept.csv"
expect 0 '' '' "$spectra" export -o /dev/null two.txt
[ -z "$(ls -A | grep '^\.')" ] || fail "temporary files left: $(ls -A)"

# A reader that goes away ends the export quietly, by the broken pipe as the standard tools end.
awk 'BEGIN { print "2 1 200000"; for (i = 0; i < 200000; i++) print i ".5"; print "1 1"; print "T" }' >long.txt
("$spectra" export long.txt 2>pipe-err; echo $? >pipe-status) | head -n 2 >/dev/null
[ ! -s pipe-err ] || fail "export into a closed pipe said: $(cat pipe-err)"
[ "$(cat pipe-status)" -eq 141 ] || fail "export into a closed pipe ended with $(cat pipe-status)"

# check: the diagnostics in the editor's form, the summary, and the status.
printf '2 1 3\n1,\n4e3\n400 1\nT\n' >bad.txt
expect 1 'bad.txt:2:3: warning: empty field read as 0 (a comma at the end of a line): every later value moves one place
bad.txt:3:1: warning: exponent without a point: '"'4e3'"' reads as 4 (write it with a point, as in 4.0e3)
1 file checked, 2 warnings' '' "$spectra" check bad.txt
expect 0 '2 files checked, no warnings' '' "$spectra" check two.txt flat.txt
expect 2 '1 file checked, no warnings, 1 file not read' 'spectra: gone.txt: No such file or directory' \
  "$spectra" check two.txt gone.txt
# The summary counts every warning, those told only in the closing line of a kind too.
{ printf '2 1 15\n'; for i in $(seq 15); do echo; done; printf '400 1\nT\n'; } >blanks.txt
"$spectra" check blanks.txt >out
[ "$(tail -n 2 out)" = 'blanks.txt:12:1: warning: 5 more like the 10 above, from here on
1 file checked, 15 warnings' ] || fail "check of 15 empty fields said: $(cat out)"
"$spectra" check --json blanks.txt >out
[ "$(tail -n 1 out)" = '{"files":1,"warnings":15,"unreadable":0}' ] ||
  fail "check --json of 15 empty fields ended: $(tail -n 1 out)"
# A header that claims far more than the file holds is answered at once.
printf '2 2147483647 2147483647 1 2\n' >huge.txt
expect 0 'FILE      FLAG  SPECTRA     POINTS      SWL  EWL  INC  TITLES
huge.txt  2     2147483647  2147483647  0    0    0' '' "$spectra" info huge.txt

# A spectrum file states no unit: none is claimed unless given, and a given one is written in
# each format's words.
units() { "$spectra" export --format jcamp "$@" two.txt | grep -E '^##(DATA TYPE|XUNITS|YUNITS)=' | grep -v LINK | sort -u | tr '\n' ' '; }
[ "$(units)" = '##DATA TYPE=SPECTRUM ##XUNITS=ARBITRARY UNITS ##YUNITS=ARBITRARY UNITS ' ] ||
  fail "an export without units claims $(units)"
[ "$(units --x-units cm-1 --y-units Absorbance)" = '##DATA TYPE=INFRARED SPECTRUM ##XUNITS=1/CM ##YUNITS=ABSORBANCE ' ] ||
  fail "--x-units cm-1 --y-units Absorbance gives $(units --x-units cm-1 --y-units Absorbance)"
[ "$(units --x-units 'Raman shift' --y-units counts)" = '##DATA TYPE=SPECTRUM ##XUNITS=Raman shift ##YUNITS=COUNTS ' ] ||
  fail "an unknown unit gives $(units --x-units 'Raman shift' --y-units counts)"
"$spectra" plot -o chart.html --x-units 1/CM two.txt || fail "plot --x-units"
grep -q '"xLabel":"Wavenumber (cm-1)"' chart.html || fail "plot --x-units 1/CM: $(grep -o '"xLabel":"[^"]*"' chart.html)"
"$spectra" plot -o chart.html two.txt || fail "plot"
grep -q '"xLabel":"Wavelength"' chart.html || fail "plot without units: $(grep -o '"xLabel":"[^"]*"' chart.html)"
expect 2 '' 'spectra: two.txt: --compress and --data-type are for --format jcamp, --x-units and --y-units for jcamp and netcdf' \
  "$spectra" export --y-units counts two.txt

# Usage: --help and --version on standard output with 0, a bad option 2.
"$spectra" --help | grep -q '^  export ' || fail "--help lists no export"
"$spectra" export --help | grep -q -- '--allow-short' || fail "export --help lists no --allow-short"
"$spectra" --version | grep -q '^spectra [0-9]' || fail "--version: $("$spectra" --version)"
"$spectra" export --format xml two.txt >/dev/null 2>err && fail "--format xml was taken"
[ $? -eq 2 ] || fail "a bad option did not give status 2"
echo "spectra end to end: all passed"
