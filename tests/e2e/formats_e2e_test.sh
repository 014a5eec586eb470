#!/bin/sh
# spectra's other formats end to end: CGATS and netCDF written and read back by the built
# programs, the refusals, and the header of a CGATS export from an awkward file name. Every
# CGATS file written is read by LittleCMS alone too (LITTLECMS_CHECK).
# Usage: formats_e2e_test.sh SPECTRA SPECRANGE SOURCE_DIR LITTLECMS_CHECK
. "$(dirname "$0")/../install/common.sh"
[ $# -eq 4 ] || fail "usage: $0 SPECTRA SPECRANGE SOURCE_DIR LITTLECMS_CHECK"
spectra=$1 specrange=$2 source=$3 littlecms=$4
makeScratch
cd "$scratch" || fail "no scratch directory"

# Every example with spectra, through each format and back, gives specrange the same report
# line and titles, and exports the same values. CGATS takes only rising grids of nanometre
# steps; what it refuses is refused with status 2 and leaves no file.
for example in "$source"/examples/*.txt; do
  "$spectra" info --csv "$example" | tail -n +2 | grep -q "^[^,]*,2," || continue
  "$specrange" "$example" </dev/null | tail -n +2 >want
  "$spectra" export "$example" >want.csv
  for format in netcdf cgats; do
    rm -f table back.txt
    "$spectra" export --format $format -o table "$example" 2>err
    status=$?
    if [ $format = cgats ] && [ $status -eq 2 ] && grep -q "need nanometres rising" err; then
      [ ! -e table ] || fail "$example: a refused export left its file"
      continue
    fi
    [ $status -eq 0 ] || fail "export --format $format of $example: $(cat err)"
    [ $format = netcdf ] || "$littlecms" table || fail "$example: LittleCMS reads its CGATS otherwise"
    "$spectra" import -o back.txt table || fail "import of the $format export of $example"
    "$specrange" back.txt </dev/null | tail -n +2 >got
    cmp -s want got || fail "$example: specrange reads the $format round trip differently:
$(diff want got)"
    "$spectra" export back.txt | cmp -s - want.csv ||
      fail "$example: the $format round trip exports other values"
  done
done

# A file name with line ends and a quote stays on the DESCRIPTOR line, and the file reads back;
# a title with both quotes loses its double ones.
printf '2\n2 3\n1 2 3\n4 5 6\n400 10\nA\nB "b'"'"'s"\n' >"$(printf 'two\nlines "q".txt')"
"$spectra" export --format cgats -o named.cgats two* || fail "export of the file named with a line end"
grep -q "^DESCRIPTOR	'two lines \"q\".txt'$" named.cgats ||
  fail "the DESCRIPTOR line is not one line: $(head -4 named.cgats)"
"$littlecms" named.cgats || fail "LittleCMS reads named.cgats otherwise"
"$spectra" import named.cgats >back.txt || fail "import of named.cgats"
printf '2\n2 3\n1. 2. 3.\n4. 5. 6.\n400.\n10.\nA\nB '"'b's'"'\n' | cmp -s - back.txt ||
  fail "named.cgats imports as: $(cat back.txt)"

# Values whose shortest text has an exponent are written with a point before it, which is how
# LittleCMS reads an exponent; spectra without titles come back without them.
printf '2\n2 3\n0.0009 0.00006 1e30.\n-0.0009 1 2\n400\n10\n' >untitled.txt
"$spectra" export --format cgats -o untitled.cgats untitled.txt || fail "export of untitled.txt"
grep -q "^1	\"\"	9.0e-04	6.0e-05	1.0e+30$" untitled.cgats ||
  fail "untitled.cgats holds: $(sed -n '/BEGIN_DATA$/,$p' untitled.cgats)"
"$littlecms" untitled.cgats || fail "LittleCMS reads untitled.cgats otherwise"
"$spectra" import untitled.cgats >back.txt || fail "import of untitled.cgats"
printf '2\n2 3\n9.e-04 6.e-05 1.e+30\n-9.e-04 1. 2.\n400.\n10.\n\n\n' | cmp -s - back.txt ||
  fail "untitled.cgats imports as: $(cat back.txt)"

# Refusals: one line, status 2, no output.
printf '2\n3 0\n400\n1\nA\nB\nC\n' >nopoints.txt
"$spectra" export --format cgats nopoints.txt >out 2>err && fail "a CGATS export of no points"
[ ! -s out ] || fail "a refused CGATS export wrote: $(cat out)"
[ "$(cat err)" = "spectra: nopoints.txt: the spectra hold no points (M is 0)" ] ||
  fail "no points: $(cat err)"
"$spectra" export --format netcdf "$source/examples/two_spectra.txt" >out 2>err &&
  fail "a netCDF export to standard output"
[ ! -s out ] && grep -q "cannot go to standard output" err || fail "netCDF to standard output: $(cat err)"
"$spectra" import --from netcdf nopoints.txt >out 2>err && fail "a text file imported as netCDF"
[ "$(wc -l <err)" -eq 1 ] || fail "a text file as netCDF: $(cat err)"

# Standard input: CGATS and netCDF are told from their bytes.
"$spectra" export --format netcdf -o two.nc "$source/examples/two_spectra.txt" || fail "netCDF export"
"$spectra" import - <two.nc >from-stdin.txt || fail "import of netCDF from standard input"
"$specrange" from-stdin.txt </dev/null | tail -n +2 >got
"$specrange" "$source/examples/two_spectra.txt" </dev/null | tail -n +2 >want
cmp -s want got || fail "netCDF from standard input reads as: $(cat got)"
# One point: the step comes from the export's header.
for grid in '2 1 1 7 400 2.5 A' '2 2 1 7 8 -400 -0.5 A B'; do
  printf '%s\n' $grid >few.txt
  "$spectra" export --format netcdf -o few.nc few.txt || fail "netCDF export of $grid"
  "$spectra" import -o back.txt few.nc || fail "import of the netCDF export of $grid"
  [ "$("$specrange" back.txt </dev/null | sed -n 2p)" = "$("$specrange" few.txt </dev/null | sed -n 2p)" ] ||
    fail "$grid: the netCDF round trip reads as $("$specrange" back.txt </dev/null)"
done

# The copy needs TMPDIR; a missing one is named.
TMPDIR=$scratch/gone "$spectra" import - <two.nc >out 2>err && fail "netCDF import without TMPDIR"
grep -q "in TMPDIR $scratch/gone: No such file or directory" err || fail "without TMPDIR: $(cat err)"
exit 0
