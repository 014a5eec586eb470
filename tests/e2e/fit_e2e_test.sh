#!/bin/sh
# spectra fit end to end: the three tables, the curves file read back by the report, the exit
# status of a fit that does not converge, and the refusals, each leaving no file behind.
# Usage: fit_e2e_test.sh SPECTRA SPECRANGE
. "$(dirname "$0")/../install/common.sh"
[ $# -eq 2 ] || fail "usage: $0 SPECTRA SPECRANGE"
spectra=$1 specrange=$2
makeScratch
cd "$scratch" || fail "no scratch directory"

# Two spectra of one Gaussian band each (centre 500 and 510, height 2 and 1, width 12) over a
# constant 0.5, from 450 in steps of 1: values written with 9 digits, so the fit comes back to
# the digits the tables show.
awk 'BEGIN {
  print 2; print "2 101"
  for (s = 0; s < 2; s++) {
    line = ""
    for (i = 0; i <= 100; i++) {
      x = 450 + i; c = 500 + 10 * s; h = 2 - s
      line = line sprintf("%.9g ", 0.5 + h * exp(-4 * log(2) * (x - c) ^ 2 / 144))
    }
    print line
  }
  print 450; print 1; print "A"; print "B"
}' >bands.txt

"$spectra" fit --json --baseline constant bands.txt >fit.json 2>err || fail "fit --json: $(cat err)"
[ -s err ] && fail "fit --json wrote to standard error: $(cat err)"
[ "$(grep -c '"band":' fit.json)" -eq 2 ] || fail "fit --json: not one band each: $(cat fit.json)"
[ "$(grep -c '"converged":true' fit.json)" -eq 2 ] || fail "fit --json: not converged: $(cat fit.json)"
# Each band's centre, height and width as made, to 1e-6.
awk -F'[:,]' '/"band":/ {
  for (i = 1; i < NF; i++) { key = $i; sub(/^{/, "", key); value[key] = $(i + 1) }
  s = value["\"spectrum\""]
  if ((value["\"centre\""] - (490 + 10 * s)) ^ 2 > 1e-12 || (value["\"height\""] - (3 - s)) ^ 2 > 1e-12 ||
      (value["\"fwhm\""] - 12) ^ 2 > 1e-12) bad = 1
} END { exit bad }' fit.json || fail "fit --json: not the bands made: $(cat fit.json)"

# The table and CSV hold the same bands; CSV has one header and a row per band.
"$spectra" fit --csv --baseline constant bands.txt >fit.csv || fail "fit --csv"
[ "$(head -n 1 fit.csv)" = "spectrum,band,shape,centre,centre_error,height,height_error,fwhm,fwhm_error,area,area_error,at_bound,rms,r2,iterations,converged" ] ||
  fail "fit --csv heading: $(head -n 1 fit.csv)"
[ "$(wc -l <fit.csv)" -eq 3 ] || fail "fit --csv: $(cat fit.csv)"
"$spectra" fit --baseline constant bands.txt >fit.txt || fail "fit (table)"
grep -q '^spectrum           rms' fit.txt || fail "the table has no fits part: $(cat fit.txt)"

# The curves: for each spectrum its fit, its band and its baseline, on the source's grid, read
# back by the report.
"$spectra" fit --baseline constant --curves curves.txt -o table.txt bands.txt || fail "--curves"
"$specrange" curves.txt </dev/null >report || fail "specrange on the curves"
expect 0 'curves.txt
SWL= 450.0 EWL= 550.0 INC=1.0
1: fit
1: band 1
1: baseline
2: fit
2: band 1
2: baseline' '' cat report

# An iteration cap reached is not a convergence: the bands are still reported, the status is 1.
expect 1 '' "spectra: bands.txt: spectrum 1: the fit stopped at the iteration cap (1) before converging
spectra: bands.txt: spectrum 2: the fit stopped at the iteration cap (1) before converging" \
  sh -c "'$spectra' fit --json --iterations 1 --centres 495 bands.txt >/dev/null"

# Refusals: nothing written, status 2.
expect 2 '' "spectra: fit: give --csv or --json, not both" "$spectra" fit --csv --json bands.txt
expect 2 '' "spectra: --prominence: goes with --centres auto, not with centres given" \
  "$spectra" fit --centres 500 --prominence 1 bands.txt
expect 2 '' "spectra: same.txt: --curves and -o name one file" \
  "$spectra" fit -o same.txt --curves same.txt bands.txt
[ -e same.txt ] && fail "a refused fit left same.txt"
expect 1 '' "spectra: bands.txt: spectrum 1: the centre 600 lies outside the fitted range
spectra: bands.txt: spectrum 2: the centre 600 lies outside the fitted range" \
  sh -c "'$spectra' fit --centres 600 bands.txt >/dev/null"
expect 2 '' "spectra: --range: 'x' is not a finite number" "$spectra" fit --range x:3 bands.txt
printf '2\n1 3\n0 1 0\n1 1\nthree\n' >three.txt
expect 1 '' "spectra: three.txt: spectrum 1: 3 points cannot fit 3 parameters: more points than parameters are needed" \
  sh -c "'$spectra' fit --centres 2 three.txt >/dev/null"

echo "fit end to end: all passed"
