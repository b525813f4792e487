# Bash completion for q47 and q47-sim: the subcommands, their options, and
# the values of the options that take one of a few. Installed as
# share/bash-completion/completions/q47 and .../q47-sim, where
# bash-completion loads it when a name is first completed; a shell without
# bash-completion may source it too (it needs nothing from it).
#
# A new subcommand is one line of _q47_commands; a new option is a word on
# its subcommand's line and, when it takes a value, a line of _q47_values.

# Each subcommand ("." for the program itself) and its options; an option
# that takes a value ends in =. A line "NAME@PROGRAM" adds options that
# only PROGRAM (q47 or q47-sim) takes, such as "capture@q47-sim".
_q47_commands='
.        --help --version
capture    --seconds= --continuous --plot-log --readings= --rate= --channel= --sub-channel= --input= --averaging= --settle= --base= --output= --format= --no-header --plot= --json --from= --limit= --quiet --help --version
scope      --time= --trigger= --holdoff= --channel= --sub-channel= --input= --averaging= --base= --help --version
noise      --averagings= --readings= --rate= --channel= --sub-channel= --input= --averaging= --base= --output= --format= --no-header --plot= --json --from= --limit= --quiet --help --version
allan      --seconds= --detrend --readings= --rate= --channel= --sub-channel= --input= --averaging= --base= --output= --format= --no-header --plot= --json --from= --limit= --quiet --help --version
scan       --readings= --rate= --channel= --sub-channel= --input= --averaging= --base= --output= --format= --no-header --plot= --json --from= --limit= --quiet --help --version
linearity  --signal= --readings= --rate= --channel= --sub-channel= --input= --averaging= --base= --output= --format= --no-header --plot= --json --from= --limit= --quiet --help --version
sine       --seconds= --frequency= --readings= --rate= --channel= --sub-channel= --input= --averaging= --base= --output= --format= --no-header --plot= --json --from= --limit= --quiet --help --version
.@q47-sim          --floating-bus --generator=
capture@q47-sim    --floating-bus --generator=
scope@q47-sim      --floating-bus --generator=
noise@q47-sim      --floating-bus --generator=
allan@q47-sim      --floating-bus --generator=
scan@q47-sim       --floating-bus --generator=
linearity@q47-sim  --floating-bus --generator=
sine@q47-sim       --floating-bus --generator=
'

# Each option that takes a value, its short form ("-" for none) and the
# values to offer: words, "@file" for a file name, nothing where the value
# is free (a count, a time, a limit).
_q47_values='
--readings     -n
--seconds      -s
--channel      -c  0 1 2 3
--sub-channel  -e  0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15
--averaging    -a  1 2 4 8 16 32 64 128 256
--base         -b  544 552 560 568 576 584 592 600 608 616 624
--output       -o  @file
--plot         -p  @file
--limit        -l
--rate         -r
--input        -i
--format       -   csv tsv ndjson wav sr
--signal       -   sine ramp
--averagings   -
--frequency    -
--from         -f  @file
--time         -
--trigger      -   0 0:rising 0:falling
--holdoff      -
--generator    -
'

# Prints the options of subcommand $1 ("." for the program itself) of
# program $2 on one line; nothing, and status 1, for a word that is no
# subcommand of it.
_q47_options_of() {
  local name options found="" status=1
  while read -r name options; do
    if [ "$name" = "$1" ] || [ "$name" = "$1@$2" ]; then
      found+="$options " status=0
    fi
  done <<<"$_q47_commands"
  echo "${found% }"
  return "$status"
}

# Prints the subcommands of program $1, one line.
_q47_subcommand_names() {
  local name options names=""
  while read -r name options; do
    name=${name%@"$1"}
    [ -n "$name" ] && [ "$name" != . ] && [[ $name != *@* ]] &&
      [[ " $names" != *" $name "* ]] && names+="$name "
  done <<<"$_q47_commands"
  echo "$names"
}

# For option $1 (long or short form) that takes a value, prints "LONG
# VALUES..." and returns 0; returns 1 for any other word.
_q47_value_of() {
  local long short values
  while read -r long short values; do
    [ -n "$long" ] && { [ "$1" = "$long" ] || { [ "$short" != - ] && [ "$1" = "$short" ]; }; } &&
      echo "$long $values" && return 0
  done <<<"$_q47_values"
  return 1
}

# Fills COMPREPLY with the words that may stand at COMP_WORDS[COMP_CWORD].
# "--opt=value" arrives as three words, "--opt" "=" "value", where = is in
# COMP_WORDBREAKS (bash's default).
_q47() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev="" option="" sub=. i
  local program=${COMP_WORDS[0]##*/}
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} != [-=]* ]] && _q47_options_of "${COMP_WORDS[i]}" "$program" >/dev/null; then
      sub=${COMP_WORDS[i]}
      break
    fi
  done
  COMPREPLY=()

  # The value of an option: after "--opt ", "--opt=" or "-c ".
  if [ "$cur" = = ]; then
    option=$prev cur=""
  elif [ "$prev" = = ] && [ "$COMP_CWORD" -gt 1 ]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  else
    option=$prev
  fi
  local found
  if [ -n "$option" ] && found=$(_q47_value_of "$option"); then
    local values=${found#* }
    [ "$values" = "$found" ] && values=""
    if [ "$values" = @file ]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    elif [ -n "$values" ]; then
      mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
    fi
    return 0
  fi

  local words
  words=$(_q47_options_of "$sub" "$program")
  if [ "$sub" = . ] && [[ $cur != -* ]]; then
    words="$(_q47_subcommand_names "$program")$words"
  elif [ -n "$cur" ] && [[ $cur != -* ]]; then
    return 0  # a subcommand takes no other arguments
  fi
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
  # An option that takes a value is offered without its =: the value is
  # the next word.
  COMPREPLY=("${COMPREPLY[@]%=}")
  return 0
}

complete -F _q47 q47 q47-sim
