#!/bin/sh
# axis, absorbance, transmittance, kubelka-munk, despike and normalize --msc end to end: whole
# outputs and messages byte for byte, what they write read back by the report, the warnings
# that leave the output complete and the refusals that leave no file behind.
# Usage: axis_e2e_test.sh SPECTRA SPECRANGE
. "$(dirname "$0")/../install/common.sh"
[ $# -eq 2 ] || fail "usage: $0 SPECTRA SPECRANGE"
spectra=$1 specrange=$2
makeScratch
cd "$scratch" || fail "no scratch directory"

# Two points at 400 and 500 nm are 25000 and 20000 cm-1: the grid falls; with --jacobian each
# value is multiplied by 1e7 / nu^2, 0.016 and 0.025.
printf '2\n1 2\n1 3\n400 100\ntwo\n' >two.txt
expect 0 '2
1 2
1. 3.
25000.
-5000.
two' '' "$spectra" axis --from nm --to cm-1 two.txt
expect 0 '2
1 2
0.016 0.075
25000.
-5000.
two' '' "$spectra" axis --from nm --to cm-1 --jacobian two.txt
"$spectra" axis --from nm --to cm-1 -o wavenumbers.txt two.txt || fail "axis -o"
printf '2\n1 2\n1 3\n25000 -5000\ntwo\n' >by-hand.txt
"$specrange" wavenumbers.txt </dev/null | tail -n +2 >report || fail "specrange on wavenumbers.txt"
"$specrange" by-hand.txt </dev/null | tail -n +2 | cmp -s - report ||
  fail "the report reads the converted file otherwise than the same file written by hand"
# And back: the round trip names both ends, since the file keeps no unit.
expect 0 '2
1 2
1. 3.
400.
100.
two' '' "$spectra" axis --from cm-1 --to nm wavenumbers.txt

# The laser line at 525 nm inside 500 .. 550 nm: shifts from -952.381 (anti-Stokes) through 0
# to 865.8; the middle point, -43.29, lies 0.9545 of the way from the first to the line.
printf '2\n1 3\n0 10 0\n500 25\nline\n' >raman.txt
expect 0 '2
1 3
0. 9.545455 0.
-952.381
909.0909
line' '' "$spectra" axis --from nm --to raman-shift --excitation 525 raman.txt
# --step 1000 fits one step into the span of 1818.18: the second point, 47.62, lies 0.055 of
# the way from the line to the last point.
expect 0 '2
1 2
0. 9.45
-952.381
1000.
line' '' "$spectra" axis --from nm --to raman-shift --excitation 525 --step 1000 raman.txt

expect 2 '' 'spectra: two.txt: a spectrum file states no unit for its axis: give --from nm, um, cm-1, ev or raman-shift' \
  "$spectra" axis --to cm-1 two.txt
expect 2 '' "spectra: --to: 'cm^-1' is not a unit: give nm, um, cm-1, ev or raman-shift" \
  "$spectra" axis --from nm --to 'cm^-1' two.txt
expect 2 '' 'spectra: axis: raman-shift needs --excitation, the laser line in nm' \
  "$spectra" axis --from nm --to raman-shift two.txt
# A laser line at 25000 nm is 400 cm-1: no wavelength is shifted that far.
expect 2 '' 'spectra: two.txt: its axis value 400 (point 1) is no raman-shift of a real wavelength' \
  "$spectra" axis --from raman-shift --to nm --excitation 25000 two.txt
expect 2 '' 'spectra: axis: give --points or --step, not both' \
  "$spectra" axis --from nm --to ev --points 3 --step 1 two.txt

# Quantities: values with no result become NaN, counted in one warning that names the first;
# the output is complete and the status 0.
printf '2\n2 4\n0.5 0 1 -0.25\n0.1 1 0.01 1\n400 10\nsample\nblank\n' >t.txt
expect 0 '2
2 4
0.30103 nan. 0. nan.
1. 0. 2. 0.
400.
10.
sample
blank' 'spectra: t.txt: 2 values at or below zero have no absorbance and are written as NaN; the first: spectrum 1, point 2 (wavelength 410)' \
  "$spectra" absorbance t.txt
expect 0 '2
1 4
0.25 nan. 0. nan.
400.
10.
sample' 'spectra: t.txt: 2 values outside (0, 1] have no Kubelka-Munk value and are written as NaN; the first: spectrum 1, point 2 (wavelength 410)' \
  "$spectra" kubelka-munk --spectra 1 t.txt
expect 0 '2
1 4
99.0025 nan. 49.005 nan.
400.
10.
sample' 'spectra: t.txt: 2 values outside (0, 100] percent have no Kubelka-Munk value and are written as NaN; the first: spectrum 1, point 2 (wavelength 410)' \
  "$spectra" kubelka-munk --percent --spectra 1 t.txt
# The first is that of the first spectrum written that has one, not the first point of any.
printf '2\n3 2\n1 1\n1 0\n0 1\n400 10\nclean\nsecond\nfirst\n' >order.txt
expect 0 '2
3 2
0. 0.
0. nan.
nan. 0.
400.
10.
clean
second
first' 'spectra: order.txt: 2 values at or below zero have no absorbance and are written as NaN; the first: spectrum 2, point 2 (wavelength 410)' \
  "$spectra" absorbance order.txt
# Every absorbance has a transmittance, a negative one above 100 %.
printf '2\n1 4\n1 0 2 -1\n400 10\nabsorbance\n' >a.txt
expect 0 '2
1 4
10. 100. 1. 1000.
400.
10.
absorbance' '' "$spectra" transmittance --percent a.txt
"$spectra" absorbance --spectra 2 t.txt | "$spectra" transmittance - | "$spectra" absorbance - |
  cmp -s - "$(printf '2\n1 4\n1. 0. 2. 0.\n400.\n10.\nblank\n' >want-blank; echo want-blank)" ||
  fail "absorbance, transmittance and absorbance again do not give the absorbance"

# A spectrum too long to hold goes through in stretches; the point named is counted across
# them (point 1000001, in the sixteenth stretch of 65536).
awk 'BEGIN { n = 1100000; print 2; print 1, n;
             for (k = 0; k < n; ++k) printf "%d%s", k == 1000000 ? 0 : 1, ((k + 1) % 10 == 0 || k == n - 1) ? "\n" : " ";
             print "0."; print "1."; print "long" }' >long.txt
