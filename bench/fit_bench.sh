#!/usr/bin/env bash
# spectra fit against the scipy script that does the same fits (curve_fit, method trf; reading
# and writing included): SPECTRA spectra of 2,000 points, each four overlapping Voigt bands on a
# sloping line with 1 % noise, fitted by both on every processor the program finds and one
# Python process. The peer fits PEER of them (default all) and its time is scaled to SPECTRA
# where it fits fewer; the table says which.
#   bench/fit_bench.sh [SPECTRA] [PEER]      (default 1000 and 1000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
need_packages "${build_packages[@]}" python3-numpy python3-scipy
count=${1:-1000}
peerCount=${2:-$count}
python=/usr/bin/python3
build="$root/build-bench"
cmake --preset bench >/dev/null
cmake --build "$build" -j"$(nproc)" --target spectra spectra_fit_solver >/dev/null
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$python" - "$data/bands.txt" "$count" <<'PY'
import sys
import numpy as np
from scipy.special import voigt_profile
path, count = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(20270103)
x = np.float32(1000) + np.arange(2000) * np.float32(0.5)
ln2 = np.log(2.0)
def voigt(x, c, h, wg, wl):
    s, g = wg / (2 * np.sqrt(2 * ln2)), wl / 2
    return h * voigt_profile(x - c, s, g) / voigt_profile(0.0, s, g)
with open(path, "w") as out:
    out.write("2\n%d 2000\n" % count)
    for _ in range(count):
        y = 0.2 + 0.0002 * (x - 1000)
        for c, h in ((1300, 1.0), (1420, 1.6), (1520, 0.8), (1650, 1.2)):
            y = y + voigt(x, c + rng.uniform(-3, 3), h * rng.uniform(0.9, 1.1), 40, 30)
        y = y + rng.normal(0, 0.016, x.size)
        out.write(" ".join("%.7g" % v for v in y.astype(np.float32)) + "\n")
    out.write("1000\n0.5\n" + "".join("s%d\n" % i for i in range(count)))
PY
centres=1300,1420,1520,1650
time_of() {  # COMMAND...: wall seconds and peak RSS (KiB) of one run
  /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n 1
}
echo "commit $(git -C "$root" rev-parse --short HEAD), $(nproc) cores, load before:" \
  "$(cut -d ' ' -f 1-3 /proc/loadavg)"
read -r ours oursRss < <(time_of "$build/spectra" fit --shape voigt --baseline linear \
  --centres "$centres" --csv -o "$data/ours.csv" "$data/bands.txt")
read -r peer peerRss < <(cd "$root/bench" && time_of "$python" fit_peer.py "$data/bands.txt" \
  "$data/peer.csv" voigt linear "$centres" "$peerCount")
awk -v n="$count" -v m="$peerCount" -v ours="$ours" -v peer="$peer" -v rss="$oursRss" \
    -v peerRss="$peerRss" 'BEGIN {
  scaled = peer * n / m
  printf "| spectra fit | %d spectra | %.2f s | peak RSS %d KiB |\n", n, ours, rss
  printf "| scipy curve_fit | %d spectra%s | %.1f s | peak RSS %d KiB |\n", m,
    (m < n ? sprintf(", scaled to %d", n) : ""), scaled, peerRss
  printf "| ratio | | %.1f x | |\n", scaled / ours }'
echo "load after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
