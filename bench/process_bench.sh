#!/usr/bin/env bash
# The processing commands: smooth, peaks and baseline against the numpy + scipy script that does
# the same (reading and writing included), and smooth against `spectra export` to CSV of the
# same file, all in the same run; then the peak memory of every command, and of smooth
# streaming one spectrum too long to hold. Medians of interleaved runs.
#   bench/process_bench.sh [RUNS]      (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
need_packages "${build_packages[@]}" libbenchmark-dev python3-numpy python3-scipy
runs=${1:-5}
files=(
  "columns.txt columns 100 120000"
  "columns-10mb.txt columns 10 120000"
)
source "$root/bench/companion_setup.sh"
big="$data/columns.txt"
small="$data/columns-10mb.txt"
peer=("$python" "$root/bench/process_peer.py")

echo "commit $(git -C "$root" rev-parse --short HEAD), $(nproc) cores, $runs runs per command," \
  "medians; load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo "| command | file | spectra | peer | peer / spectra | export | / export | peak RSS |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
row() {  # LABEL FILE PEER_OPERATION SPECTRA_ARGUMENTS...
  local label=$1 file=$2 operation=$3
  shift 3
  mapfile -t results < <("$measure" "$runs" "$spectra" "$@" -o /dev/null "$file" \
    -- "${peer[@]}" "$operation" "$file" /dev/null -- "$spectra" export -o /dev/null "$file")
  awk -v label="$label" -v name="$(basename "$file")" -v ours="$(seconds "${results[0]}")" \
      -v peer="$(seconds "${results[1]}")" -v export="$(seconds "${results[2]}")" \
      -v rss="$(kibibytes "${results[0]}")" 'BEGIN {
    printf "| %s | %s | %.3f s | %.2f s | %.1f | %.3f s | %.2f | %d KiB |\n",
      label, name, ours, peer, peer / ours, export, ours / export, rss }'
}
row "smooth --window 11 --order 3" "$big" smooth smooth --window 11 --order 3
row "peaks --prominence 0.5" "$big" peaks peaks --prominence 0.5
row "baseline --lambda 1e5 --p 0.01" "$small" baseline baseline --lambda 1e5 --p 0.01

echo
echo "| command | file | spectra | peak RSS |"
echo "|---|---|---:|---:|"
# One spectrum of 8 million points (about 70 MB), streamed by smooth; baseline refuses it.
long="$data/one-long-spectrum.txt"
[[ -s $long ]] || "$build/bench/generate_spectra" columns 1 8000000 "$long"
for entry in "resample --points 50000|$big" "arith subtract 0.5|$big" "mean --std|$big" \
             "normalize --snv|$big" "baseline --method arpls --lambda 1e5|$small" \
             "smooth --window 11 --order 3|$long"; do
  command=${entry%|*} file=${entry#*|}
  # shellcheck disable=SC2086
  result=$("$measure" "$runs" "$spectra" ${command} -o /dev/null "$file")
  awk -v label="$command" -v name="$(basename "$file")" -v ours="$(seconds "$result")" \
      -v rss="$(kibibytes "$result")" 'BEGIN {
    printf "| %s | %s | %.3f s | %d KiB |\n", label, name, ours, rss }'
done
echo
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
