#!/usr/bin/env bash
# check-case.sh LOG NAME
#
# The outcome of one test case in the guest's serial console LOG, written
# by run-guest.sh: passes when the guest reported "Q47CASE NAME PASS".
# Prints the case's own output from the log either way.
set -euo pipefail

log=$1 name=$2
[ -r "$log" ] || { echo "no guest log $log: the guest did not run"; exit 1; }
awk -v name="$name" '
  { sub(/\r$/, "") }
  $2 == "RUN" && $3 == "]" && $4 == name { shown = 1 }
  shown { print }
  shown && $3 == "]" && $2 != "RUN" { shown = 0 }' "$log"
verdict=$(awk -v name="$name" '{ sub(/\r$/, "") } $1 == "Q47CASE" && $2 == name { sub(/^Q47CASE [^ ]+ /, ""); print }' "$log")
if [ -z "$verdict" ]; then
  echo "the guest reported nothing for $name (see the output of kernel.guest)"
  exit 1
fi
echo "guest: $verdict"
[ "${verdict%% *}" = PASS ]
