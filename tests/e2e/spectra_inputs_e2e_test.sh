#!/bin/sh
# spectra end to end on inputs that could explode or mislead: headers that claim far more than
# the file holds, standard input named twice or read from an offset, tables that export wrote
# coming back through import, and option numbers at the ends of their range.
# Usage: spectra_inputs_e2e_test.sh SPECTRA SPECRANGE
. "$(dirname "$0")/../install/common.sh"
[ $# -eq 2 ] || fail "usage: $0 SPECTRA SPECRANGE"
spectra=$1 specrange=$2
makeScratch
cd "$scratch" || fail "no scratch directory"

printf '2\n2 5\n0.10 0.20 0.30 0.40 0.50\n0.15 0.25 0.35 0.45 0.55\n4000.0\n2.5\nSample A\nSample B\n' >spec.txt

# 25 bytes whose header claims 2^31 - 1 spectra of no points: nothing is written from them.
printf '2\n2147483647 0\n400.0\n1.0\n' >bomb.txt
for format in csv tsv json cgats; do
  expect 2 '' 'spectra: bomb.txt: the spectra hold no points (M is 0)' \
    "$spectra" export -f "$format" bomb.txt
done
expect 2 '' 'spectra: bomb.txt: the spectra hold no points (M is 0)' "$spectra" plot bomb.txt
# The same header with points, filled in by --allow-short: bounded by the file's size.
printf '2\n2147483647 2\n' >claims.txt
expect 2 '' 'spectra: claims.txt: the file holds 0 of the 4294967294 values its header claims (2147483647 x 2); --allow-short fills in at most 16777216 missing values for a file of 15 bytes' \
  "$spectra" export --allow-short -o made.csv claims.txt
[ ! -e made.csv ] || fail "a refused export left made.csv"
# The long form repeats a title on every row: 1000 points under a title of 300 kB are refused.
awk 'BEGIN { print "2 1 1000"; for (i = 0; i < 1000; i++) print i; print "400 1"
  t = "t"; while (length(t) < 300000) t = t t; print substr(t, 1, 300000) }' >long-title.txt
expect 2 '' 'spectra: long-title.txt: --long repeats the titles (300000 bytes) on each of 1000 rows, more than 287885440 bytes for a file of 303906 bytes (the wide table writes each title once)' \
  "$spectra" export --long long-title.txt

# Standard input is taken once: a second - reads the same bytes, not what the first left.
expect 0 'file,flag,spectra,points,swl,ewl,inc,titles
standard input,2,2,5,4000,4010,2.5,"Sample A
Sample B"
standard input,2,2,5,4000,4010,2.5,"Sample A
Sample B"' '' sh -c 'cat spec.txt | "$0" info --csv - -' "$spectra"
expect 0 'FILE            FLAG  SPECTRA  POINTS  SWL   EWL   INC  TITLES
standard input  2     2        5       4000  4010  2.5  Sample A | Sample B
standard input  2     2        5       4000  4010  2.5  Sample A | Sample B' '' \
  sh -c '"$0" info - - <spec.txt' "$spectra"
# A regular file on standard input is read from where its offset stands.
{ echo 'a line the shell reads first'; cat spec.txt; } >offset.txt
expect 0 'FILE            FLAG  SPECTRA  POINTS  SWL   EWL   INC  TITLES
standard input  2     2        5       4000  4010  2.5  Sample A | Sample B' '' \
  sh -c '{ read -r line; "$0" info -; } <offset.txt' "$spectra"
expect 0 'wavelength,Sample A,Sample B
4000,0.1,0.15
4002.5,0.2,0.25
4005,0.3,0.35
4007.5,0.4,0.45
4010,0.5,0.55' '' sh -c '{ read -r line; "$0" export -; } <offset.txt' "$spectra"
# A pipe needs a temporary file; where it cannot be made, the message names the folder.
expect 2 '' 'spectra: standard input: cannot copy it into a temporary file in '"$scratch"'/gone (TMPDIR): No such file or directory' \
  sh -c 'cat spec.txt | TMPDIR="$1/gone" "$0" info -' "$spectra" "$scratch"

# Grids that export writes come back through import as specrange reported them: near-infrared
# steps small beside the start, two points, steps of every sign and magnitude.
roundTrip() { # NAME SWL INC POINTS
  awk -v n="$4" -v swl="$2" -v inc="$3" 'BEGIN {
    print 2; print 2, n; for (i = 0; i < 2 * n; i++) print (i % 7) / 8; print swl; print inc
    print "Sample A"; print "Sample B" }' >"$1.txt"
  "$spectra" export -o "$1.csv" "$1.txt" || fail "export of $1"
  "$spectra" import -o "$1.back" "$1.csv" || fail "import of the export of $1: $(cat err)"
  "$specrange" "$1.txt" </dev/null | tail -n +2 >want
  "$specrange" "$1.back" </dev/null | tail -n +2 >got
  cmp -s want got || fail "$1: specrange reads the round trip differently:
