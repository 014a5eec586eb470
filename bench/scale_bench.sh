#!/usr/bin/env bash
# Work and memory against the number of spectra and of processors: files of very many small
# spectra (bench/many_spectra.py) exported, listed and drawn on every processor this process may
# use and on one (taskset -c 0), and `info` over many copies of one file. The ratio one / all is
# the reference in the same run: below 1 the command is slower the more processors it has. The
# peak resident memory is the largest of the runs. Medians of interleaved runs.
#   bench/scale_bench.sh [RUNS]      (default 5)
# SPECTRA=PROGRAM measures another build of spectra on the same files (the one before a change).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
need_packages "${build_packages[@]}" libbenchmark-dev
runs=${1:-5}
files=()
source "$root/bench/companion_setup.sh"
spectra=${SPECTRA:-$spectra}
# name spectra points
many=(
  "many-1m-2.txt 1000000 2"
  "many-100k-2.txt 100000 2"
)
for entry in "${many[@]}"; do
  read -r name count points <<<"$entry"
  [[ -s $data/$name ]] || "$python" "$root/bench/many_spectra.py" "$count" "$points" "$data/$name"
done
# Forty names of the same 2.5 MB file, as many files to info as a folder of measurements holds.
copies="$data/copies"
mkdir -p "$copies"
copyNames=()
for i in $(seq 1 40); do
  ln -sf ../many-100k-2.txt "$copies/copy-$i.txt"
  copyNames+=("$copies/copy-$i.txt")
done
chart=$(mktemp --suffix=.svg)
trap 'rm -f "$chart"' EXIT
processor() { awk '{ print $3 }' <<<"$1"; }

program="commit $(git -C "$root" rev-parse --short HEAD)"
[[ -z ${SPECTRA:-} ]] || program="$SPECTRA"
echo "$program, $(nproc) cores, $runs runs per command," \
  "medians; load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo "| command | file | all processors | one processor | one / all | processor time (all) |" \
  "peak RSS (all) | peak RSS (one) |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
row() {
  local label=$1 shown=$2
  shift 2
  mapfile -t results < <("$measure" "$runs" "$@" -- taskset -c 0 "$@")
  awk -v label="$label" -v shown="$shown" -v all="$(seconds "${results[0]}")" \
      -v one="$(seconds "${results[1]}")" -v cpu="$(processor "${results[0]}")" \
      -v rssAll="$(kibibytes "${results[0]}")" -v rssOne="$(kibibytes "${results[1]}")" 'BEGIN {
    printf "| %s | %s | %.3f s | %.3f s | %.2f | %.3f s | %d KiB | %d KiB |\n",
      label, shown, all, one, one / all, cpu, rssAll, rssOne }'
}
big="$data/many-1m-2.txt"
small="$data/many-100k-2.txt"
row "export (wide CSV)" "1,000,000 x 2" "$spectra" export -o /dev/null "$big"
row "export --long" "1,000,000 x 2" "$spectra" export --long -o /dev/null "$big"
row "export -f json" "1,000,000 x 2" "$spectra" export -f json -o /dev/null "$big"
row "info" "1,000,000 x 2" "$spectra" info "$big"
row "plot (text)" "1,000,000 x 2" "$spectra" plot --size 80x24 "$big"
row "plot SVG" "100,000 x 2" "$spectra" plot -o "$chart" "$small"
row "info" "40 x (100,000 x 2)" "$spectra" info "${copyNames[@]}"
row "info --csv" "40 x (100,000 x 2)" "$spectra" info --csv "${copyNames[@]}"
echo
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
