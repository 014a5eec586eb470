#!/usr/bin/env bash
# The plot benchmark: `spectra plot` of the benchmark files to a 1200 x 700 PNG against
# `spectra export` of the same file to /dev/null and, where matplotlib is installed, against a
# numpy and matplotlib script that draws the same lines; and the plot's peak memory from 10 MB
# to 1 GB; and the interactive HTML page of the 108 MB file, its size and the time to write it.
# Medians of interleaved runs.
#   bench/plot_bench.sh [RUNS]      (default 7; the matplotlib script runs 3 times)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
need_packages "${build_packages[@]}" libbenchmark-dev
runs=${1:-7}
files=(
  "columns.txt columns 100 120000"
  "columns-10mb.txt columns 10 120000"
  "columns-1gb.txt columns 1000 120000"
)
source "$root/bench/companion_setup.sh"
matplotlib=no
"$python" -c "import numpy, matplotlib" 2>/dev/null && matplotlib=yes
chart=$(mktemp --suffix=.png)
peerChart=$(mktemp --suffix=.png)
page=$(mktemp --suffix=.html)
trap 'rm -f "$chart" "$peerChart" "$page"' EXIT

echo "commit $(git -C "$root" rev-parse --short HEAD), $(nproc) cores, $runs runs per command, medians"
echo
echo "| file | size | plot PNG | export | / export | matplotlib | matplotlib / | plot text | plot peak RSS |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for entry in "${files[@]}"; do
  read -r name _ <<<"$entry"
  file="$data/$name"
  mapfile -t results < <("$measure" "$runs" "$spectra" plot -o "$chart" "$file" \
    -- "$spectra" export -o /dev/null "$file" -- "$spectra" plot --size 80x24 "$file")
  peer=nan
  if [[ $matplotlib == yes && $name == columns.txt ]]; then
    peer=$(seconds "$("$measure" 3 "$python" "$root/bench/plot_peer.py" "$file" "$peerChart")")
  fi
  awk -v name="$name" -v size="$(stat -c %s "$file")" -v ours="$(seconds "${results[0]}")" \
      -v export="$(seconds "${results[1]}")" -v text="$(seconds "${results[2]}")" \
      -v peer="$peer" -v rss="$(kibibytes "${results[0]}")" 'BEGIN {
    drawn = peer == "nan" ? "-" : sprintf("%.2f s", peer)
    ratio = peer == "nan" ? "-" : sprintf("%.1f", peer / ours)
    printf "| %s | %.1f MB | %.3f s | %.3f s | %.2f | %s | %s | %.3f s | %d KiB |\n",
      name, size / 1e6, ours, export, ours / export, drawn, ratio, text, rss }'
done

# The HTML page: its bytes hold the bins of every spectrum, so its size is what a browser loads.
echo
echo "| file | size | plot HTML | page size | opened in chromium |"
echo "|---|---:|---:|---:|---:|"
file="$data/columns.txt"
result=$("$measure" "$runs" "$spectra" plot -o "$page" "$file")
opened=nan
if command -v chromium >/dev/null; then
  read -r opened _ < <("$python" "$root/bench/html_open.py" "$page" "$runs")
fi
awk -v size="$(stat -c %s "$file")" -v time="$(seconds "$result")" -v opened="$opened" \
    -v page="$(stat -c %s "$page")" 'BEGIN {
  shown = opened == "nan" ? "-" : sprintf("%.3f s", opened)
  printf "| columns.txt | %.1f MB | %.3f s | %.2f MB | %s |\n", size / 1e6, time, page / 1e6, shown }'
