# Installs the Debian packages a command needs, or says exactly what to install.
# Sourced by the other tools; `need_packages pkg...` returns only when all are present.

need_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing missing Debian packages: ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 ||
      { echo "apt-get could not install: ${missing[*]}" >&2; exit 1; }
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

# What building the program needs.
build_packages=(g++ cmake make pkg-config libncurses-dev libcli11-dev libfast-float-dev nlohmann-json3-dev
  libcairo2-dev libsixel-dev liblcms2-dev libnetcdf-dev libhdf5-dev zlib1g-dev pybind11-dev python3-dev)
# What the test suite needs on top (the font draws the charts' text; xmllint and pdfinfo check
# the drawn files; numpy and scipy are the processing commands' oracle, whose test is skipped
# without them; xarray opens the netCDF export).
test_packages=(libgtest-dev libgmock-dev tmux groff-base man-db dpkg-dev file locales lintian
  fonts-dejavu-core libxml2-utils poppler-utils chromium nodejs python3-numpy python3-scipy
  python3-xarray python3-netcdf4 python3-dask python3-distributed python3-pytest strace)
