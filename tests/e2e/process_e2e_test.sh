#!/bin/sh
# The processing commands end to end: what they write reads back bit for bit and chains, the
# rules for NaN and infinities, grids that do not match, and errors that leave no file behind.
# Usage: process_e2e_test.sh SPECTRA SPECRANGE
. "$(dirname "$0")/../install/common.sh"
[ $# -eq 2 ] || fail "usage: $0 SPECTRA SPECRANGE"
spectra=$1 specrange=$2
makeScratch
cd "$scratch" || fail "no scratch directory"

printf '2\n2 7\n0 3 1 5 2 4 0\n1 1 1 9 1 1 1\n400 10\nfirst\nsecond\n' >two.txt
# A falling grid: wavelengths from 500 down by 10.
printf '2\n1 7\n0 3 1 5 2 4 0\n500 -10\nfalling\n' >falling.txt

# Every value written reads back as the single-precision value it was rounded to: smoothing
# with a window of one point (the identity) gives back its input byte for byte, and the report
# reads the file's grid and titles as written.
"$spectra" smooth --window 5 --order 2 --deriv 1 two.txt >smoothed.txt || fail "smooth"
"$spectra" smooth --window 1 --order 0 smoothed.txt | cmp -s - smoothed.txt ||
  fail "a smoothed file does not read back as written"
"$spectra" arith divide 3 two.txt >thirds.txt || fail "arith divide"
"$spectra" arith add 0 thirds.txt | cmp -s - thirds.txt || fail "thirds do not read back"
"$specrange" smoothed.txt </dev/null | tail -n +2 >report || fail "specrange on smoothed.txt"
"$specrange" two.txt </dev/null | tail -n +2 | cmp -s - report || fail "the report of the output differs"

# The ends take the fit of the first and last whole window, not padding.
expect 0 '2
1 7
0.8333333 1.3333334 3. 2.6666667 3.6666667 2. 1.
400.
10.
first' '' "$spectra" smooth --window 3 --order 1 --spectra 1 two.txt

# A chain through pipes. With a huge lambda and one solve the baseline is the least-squares
# line (2.142857 + 0.107143 (k - 3)), so the peak at point 4 keeps 5 - 2.142857 of its height.
expect 0 'spectrum,index,wavelength,value,prominence,width,left,right
1,4,430,2.8571427,4.678571343421936,13.537909381589031,423.99082587630386,437.5287352578929' '' \
  sh -c '"$0" baseline --keep corrected --lambda 1e9 --p 0.5 --iterations 1 "$1" |
         "$0" arith add 0 - | "$0" peaks --csv --prominence 3 --spectra 1 -' "$spectra" two.txt

# Peaks on a falling grid: the wavelengths fall, the width stays positive.
expect 0 '{"spectrum":1,"index":4,"wavelength":470,"value":5,"prominence":5,"width":14.583333333333336,"left":476.25,"right":461.6666666666667}' '' \
  "$spectra" peaks --json --prominence 3 falling.txt
# Resampling mirrors a falling grid (440 holds 0, 460 holds 2, 480 holds 1) unless --from and
# --to say otherwise.
expect 0 '2
1 3
0. 2. 1.
440.
20.
falling' '' "$spectra" resample --step 20 --from 440 --to 480 falling.txt
expect 0 '2
1 3
1. 2. 0.
480.
-20.
falling' '' "$spectra" resample --points 3 --from 480 --to 440 falling.txt

# The mean of the chosen spectra, titled by their number.
expect 0 '2
1 7
0.5 2. 1. 7. 1.5 2.5 0.5
400.
10.
mean of 2' '' "$spectra" mean two.txt

# Division by zero is IEEE arithmetic, and writes what reads back as an infinity.
printf '2\n1 3\n1 2 -1\n400 10\nz\n' >signs.txt
expect 0 '2
1 3
inf. inf. -inf.
400.
10.
z' '' "$spectra" arith divide 0 signs.txt

# NaN or an infinity: the non-local commands refuse the spectrum by number and point, and -o
# is not put in place.
printf '2\n2 4\n1 2 3 4\n1 nan. 3 4\n400 10\na\nb\n' >nan.txt
for command in "smooth --window 3 --order 1" "baseline --lambda 10 --p 0.1" "peaks" \
               "normalize --snv" "resample --step 5"; do
  # shellcheck disable=SC2086
  expect 2 '' 'spectra: nan.txt: spectrum 2: point 2 is nan; only finite values can be taken' \
    "$spectra" $command -o made.txt nan.txt
  [ ! -e made.txt ] || fail "$command left made.txt after a refusal"
done
expect 0 '2
1 4
1. nan. 3. 4.
400.
10.
mean of 2' '' sh -c '"$0" mean "$1" | "$0" arith multiply 1 -' "$spectra" nan.txt

# export --spectra and --range through every writer the command wires: the chosen part reads
# back as the part itself, at the file's wavelengths.
printf '2\n3 4\n1 2 3 4\n5 6 7 8\n9 10 11 12\n400 10\na\nb\nc\n' >four.txt
printf '2\n2 2\n6. 7.\n10. 11.\n410.\n10.\nb\nc\n' >part.txt
for format in csv cgats jcamp netcdf; do
  "$spectra" export -f "$format" --spectra 2-3 --range 410:420 -o "part.$format" four.txt ||
    fail "export -f $format --spectra 2-3 --range 410:420"
  "$spectra" import "part.$format" | cmp -s - part.txt || fail "the $format selection is not the part"
done

# Grids and operands that do not fit, and settings out of range.
printf '2\n1 7\n0 0 0 0 0 0 0\n400 5\nother\n' >other.txt
expect 2 '' "spectra: other.txt: its grid (M, SWL, INC) differs from two.txt's; resample one onto the other's grid first" \
  "$spectra" arith subtract other.txt two.txt
printf '2\n3 7\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n400 10\na\nb\nc\n' >three.txt
expect 2 '' 'spectra: three.txt: holds 3 spectra: an operand holds one (applied to each) or as many as two.txt (2)' \
  "$spectra" arith subtract three.txt two.txt
expect 2 '' 'spectra: two.txt: the new grid from 390 to 460 lies outside it: the source grid runs from 400 to 460' \
  "$spectra" resample --step 10 --from 390 two.txt
expect 2 '' 'spectra: smooth: the window (3) must be greater than the order (3)' \
  "$spectra" smooth --window 3 --order 3 two.txt
expect 2 '' 'spectra: two.txt: the spectra have 7 points, fewer than the window of 9' \
  "$spectra" smooth --window 9 --order 3 two.txt
expect 2 '' 'spectra: two.txt: --spectra names spectrum 3, but the file holds 2' \
  "$spectra" mean --spectra 1-3 two.txt
expect 2 '' 'spectra: baseline: --p is required for als' "$spectra" baseline --lambda 10 two.txt
expect 2 '' "spectra: --lambda: 'x' is not a finite number" "$spectra" baseline --lambda x --p 0.1 two.txt
# Every als weight is positive: a solve that breaks down is the rounding of a huge lambda.
expect 2 '' 'spectra: two.txt: spectrum 1: no baseline: the solve broke down (a pivot of its factorisation came out at or below 0, as it does where --lambda 1e16 swamps the weights in double precision); try a smaller --lambda' \
  "$spectra" baseline --lambda 1e16 --p 0.5 --iterations 1 two.txt
expect 2 '' 'spectra: normalize: give one of --max, --area, --snv and --msc' "$spectra" normalize two.txt
printf '2\n1 3\n0 0 0\n400 10\nflat\n' >zeros.txt
expect 2 '' 'spectra: zeros.txt: spectrum 1: every value is 0' "$spectra" normalize --max zeros.txt

# A spectrum longer than any held one is smoothed in stretches: a straight line is its own
# smoothing, so the output is the input byte for byte across every stretch's seams.
awk 'BEGIN { n = 1100000; print 2; print 1, n;
             for (k = 0; k < n; ++k) printf "%d.%s", k % 4000, ((k + 1) % 10 == 0 || k == n - 1) ? "\n" : " ";
             print "0."; print "1."; print "ramp" }' >ramp.txt
