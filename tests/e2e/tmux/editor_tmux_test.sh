#!/bin/sh
# The line editor on a real terminal: specrange runs in a detached tmux session of a fixed size
# on a private server socket, keys arrive through send-keys, and the pane's text, the exit status
# and the pane's terminal settings (stty -g before and after) are checked. Needs no terminal of
# its own, so it runs in CI with standard input closed.
#
# Usage: editor_tmux_test.sh SPECRANGE_BINARY EXAMPLES_DIRECTORY

set -u
# The pane runs in a directory of its own, so both paths are made absolute.
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$(cd "$2" && pwd)

if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux not installed" >&2
  exit 77
fi
unset TMUX

work=$(mktemp -d)
socket="specrange-editor-$$"
failures=0

tmux_() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  tmux_ kill-server >/dev/null 2>&1
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}
trap cleanup EXIT
# Also when the reader of this script's output goes away: the server must not outlive it.
trap 'exit 1' INT TERM HUP PIPE

# No status line, so the pane is the whole 80 x 24 window; a dead pane stays to be captured.
cat >"$work/tmux.conf" <<'CONF'
set -g status off
set -g remain-on-exit on
set -g default-terminal screen
CONF

# Runs inside the pane. The shell catches SIGINT and SIGQUIT so that it outlives an interrupted
# specrange and can report; a caught disposition is reset for the child, unlike an ignored one.
cat >"$work/run.sh" <<'RUN'
trap ':' INT QUIT
name=$1
shift
stty -g >"$name.before"
"$@"
echo $? >"$name.status.part"
stty -g >"$name.after"
mv "$name.status.part" "$name.status"
RUN

cp "$examples/two_spectra.txt" "$work/two_spectra.txt"

fail() {
  echo "FAIL [$scenario]: $*" >&2
  failures=$((failures + 1))
}

# From the start of the history: a dying pane can push its top line into it.
pane() { tmux_ capture-pane -p -S - -t "$scenario"; }

# Waits up to 10 s for a command to succeed.
wait_until() {
  what=$1
  shift
  tries=0
  while ! "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ]; then
      fail "timed out waiting for $what; the pane shows:"
      pane >&2
      return 1
    fi
    sleep 0.1
  done
}

pane_shows() { pane | grep -qF -- "$1"; }
finished() { [ -f "$work/$scenario.status" ]; }

# start NAME COMMAND...: a fresh session running the command through run.sh.
start() {
  scenario=$1
  shift
  tmux_ new-session -d -s "$scenario" -x 80 -y 24 -c "$work" sh "$work/run.sh" "$scenario" "$@"
}

keys() { tmux_ send-keys -t "$scenario" "$@"; }
typed() { tmux_ send-keys -t "$scenario" -l -- "$1"; }

# The first lines of the pane, exactly.
expect_screen() {
  expected=$1
  actual=$(pane | head -n "$(printf '%s\n' "$expected" | wc -l)")
  if [ "$actual" != "$expected" ]; then
    fail "the pane shows"
    printf '%s\n---- instead of\n%s\n' "$actual" "$expected" >&2
  fi
}

expect_end() {
  status=$1
  wait_until "specrange to end" finished || return
  actual=$(cat "$work/$scenario.status")
  [ "$actual" = "$status" ] || fail "exit status $actual, expected $status"
  before=$(cat "$work/$scenario.before")
  after=$(cat "$work/$scenario.after")
  [ "$before" = "$after" ] || fail "terminal settings changed: $before -> $after"
}

report='two_spectra.txt
SWL=4000.0 EWL=4010.0 INC=2.5
Sample A
Sample B
ok?'

# A file name typed with edits: Home, End, Backspace, Left, Delete and Right on the way.
start edited "$binary"
if wait_until "the file-name prompt" pane_shows 'FILENAME OF ASCII SPECTR(A) (*)?'; then
  typed 'wo_spectra.tx'
  keys Home
  typed 't'
  keys End
  typed 'q'
  keys BSpace
  typed 'tt'
  keys Left DC Right Enter
  if wait_until "the final prompt" pane_shows 'ok?'; then
    expect_screen "FILENAME OF ASCII SPECTR(A) (*)? two_spectra.txt
