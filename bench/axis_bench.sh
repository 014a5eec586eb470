#!/usr/bin/env bash
# The axis, quantity, MSC and despike commands against the numpy script that does the same
# (reading and writing included) and against `spectra export` to CSV of the same file, all in
# the same run, with each command's peak memory. Medians of interleaved runs.
#   bench/axis_bench.sh [RUNS]      (default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
need_packages "${build_packages[@]}" libbenchmark-dev python3-numpy python3-scipy
runs=${1:-3}
files=("columns.txt columns 100 120000")
source "$root/bench/companion_setup.sh"
big="$data/columns.txt"
peer=("$python" "$root/bench/axis_peer.py")

echo "commit $(git -C "$root" rev-parse --short HEAD), $(nproc) cores, $runs runs per command," \
  "medians; load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo "| command | file | spectra | peer | peer / spectra | export | / export | peak RSS |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
row() {  # LABEL PEER_OPERATION SPECTRA_ARGUMENTS...
  local label=$1 operation=$2
  shift 2
  mapfile -t results < <("$measure" "$runs" "$spectra" "$@" -o /dev/null "$big" \
    -- "${peer[@]}" "$operation" "$big" /dev/null -- "$spectra" export -o /dev/null "$big" 2>/dev/null)
  awk -v label="$label" -v name="$(basename "$big")" -v ours="$(seconds "${results[0]}")" \
      -v peer="$(seconds "${results[1]}")" -v export="$(seconds "${results[2]}")" \
      -v rss="$(kibibytes "${results[0]}")" 'BEGIN {
    printf "| %s | %s | %.3f s | %.2f s | %.1f | %.3f s | %.2f | %d KiB |\n",
      label, name, ours, peer, peer / ours, export, ours / export, rss }'
}
row "axis --from cm-1 --to nm" axis axis --from cm-1 --to nm
row "absorbance" absorbance absorbance
row "kubelka-munk" kubelka-munk kubelka-munk
row "normalize --msc" msc normalize --msc
row "despike" despike despike
echo
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
