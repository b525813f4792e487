#!/usr/bin/env bash
# completion_test.sh COMPLETION PROGRAM
#
# Checks the bash completion file COMPLETION in a plain bash, against
# PROGRAM (q47-sim): what `complete -p` says for both programs, what a
# Tab completes for a table of command lines, that the subcommands and
# options offered are those that PROGRAM's --help names, that every value
# offered is one PROGRAM takes, and, where bash-completion is installed,
# that its loader finds the file by the program's name. Prints each
# failure; exit status 1 when any.
set -uo pipefail

completion=$1 program=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# shellcheck source=q47.bash
. "$completion" || { echo "cannot source $completion" && exit 1; }

for name in q47 q47-sim; do
  binding=$(complete -p "$name" 2>&1)
  [ "$binding" = "complete -F _q47 $name" ] || fail "complete -p $name: $binding"
done

# What a Tab at the end of LINE offers, one line: LINE split as readline
# splits it (at blanks, and around =), its last word the one completed.
offered() {
  local line=$1
  read -r -a COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _q47
  echo "${COMPREPLY[*]}"
}

expect() {
  local got
  got=$(offered "$1")
  [ "$got" = "$2" ] || fail "'$1<Tab>' offers '$got', not '$2'"
}

expect "q47 " "capture scope noise allan scan linearity sine --help --version"
expect "q47-sim c" "capture"
expect "q47 --v" "--version"
expect "q47 capture --ch" "--channel"
expect "q47 capture --s" "--seconds --sub-channel --settle"
expect "q47 capture --channel " "0 1 2 3"
expect "q47 capture --channel=" "0 1 2 3"
expect "q47 capture --sub-channel=1" "1 10 11 12 13 14 15"
expect "q47 capture -c " "0 1 2 3"
expect "q47 capture --averaging 1" "1 16 128"
expect "q47 capture --base 6" "600 608 616 624"
expect "q47 capture -b " "544 552 560 568 576 584 592 600 608 616 624"
expect "q47 capture --readings " ""
expect "q47 capture --limit " ""
expect "q47 capture --readings 10 --q" "--quiet"
expect "q47 capture --channel 2 --a" "--averaging"
expect "q47 capture x" ""
expect "q47 --channel " "0 1 2 3"
expect "q47 bogus --" "--help --version"

# File names for --output and --plot.
dir=$(mktemp -d) && trap 'rm -rf "$dir"' EXIT
touch "$dir/run.csv" "$dir/run.svg" "$dir/other"
(cd "$dir" && got=$(offered "q47 capture --output run") && [ "$got" = "run.csv run.svg" ]) ||
  fail "--output run<Tab> does not offer the files run.csv and run.svg"
(cd "$dir" && got=$(offered "q47 capture --plot=o") && [ "$got" = "other" ]) ||
  fail "--plot=o<Tab> does not offer the file other"

# The subcommands and options against the program's own --help.
help_words() { "$program" "$@" --help | grep -o -E -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' '; }
words_of() { tr ' ' '\n' <<<"$1" | sed 's/=$//' | grep . | sort -u | tr '\n' ' '; }
subcommands=$("$program" --help | awk '/^Usage:/ { on = 1 } on && NF == 0 { exit }
  on { for (i = 1; i < NF; i++) if ($i ~ /q47/ && $(i + 1) ~ /^[a-z]/) print $(i + 1) }' | sort -u | tr '\n' ' ')
name=${program##*/}
[ "$(words_of "$(_q47_subcommand_names "$name")")" = "$subcommands" ] ||
  fail "subcommands offered: $(_q47_subcommand_names "$name"); --help names: $subcommands"
[ "$(words_of "$(_q47_options_of . "$name")")" = "$(help_words)" ] ||
  fail "options offered: $(_q47_options_of . "$name"); --help names: $(help_words)"
for sub in $subcommands; do
  offered_words=$(words_of "$(_q47_options_of "$sub" "$name")")
  [ "$offered_words" = "$(help_words "$sub")" ] ||
    fail "$sub options offered: $offered_words; $sub --help names: $(help_words "$sub")"
done

# Lines for one program only, as a table could have them.
commands=$_q47_commands
_q47_commands+=$'.@q47-sim --x-sim-only\ncapture@q47-sim --x-sim-only\nxscope@q47-sim --help\n'
expect "q47-sim --x" "--x-sim-only"
expect "q47 --x" ""
expect "q47-sim capture --x" "--x-sim-only"
expect "q47 capture --x" ""
expect "q47-sim xs" "xscope"
expect "q47 xs" ""
expect "q47-sim --f" "--floating-bus"
expect "q47 --f" ""
expect "q47-sim capture --channel 1 --q" "--quiet"
_q47_commands=$commands

# Every value offered is taken, by the first subcommand that has the
# option: the options are read before --help answers.
while read -r long short values; do
  [ -n "$long" ] || continue
  sub=$(for s in $subcommands; do
    [[ " $(help_words "$s")" == *" $long "* ]] && echo "$s" && break
  done)
  [ -n "$sub" ] || { fail "$long has values but no subcommand takes it"; continue; }
  for value in $values; do
    [ "$value" = @file ] && value=out.csv
    "$program" "$sub" "$long" "$value" --help >/dev/null 2>&1 ||
      fail "offered $long $value, which $sub refuses"
    [ "$short" = - ] || "$program" "$sub" "$short" "$value" --help >/dev/null 2>&1 ||
      fail "offered $short $value, which $sub refuses"
  done
done <<<"$_q47_values"

# bash-completion's loader finds the file by the program's name in a
# completions directory.
loader=/usr/share/bash-completion/bash_completion
if [ -r "$loader" ]; then
  mkdir -p "$dir/completions" && cp "$completion" "$dir/completions/q47-sim"
  # Loaded inside a function of the loader: its tables must still be there.
  got=$(env -i HOME="$dir" PATH="$PATH" BASH_COMPLETION_USER_DIR="$dir" bash --norc --noprofile -c "
    . $loader && __load_completion q47-sim && complete -p q47-sim &&
    COMP_WORDS=(q47-sim capture --channel '') COMP_CWORD=3 && _q47 && echo \"\${COMPREPLY[*]}\"")
  [ "$got" = "complete -F _q47 q47-sim"$'\n'"0 1 2 3" ] ||
    fail "bash-completion's loader, $dir/completions/q47-sim: '$got'"
else
  echo "bash-completion's loader not checked: no $loader (Debian package: bash-completion)"
fi

[ "$failures" -eq 0 ] && echo "completion: every check passed"
[ "$failures" -eq 0 ]