"$spectra" smooth --window 1 --order 0 ramp.txt | cmp -s - ramp.txt || fail "streamed identity"
awk 'BEGIN { n = 1100000; print 2; print 1, n;
             for (k = 0; k < n; ++k) printf "%d.%s", k + 1000, ((k + 1) % 10 == 0 || k == n - 1) ? "\n" : " ";
             print "0."; print "1."; print "line" }' >line.txt
"$spectra" smooth --window 1 --order 0 line.txt >identity.txt || fail "streamed identity of line.txt"
"$spectra" smooth --window 7 --order 1 line.txt | cmp -s - identity.txt || fail "streamed line"
# Resampling streams too: the same grid again, and every thousandth wavelength of the line
# (value = wavelength + 1000), rising and falling.
"$spectra" resample --step 1 line.txt | cmp -s - identity.txt || fail "streamed resampling onto the same grid"
"$spectra" resample --step 1000 line.txt | "$spectra" export - |
  awk -F, 'NR > 1 { n++; if ($2 != $1 + 1000) bad = 1 } END { exit bad || n != 1100 }' ||
  fail "streamed resampling of the line"
sed '$d' line.txt | sed '$d' | sed '$d' >falling-line.txt
printf '1099999.\n-1.\nfalling line\n' >>falling-line.txt
"$spectra" resample --step 999.5 --from 500 falling-line.txt | "$spectra" export - |
  awk -F, 'NR > 1 { n++; if ($2 != 1099999 - $1 + 1000) bad = 1 } END { exit bad || n != 1101 }' ||
  fail "streamed resampling of the falling line"
expect 2 '' 'spectra: line.txt: spectra of 1100000 points are longer than peaks holds in memory (1048576 points at most)' \
  "$spectra" peaks line.txt
echo "process end to end: all passed"
