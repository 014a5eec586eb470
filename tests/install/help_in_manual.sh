#!/bin/sh
# Every subcommand that `spectra --help` lists, every long option its own --help shows and every
# name an option takes from a fixed list (formats, methods, ...) appear in the manual page:
# the command in the SYNOPSIS, each option and each name in the SYNOPSIS lines of that command
# (or of the options the processing commands share) and again in the page's body, so that an
# option added to the program and forgotten in the page fails here.
# Usage: help_in_manual.sh PAGE SPECTRA
set -eu
. "$(dirname "$0")/common.sh"
page=$1
spectra=$2
makeScratch

# The page as plain source text: "\-" is a minus, font changes and quotes are dropped.
sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\&//g' -e 's/"//g' "$page" >"$scratch/page"
# The SYNOPSIS, one command's block after another: a block starts at ".B spectra NAME".
sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$scratch/page" >"$scratch/synopsis"
sed -n '/^\.SH DESCRIPTION/,$p' "$scratch/page" >"$scratch/body"

block() {  # the SYNOPSIS lines of command $1, and those of the shared options
  awk -v name="$1" '
    # ".B spectra NAME", or one entry for several: ".BR spectra a | b | c".
    /^\.BR? spectra / {
      inside = 0
      for (field = 3; field <= NF; field++) if ($field == name) inside = 1
    }
    /^is$/ { shared = 1 }
    inside || shared { print }
    /^\.br$/ { inside = 0; shared = 0 }
  ' "$scratch/synopsis"
}

"$spectra" --help >"$scratch/top" || fail "spectra --help failed"
# The commands stand after the program's own options, under the headings of their groups.
commands=$(sed -n '/^Options:/,$p' "$scratch/top" | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "spectra --help lists no subcommands"
missing=""
for command in $commands; do
  block "$command" >"$scratch/block"
  [ -s "$scratch/block" ] || { missing="$missing\n  $command: no SYNOPSIS entry"; continue; }
  "$spectra" "$command" --help >"$scratch/help" || fail "spectra $command --help failed"
  # Each entry of the option list, as its names: "-o,--output" or "--color,--colour". One of
  # them stands in the SYNOPSIS; every long one is described in the body.
  entries=$(sed -n 's/^  \(-[-a-zA-Z0-9,]*\).*/\1/p' "$scratch/help" | grep -v -x -- '-h,--help')
  for entry in $entries; do
    found=""
    for option in $(echo "$entry" | tr ',' ' '); do
      grep -q -- "$option\\b" "$scratch/block" && found=yes
      case $option in
        --*) grep -q -- "$option\\b" "$scratch/body" ||
               missing="$missing\n  $command: $option not described" ;;
      esac
    done
    [ -n "$found" ] || missing="$missing\n  $command: $entry not in its SYNOPSIS"
  done
  # Names from a fixed list: CLI11 shows them as TYPE:{a,b,c}.
  names=$(grep -o ':{[^}]*}' "$scratch/help" | tr -d ':{}' | tr ',' '\n' | sort -u)
  for name in $names; do
    grep -q -w -- "$name" "$scratch/block" ||
      missing="$missing\n  $command: '$name' not in its SYNOPSIS"
  done
done
[ -z "$missing" ] || fail "$(basename "$page") lacks what --help shows:$(printf "$missing")"
echo "$(basename "$page"): every command, option and name of --help is in the page"