$report"
    keys Enter
    expect_end 0
  fi
fi

# Enter at once: an empty name ends the program before anything else is printed.
start empty "$binary"
if wait_until "the file-name prompt" pane_shows 'FILENAME OF ASCII SPECTR(A) (*)?'; then
  keys Enter
  expect_end 0
  shown=$(pane | grep -v -e '^$' -e '^Pane is dead')
  [ "$shown" = 'FILENAME OF ASCII SPECTR(A) (*)?' ] || fail "more than the prompt shown: $shown"
fi

# The interrupt key at each prompt ends the program by SIGINT with the terminal restored.
start interrupt-name "$binary"
if wait_until "the file-name prompt" pane_shows 'FILENAME OF ASCII SPECTR(A) (*)?'; then
  typed 'two'
  keys C-c
  expect_end 130
fi

start interrupt-ok "$binary" two_spectra.txt
if wait_until "the final prompt" pane_shows 'ok?'; then
  expect_screen "$report"
  keys C-c
  expect_end 130
fi

# Without TERM the terminal is not taken over: the prompt still shows, the terminal's own line
# editing applies (its erase key here), and its echo of Enter is followed by the line end.
start canonical env -u TERM "$binary"
if wait_until "the file-name prompt" pane_shows 'FILENAME OF ASCII SPECTR(A) (*)?'; then
  typed 'two_spectra.txtt'
  keys BSpace Enter
  if wait_until "the final prompt" pane_shows 'ok?'; then
    expect_screen "FILENAME OF ASCII SPECTR(A) (*)? two_spectra.txt

$report"
    keys Enter
    expect_end 0
  fi
fi

# Ctrl+Z at the file-name prompt of a job started from an interactive shell: the shell writes
# its job line and runs a command; after fg the line being edited is drawn again below all
# that, typing goes on in it, and the report and the final prompt come below it.
scenario=resume
tmux_ new-session -d -s "$scenario" -x 80 -y 24 -c "$work" \
  env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i
shell_command() { typed "$1"; keys Enter; }
shell_waits() { [ "$(pane | grep -v '^$' | tail -n 1)" = '$' ]; }
if wait_until "the shell's prompt" pane_shows '$'; then
  shell_command 'stty -g >resume.before'
  shell_command "$binary"
  if wait_until "the file-name prompt" pane_shows 'FILENAME OF ASCII SPECTR(A) (*)?'; then
    typed 'two_sp'
    wait_until "the typed text" pane_shows '(*)? two_sp'
    keys C-z
    if wait_until "the job to stop" pane_shows 'Stopped'; then
      shell_command 'echo shell line'
      shell_command 'fg'
      if wait_until "the line drawn again" sh -c "[ \$(tmux -L '$socket' capture-pane -p -t '$scenario' | grep -c -F '(*)? two_sp') -ge 2 ]"; then
        typed 'ectra.txq'
        keys BSpace
        typed 't'
        keys Enter
        if wait_until "the final prompt" pane_shows 'ok?'; then
          keys Enter
          wait_until "the shell's prompt again" shell_waits
          shell_command 'stty -g >resume.after; echo done >resume.status'
          wait_until "the shell to run on" finished
          below=$(pane | sed -n '/^shell line$/,$p' | grep -v -e '^\$ fg$' -e "^$binary\$" | head -n 7)
          expected="shell line
FILENAME OF ASCII SPECTR(A) (*)? two_spectra.txt
$report"
          [ "$below" = "$expected" ] || {
            fail "after fg the pane shows"
            pane >&2
          }
          [ "$(cat "$work/resume.before")" = "$(cat "$work/resume.after")" ] ||
            fail "terminal settings changed: $(cat "$work/resume.before") -> $(cat "$work/resume.after")"
        fi
      fi
    fi
  fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "tmux editor scenarios passed"
