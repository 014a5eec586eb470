# Shown runs checked against the programs: a block of "$ COMMAND" lines, each followed by the
# output it shows, is run command by command in $scratch/work with the programs of $scratch/bin
# first on PATH and standard input from /dev/null, and each command's whole output (standard
# error included) and exit status 0 are compared with what the block shows. A run shown on a
# terminal ends at the final prompt, which a run without a terminal leaves out. Needs fail and
# $scratch from common.sh; counts the commands in $commands.

# exampleWorkspace PROGRAM...: the work directory, and the programs under their own names in
# the directory that comes first on the examples' PATH.
exampleWorkspace() {
  mkdir "$scratch/bin" "$scratch/work"
  for program in "$@"; do
    [ -x "$program" ] || fail "$program is not an executable"
    case $program in /*) ;; *) program=$PWD/$program ;; esac
    ln -s "$program" "$scratch/bin/$(basename "$program")"
  done
}

# checkCommand COMMAND EXPECTED ON_TERMINAL: runs one shown command in the work directory and
# compares its whole output (standard error included) with the lines shown after it.
checkCommand() {
  if [ "$3" = yes ]; then
    [ "$(tail -n 1 "$2")" = "ok? " ] ||
      fail "example \$ $1: the run on a terminal does not end with the final prompt"
    sed '$d' "$2" >"$2.redirected"
    mv "$2.redirected" "$2"
  fi
  (cd "$scratch/work" && PATH="$scratch/bin:$PATH" sh -c "$1") </dev/null >"$scratch/actual" 2>&1
  status=$?
  [ "$status" -eq 0 ] || { cat "$scratch/actual" >&2; fail "example \$ $1: exit status $status"; }
  if ! cmp -s "$2" "$scratch/actual"; then
    diff -u "$2" "$scratch/actual" >&2
    fail "example \$ $1: the text shows other output than the program gives"
  fi
  commands=$((commands + 1))
}

# checkRun BLOCK ON_TERMINAL: every "$ " line of the block and the output lines under it.
checkRun() {
  command=
  : >"$scratch/expected"
  while IFS= read -r line; do
    case $line in
      '$ '*)
        [ -n "$command" ] && checkCommand "$command" "$scratch/expected" "$2"
        command=${line#'$ '}
        : >"$scratch/expected"
        ;;
      *)
        [ -n "$command" ] || fail "example block $1 shows output before any command"
        printf '%s\n' "$line" >>"$scratch/expected"
        ;;
    esac
  done <"$1"
  [ -n "$command" ] || fail "example block $1 holds no command"
  checkCommand "$command" "$scratch/expected" "$2"
}