"$spectra" absorbance long.txt 2>long-warning | tail -n +3 | head -n 110000 | tr ' ' '\n' |
  sort | uniq -c | awk '{ printf "%s %s\n", $1, $2 }' >long-values
printf '1099999 0.\n1 nan.\n' | cmp -s - long-values || fail "absorbance of a streamed spectrum: $(cat long-values)"
printf 'spectra: long.txt: 1 value at or below zero has no absorbance and is written as NaN; the first: spectrum 1, point 1000001 (wavelength 1e+06)\n' |
  cmp -s - long-warning || fail "the warning of a streamed spectrum: $(cat long-warning)"

# Despike: the spike at point 6 flags itself and point 5, each replaced by the mean of the
# unflagged points within 3; a flat spectrum has MAD 0 and is left as it is, with a warning.
printf '2\n2 9\n5 5 5 5 5 5 5 5 5\n0 1 0 1 0 60 0 1 0\n1000 -2\nflat\nspiked\n' >spikes.txt
flatWarning='spectra: spikes.txt: 1 spectrum has first differences of MAD 0, so nothing in it is flagged'
expect 0 '2
2 9
5. 5. 5. 5. 5. 5. 5. 5. 5.
0. 1. 0. 1. 0.6 0.4 0. 1. 0.
1000.
-2.
flat
spiked' "$flatWarning" "$spectra" despike spikes.txt
expect 0 'spectrum     point    wavelength           old           new
       2         5           992             0           0.6
       2         6           990            60           0.4' "$flatWarning" \
  "$spectra" despike --report spikes.txt
# With a threshold of 0.5 every difference is flagged (MAD 1, |z| >= 0.6745): only
# point 8 has an unflagged neighbour within 1, the last point.
expect 0 'spectrum     point    wavelength           old           new
       2         8           986             1             0' \
  'spectra: spikes.txt: 7 flagged points keep their values, with no unflagged point within 1' \
  "$spectra" despike --report --width 1 --threshold 0.5 --spectra 2 spikes.txt
expect 2 '' 'spectra: --width: the width must be 1 point at least' \
  "$spectra" despike --width 0 spikes.txt

# MSC against the mean of the chosen spectra (a standard input read twice gives the same) and
# against a reference file; a spectrum with no slope is refused by number, and -o is not made.
printf '2\n3 3\n1 2 3\n3 5 7\n4 4 4\n10 1\na\nb\nc\n' >msc.txt
expect 0 '2
2 3
2. 3.5 5.
2. 3.5 5.
10.
1.
a
b' '' "$spectra" normalize --msc --spectra 1,2 msc.txt
"$spectra" normalize --msc --spectra 1,2 - <msc.txt >from-input.txt || fail "msc from standard input"
"$spectra" normalize --msc --spectra 1,2 msc.txt | cmp -s - from-input.txt ||
  fail "msc reads standard input otherwise than the file"
# 3 5 7 is 1 + 2 x the reference 1 2 3, and corrected becomes it.
expect 0 '2
1 3
1. 2. 3.
10.
1.
b' '' "$spectra" normalize --msc --reference msc.txt --spectra 2 msc.txt
expect 2 '' 'spectra: msc.txt: spectrum 3: its fit to the reference has a slope of 0, which cannot be divided out' \
  "$spectra" normalize --msc -o corrected.txt msc.txt
[ -e corrected.txt ] && fail "a refused msc leaves its -o file"
expect 2 '' 'spectra: msc.txt: every value of the reference is the same, so no slope fits to it' \
  "$spectra" normalize --msc --spectra 3 msc.txt
expect 2 '' "spectra: two.txt: its grid (M, SWL, INC) differs from msc.txt's; resample one onto the other's grid first" \
  "$spectra" normalize --msc --reference two.txt msc.txt
expect 2 '' 'spectra: --reference: only --msc takes a reference' \
  "$spectra" normalize --snv --reference msc.txt msc.txt
echo "axis end to end: all passed"
