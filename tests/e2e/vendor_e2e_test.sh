#!/bin/sh
# Galactic SPC and Bruker OPUS files through the built programs: each sample imported and read
# back by specrange; every command on the file itself giving what it gives on the file imported
# first; the refusals (uneven X, several grids, not SPC at all, damage) in one line with exit 2
# and no output file; info --blocks; check's warnings.
# Usage: vendor_e2e_test.sh SPECTRA SPECRANGE SAMPLES_DIR (skipped, 77, without the samples)
. "$(dirname "$0")/../install/common.sh"
[ $# -eq 3 ] || fail "usage: $0 SPECTRA SPECRANGE SAMPLES_DIR"
spectra=$1 specrange=$2 samples=$3
[ -r "$samples/opus/file.0" ] || { echo "no shared sample files in $samples"; exit 77; }
makeScratch
cd "$scratch" || fail "no scratch directory"
cp "$samples"/spc/* "$samples"/opus/file.0 . || fail "cannot copy the samples"

# The grid each import gives the report: the sample's own first and last X.
while read -r file grid; do
  "$spectra" import -o back.txt "$file" 2>err || fail "import of $file: $(cat err)"
  [ ! -s err ] || fail "$file: import warned: $(cat err)"
  got=$("$specrange" back.txt </dev/null | sed -n 2p)
  [ "$got" = "$grid" ] || fail "$file: specrange reads the import as '$got', not '$grid'"
  # Every command reads the file itself as it reads the import (but for the name shown).
  for command in "export" "export --format tsv" "export --format json" "peaks" "smooth" \
    "baseline" "normalize" "info --csv" "plot --width 60 --height 10"; do
    # shellcheck disable=SC2086
    "$spectra" $command "$file" 2>&1 | sed "s|$file|NAME|g" >direct
    # shellcheck disable=SC2086
    "$spectra" $command back.txt 2>&1 | sed "s|back.txt|NAME|g" >imported
    cmp -s direct imported || fail "$file: '$command' differs from the import's:
$(diff direct imported | head -5)"
  done
done <<'EOF'
s_evenx.spc SWL= 447.5 EWL=4002.3 INC=1.9
Ft-ir.spc SWL=4000.0 EWL= 450.0 INC=-.2%e+1
NDR0002.SPC SWL=4011.2 EWL=  88.6 INC=-1.0
m_evenz.spc SWL= 200.0 EWL= 800.0 INC=3.5
raman-sion.spc SWL=2801.5 EWL=1218.4 INC=-.2%e+1
m_ordz.spc SWL= 698.2 EWL=4000.4 INC=3.9
file.0 SWL=9997.7 EWL= 499.4 INC=-.2%e+1
EOF

# Uneven X: refused in a line naming the first point off the grid, and --step interpolates.
expect 2 '' 'spectra: ms.spc: the wavelengths are not equally spaced: point 2 is 43, the even grid from 42 in steps of 2.9212599 has 44.92126 (--step S interpolates onto an even grid)' \
  "$spectra" import -o out.txt ms.spc
[ ! -e out.txt ] || fail "a refused import left an output file"
expect 2 '' 'spectra: ms.spc: the wavelengths are not equally spaced: point 2 is 43, the even grid from 42 in steps of 2.9212599 has 44.92126 (spectra import --step S interpolates onto an even grid)' \
  "$spectra" export ms.spc
# info still gives it a row: SWL and EWL its first and last X, INC their mean step.
expect 0 'FILE    FLAG  SPECTRA  POINTS  SWL  EWL  INC        TITLES
ms.spc  2     1        128     42   413  2.9212599  Single Mass Spectrum Example' '' "$spectra" info ms.spc
"$spectra" import --step 2 -o out.txt ms.spc || fail "ms.spc with --step"
[ "$("$specrange" out.txt </dev/null | sed -n 2p)" = "SWL=  42.0 EWL= 412.0 INC=2.0" ] ||
  fail "ms.spc --step 2: $("$specrange" out.txt </dev/null)"

# Several grids: refused with them listed; --block takes one, in every command.
"$spectra" export m_xyxy.spc >out 2>err && fail "m_xyxy.spc on 495 grids was taken whole"
grep -q '^spectra: m_xyxy.spc: the subfiles lie on 495 grids (subfile 1: 8 points 43.9..25.85; ' err ||
  fail "the grids of m_xyxy.spc: $(cat err)"
"$spectra" import --block 2 --step=-1 m_xyxy.spc 2>/dev/null | tail -2 >got
[ "$(cat got)" = '-1.
Multiple data arrays (multifile), variable X spacing, each record has different  # points in X & Y arrays z=1.0966667' ] ||
  fail "--block 2 of m_xyxy.spc: $(cat got)"

# The block the OPUS import takes, and the others by name or number.
expect 0 'FILE    K  NAME  POINTS  FIRST      LAST      UNITS
file.0  1  IgSm  29456   0          29455     points
file.0  2  PhSm  512     15764.97   0         cm-1
file.0  3  ScSm  4927    9997.721   499.404   cm-1
file.0  4  AB    4927    9997.721   499.404   cm-1
file.0  5  IgRf  14728   0          14727     points
file.0  6  ScRf  4933    10005.434  495.5476  cm-1' '' "$spectra" info --blocks file.0
"$spectra" export --block 4 file.0 >by_number || fail "--block 4"
"$spectra" export file.0 | cmp -s - by_number || fail "the default block of file.0 is not AB"
"$spectra" export --block ScRf file.0 | sed -n 2p | grep -q '^10005.434,' || fail "--block ScRf"

# Not Galactic SPC: said in one line, never read as a spectrum file.
printf '\320\317\021\340\241\261\032\341' >shimadzu.spc
expect 2 '' 'spectra: shimadzu.spc: an OLE2 compound document (as Shimadzu writes .spc files), not a Galactic SPC file' \
  "$spectra" info shimadzu.spc
printf '2\n1 3\n1 2 3\n400 10\nA\n' >text.spc
expect 2 '' 'spectra: text.spc: named .spc, but the version byte is 0x0A, none of 0x4B, 0x4C and 0x4D: not a Galactic SPC file' \
  "$spectra" import -o refused.txt text.spc
[ ! -e refused.txt ] || fail "a refused import left an output file"

# Damage: the log cut off is a warning and the data are read; a cut OPUS file is refused.
head -c 7648 Ft-ir.spc >nolog.spc
expect 1 'nolog.spc: warning: the log block at byte 7648 (flogoff) lies past the end of the file (7648 bytes): the log is not read
1 file checked, 1 warning' '' "$spectra" check nolog.spc
"$spectra" import Ft-ir.spc >whole.txt
"$spectra" import nolog.spc 2>/dev/null | cmp -s - whole.txt || fail "the log's loss changed the data"
head -c 200000 file.0 >cut.0
expect 2 '' 'spectra: cut.0: directory entry 14 (IgRf data) at byte 162456, 14728 words, runs past the end of the file (200000 bytes)' \
  "$spectra" import -o refused.txt cut.0
[ ! -e refused.txt ] || fail "a refused import left an output file"
expect 0 '7 files checked, no warnings' '' "$spectra" check s_evenx.spc Ft-ir.spc NDR0002.SPC \
  m_evenz.spc raman-sion.spc m_ordz.spc file.0

# A fixture written byte by byte (one float spectrum, 400 to 420 nm), read back by specrange.
(printf '\0K\0\200\003\0\0\0\0\0\0\0\0\0y@\0\0\0\0\0@z@\001\0\0\0\003\002'
  head -c 58 /dev/zero; printf tiny; head -c 420 /dev/zero; printf '\0\200'; head -c 30 /dev/zero
  printf '\0\0\300?\0\0\0@\0\0\200>') >tiny.dat
"$spectra" import -o tiny.txt tiny.dat || fail "import of tiny.dat"
expect 0 'tiny.txt
SWL= 400.0 EWL= 420.0 INC=1.0%e+1
tiny' '' sh -c "\"$specrange\" tiny.txt </dev/null"
# --input-format forces a format; a file that is not one says so.
expect 2 '' 'spectra: tiny.dat: the file does not begin with the OPUS magic' \
  "$spectra" export --input-format opus tiny.dat
expect 0 'wavelength,tiny
400,1.5
410,2
420,0.25' '' "$spectra" export --input-format spc tiny.dat

# The exchange formats are read by every command the same way.
printf '2\n2 3\n1 2 3\n4 5 6\n400 10\nA\nB\n' >two.txt
for format in jcamp cgats netcdf; do
  "$spectra" export --format "$format" -o "two.$format" two.txt || fail "export to $format"
  "$spectra" import -o "back.$format.txt" "two.$format" || fail "import of $format"
  for command in "export" "peaks" "smooth --window 3"; do
    # shellcheck disable=SC2086
    "$spectra" $command "two.$format" >direct 2>&1
    # shellcheck disable=SC2086
    "$spectra" $command "back.$format.txt" >imported 2>&1
    cmp -s direct imported || fail "$format: '$command' differs from the import's"
  done
  "$spectra" info --json "two.$format" | grep -q "\"format\":\"$format\"" ||
    fail "info --json does not name $format"
done

# A compound JCAMP-DX file lists its blocks too.
"$spectra" export --format jcamp --x-units NANOMETERS -o blocks.jdx two.txt || fail "jcamp export"
expect 0 'FILE        K  NAME  POINTS  FIRST  LAST  UNITS
blocks.jdx  1  A     3       400    420   NANOMETERS
blocks.jdx  2  B     3       400    420   NANOMETERS' '' "$spectra" info --blocks blocks.jdx

# Standard input is told by its bytes too.
"$spectra" export - <file.0 | cmp -s - by_number || fail "file.0 on standard input"
exit 0
