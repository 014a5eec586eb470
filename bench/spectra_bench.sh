#!/usr/bin/env bash
# The companion's benchmark: `spectra export` of the benchmark files to a wide CSV against wc -w
# and the numpy script (not on the 1 GB file), `spectra info` against specrange, both
# redirected, `spectra check` against the export (a clean file: within twice its time), the
# peak memory of the export from 10 MB to 1 GB, JCAMP-DX in and out on the 108 MB file, and the
# netCDF export against the CSV export, both to a file (netCDF cannot go to /dev/null). Medians
# of interleaved runs.
#   bench/spectra_bench.sh [RUNS]      (default 7)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
need_packages "${build_packages[@]}" libbenchmark-dev python3-numpy
runs=${1:-7}
files=(
  "columns.txt columns 100 120000"
  "quoted.txt quoted 100 120000"
  "columns-10mb.txt columns 10 120000"
  "columns-1gb.txt columns 1000 120000"
)
source "$root/bench/companion_setup.sh"

echo "commit $(git -C "$root" rev-parse --short HEAD), $(nproc) cores, $runs runs per command," \
  "medians; load before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
echo "| file | size | export | wc -w | numpy | / wc -w | numpy / | info | specrange | / specrange | check | / export | export peak RSS |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for entry in "${files[@]}"; do
  read -r name _ <<<"$entry"
  file="$data/$name"
  commands=("$spectra" export -o /dev/null "$file" -- wc -w "$file" -- "$spectra" info "$file"
    -- "$build/specrange" "$file" -- "$spectra" check "$file")
  # The numpy script needs some 25 bytes of memory per byte of the file: not for the 1 GB one.
  [[ $name == *1gb* ]] || commands+=(-- "$python" "$root/bench/export_peer.py" "$file" /dev/null)
  mapfile -t results < <("$measure" "$runs" "${commands[@]}")
  peer=${results[5]:-nan}
  awk -v name="$name" -v size="$(stat -c %s "$file")" -v ours="$(seconds "${results[0]}")" \
      -v words="$(seconds "${results[1]}")" -v info="$(seconds "${results[2]}")" \
      -v report="$(seconds "${results[3]}")" -v check="$(seconds "${results[4]}")" \
      -v peer="$(seconds "$peer")" \
      -v rss="$(kibibytes "${results[0]}")" 'BEGIN {
    numpy = peer == "nan" ? "-" : sprintf("%.2f s", peer)
    ratio = peer == "nan" ? "-" : sprintf("%.1f", peer / ours)
    printf "| %s | %.1f MB | %.3f s | %.3f s | %s | %.2f | %s | %.1f ms | %.1f ms | %.2f | %.3f s | %.2f | %d KiB |\n",
      name, size / 1e6, ours, words, numpy, ours / words, ratio, info * 1e3, report * 1e3,
      info / report, check, check / ours, rss }'
done
echo
# JCAMP-DX on the 108 MB file: the import of its plain and its compressed form (made once by the
# export) and the export to both, against the CSV export of the same file, all to /dev/null
# (a stream: the import counts, then decodes) and all to files (the import reads each table
# once), in a memory file system where there is one, so that the disk's speed at syncing does
# not stand in for the commands'; the peak memory is the largest of the five.
file="$data/columns.txt"
plain="$data/columns.jdx"
compressed="$data/columns-compressed.jdx"
[[ -s $plain ]] || "$spectra" export --format jcamp -o "$plain" "$file"
[[ -s $compressed ]] || "$spectra" export --format jcamp --compress -o "$compressed" "$file"
outputs=$(mktemp -d "$build/formats.XXXXXX")
memory=$(mktemp -d /dev/shm/spectra-bench.XXXXXX 2>/dev/null || mktemp -d "$build/files.XXXXXX")
trap 'rm -rf "$outputs" "$memory"' EXIT
filesName=files
[[ $memory == /dev/shm/* ]] && filesName="files (tmpfs)"
echo "columns.txt: $(( $(stat -L -c %s "$plain") / 1000000 )) MB plain, $(( $(stat -L -c %s "$compressed") / 1000000 )) MB compressed"
echo
echo "| output | import plain | import compressed | CSV export | / CSV | / CSV | export plain | export --compress | / CSV | / CSV | peak RSS |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for target in /dev/null files; do
  out() { if [[ $target == files ]]; then echo "$memory/$1"; else echo /dev/null; fi; }
  mapfile -t results < <("$measure" "$runs" "$spectra" import -o "$(out a.txt)" "$plain" \
    -- "$spectra" import -o "$(out b.txt)" "$compressed" \
    -- "$spectra" export -o "$(out c.csv)" "$file" \
    -- "$spectra" export --format jcamp -o "$(out d.jdx)" "$file" \
    -- "$spectra" export --format jcamp --compress -o "$(out e.jdx)" "$file")
  awk -v name="$([[ $target == files ]] && echo "$filesName" || echo "$target")" -v a="${results[0]}" -v b="${results[1]}" -v csv="${results[2]}" \
      -v c="${results[3]}" -v d="${results[4]}" 'BEGIN {
    split(a, ra, " "); split(b, rb, " "); split(csv, rcsv, " "); split(c, rc, " "); split(d, rd, " ")
    rss = ra[2]; if (rb[2] > rss) rss = rb[2]; if (rc[2] > rss) rss = rc[2]; if (rd[2] > rss) rss = rd[2]
    printf "| %s | %.3f s | %.3f s | %.3f s | %.2f | %.2f | %.3f s | %.3f s | %.2f | %.2f | %d KiB |\n",
      name, ra[1], rb[1], rcsv[1], ra[1] / rcsv[1], rb[1] / rcsv[1], rc[1], rd[1], rc[1] / rcsv[1],
      rd[1] / rcsv[1], rss }'
done
echo
echo "| file | export to CSV | export --format netcdf | netcdf / csv | CSV peak RSS | netCDF peak RSS |"
echo "|---|---:|---:|---:|---:|---:|"
for name in columns.txt columns-10mb.txt; do
  file="$data/$name"
  mapfile -t results < <("$measure" "$runs" "$spectra" export -o "$outputs/out.csv" "$file" \
    -- "$spectra" export --format netcdf -o "$outputs/out.nc" "$file")
  awk -v name="$name" -v csv="$(seconds "${results[0]}")" -v nc="$(seconds "${results[1]}")" \
      -v csvRss="$(kibibytes "${results[0]}")" -v ncRss="$(kibibytes "${results[1]}")" 'BEGIN {
    printf "| %s | %.3f s | %.3f s | %.2f | %d KiB | %d KiB |\n", name, csv, nc, nc / csv, csvRss, ncRss }'
done
echo
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
