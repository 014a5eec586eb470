#!/usr/bin/env bash
# The instruments' formats: `spectra import` of a multifile SPC of 100 x 120,000 points (the
# 108 MB benchmark file's spectra, as float32 and as scaled 32-bit integers) and of an OPUS file
# of 1,000,000 points, against `spectra export` of the 108 MB spectrum file to CSV; wall time
# (median of interleaved runs) and peak RSS.
#   bench/vendor_bench.sh [RUNS]      (default 7)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
need_packages "${build_packages[@]}" libbenchmark-dev python3-numpy
runs=${1:-7}
files=("columns.txt columns 100 120000")
source "$root/bench/companion_setup.sh"
[[ -s $data/float.spc && -s $data/int32.spc && -s $data/big.0 ]] ||
  "$python" "$root/bench/vendor_files.py" "$data/columns.txt" "$data/float.spc" \
    "$data/int32.spc" "$data/big.0"

echo "commit $(git -C "$root" rev-parse --short HEAD), $(nproc) cores, $runs runs per command," \
  "medians; load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
mapfile -t results < <("$measure" "$runs" "$spectra" export -o /dev/null "$data/columns.txt" \
  -- "$spectra" import -o /dev/null "$data/float.spc" \
  -- "$spectra" import -o /dev/null "$data/int32.spc" \
  -- "$spectra" import -o /dev/null "$data/big.0")
echo "| command | file | size | seconds | / export | peak RSS |"
echo "|---|---|---:|---:|---:|---:|"
names=("export (CSV)" "import" "import" "import")
inputs=(columns.txt float.spc int32.spc big.0)
for k in 0 1 2 3; do
  awk -v name="${names[$k]}" -v file="${inputs[$k]}" -v size="$(stat -c %s "$data/${inputs[$k]}")" \
      -v t="$(seconds "${results[$k]}")" -v base="$(seconds "${results[0]}")" \
      -v rss="$(kibibytes "${results[$k]}")" 'BEGIN {
    printf "| %s | %s | %.0f MB | %.3f | %.2f | %.1f MiB |\n", name, file, size / 1e6, t, t / base,
      rss / 1024 }'
done
