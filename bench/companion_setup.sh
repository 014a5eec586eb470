# Sourced by the companion's benchmarks, after they set root and files (one "NAME SHAPE SPECTRA
# POINTS" entry each): builds the release programs and the benchmark tools in build-bench/,
# makes the files that are not there yet in build-bench/data/, and sets what the tables use.
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSPECRANGE_BENCH=ON \
  -DSPECRANGE_TESTS=OFF >/dev/null
cmake --build "$build" -j8 >/dev/null
data="$build/data"
mkdir -p "$data"
measure="$build/bench/measure"
spectra="$build/spectra"
for entry in "${files[@]}"; do
  read -r name shape count points <<<"$entry"
  [[ -s $data/$name ]] || "$build/bench/generate_spectra" "$shape" "$count" "$points" "$data/$name"
done
seconds() { awk '{ print $1 }' <<<"$1"; }
kibibytes() { awk '{ print $2 }' <<<"$1"; }
# The system's python, where python3-numpy and python3-matplotlib install; another python3 may
# come first on PATH.
python=/usr/bin/python3