$(diff want got)"
}
roundTrip nir 8434.98 -0.0426 10
roundTrip two-points 8434.98 0.1 2
roundTrip two-points-coarse 1000000.0 0.1 2
roundTrip falling 25000.0 -3.857 1500
roundTrip tiny -1.0e-30 3.3e-33 7
roundTrip huge 3.0e37 -7.7e33 400
# Wavelengths that never advance leave no step to rebuild.
printf 'wavelength,A\n400,1\n400,2\n' >flat.csv
expect 2 '' 'spectra: flat.csv: the wavelengths repeat: points 1 and 2 are both 400' \
  "$spectra" import flat.csv

# Spectrum numbers up to the largest there is are compared with the file, not wrapped around.
expect 2 '' 'spectra: spec.txt: --spectra names spectrum 9223372036854775807, but the file holds 2' \
  "$spectra" plot --spectra 1-9223372036854775807,3 spec.txt
expect 2 '' "spectra: --spectra: '1-9223372036854775808' is not a list of spectrum numbers such as 1,3-5" \
  "$spectra" plot --spectra 1-9223372036854775808 spec.txt

# Tables other programs write. A data frame's default index column is left out with a warning,
# --x-column takes another; the TSV export and semicolons with decimal commas come back.
printf ',wavelength,A,B\n0,400,1,2\n1,401,3,4\n2,402,5,6\n' >frame.csv
printf 'wavelength,A,B\n400,1,2\n401,3,4\n402,5,6\n' >plain.csv
"$spectra" import -o plain.txt plain.csv || fail "import of plain.csv"
expect 0 "$(cat plain.txt)" 'spectra: frame.csv: warning: the first column, unnamed and counting 0, 1, 2, ..., is a row index: left out (--x-column 1 takes it as the x values)' \
  "$spectra" import frame.csv
"$spectra" import --x-column 1 frame.csv | sed -n 2p >shape
[ "$(cat shape)" = '3 3' ] || fail "--x-column 1 made spectra of shape $(cat shape)"
"$spectra" export --format tsv -o sample.tsv spec.txt || fail "export --format tsv"
"$spectra" import -o back.txt sample.tsv || fail "import of the TSV export"
"$spectra" export spec.txt >want.csv
"$spectra" export back.txt | cmp -s - want.csv || fail "the TSV export came back as $("$spectra" export back.txt)"
expect 0 "$(cat back.txt)" '' sh -c '"$0" import --from tsv - <sample.tsv' "$spectra"
printf 'wavelength;A;B\r\n400;1;2\r\n401;3;4\r\n402;5;6\r\n' >semicolons.csv
expect 0 "$(cat plain.txt)" '' "$spectra" import semicolons.csv
printf 'wavelength;A;B\n400,0;1,0;2\n401,0;3;4\n402,0;5;6\n' >european.csv
expect 0 "$(cat plain.txt)" '' "$spectra" import european.csv
expect 2 '' "spectra: spec.txt: --decimal '.;' is not . or ," "$spectra" import --decimal '.;' spec.txt
# A spectrum file given to import, and a table given to export: one line saying what to do.
expect 2 '' 'spectra: spec.txt: already a spectrum file, which every command reads as it is (spectra export writes it as a table)' \
  "$spectra" import spec.txt
expect 2 '' "spectra: plain.csv: a CSV table, not a spectrum file: 'spectra import -o NEW.txt plain.csv' makes one from it" \
  "$spectra" export plain.csv

# A named pipe is read as standard input is; import copies it for the netCDF library too.
mkfifo pipe.txt
cat spec.txt >pipe.txt &
expect 0 'FILE      FLAG  SPECTRA  POINTS  SWL   EWL   INC  TITLES
pipe.txt  2     2        5       4000  4010  2.5  Sample A | Sample B' '' "$spectra" info pipe.txt
wait
cat plain.csv >pipe.txt &
expect 0 "$(cat plain.txt)" '' "$spectra" import pipe.txt
wait
"$spectra" export --format netcdf -o sample.nc spec.txt || fail "export --format netcdf"
cat sample.nc >pipe.txt &
expect 0 "$("$spectra" import sample.nc)" '' "$spectra" import pipe.txt
wait

echo "spectra inputs end to end: all passed"
