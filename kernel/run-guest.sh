#!/usr/bin/env bash
# run-guest.sh CACHE_DIR INITRAMFS LOG
#
# Boots Debian's kernel (fetched into CACHE_DIR, see fetch-kernel.sh) with
# INITRAMFS in QEMU, plain emulation without KVM, its serial console written
# to LOG. Fails when the guest did not come to its end within the deadline;
# the cases' own outcomes are left to check-case.sh. Prints the log and the
# times: boot (kernel start to the guest's first line), the cases, the whole
# QEMU run.
set -uo pipefail

cache=$1 initramfs=$2 log=$3
deadline=300  # seconds for the whole QEMU run: a hung guest fails within it; about 20 s
# alone, several times that on a machine whose every core is busy

qemu=$(command -v qemu-system-x86_64) || { echo "no qemu-system-x86_64 (Debian: qemu-system-x86)"; exit 1; }
vmlinuz=$("$(dirname "$0")/fetch-kernel.sh" "$cache") || exit 1

rm -f "$log"
start=$(date +%s.%N)
# -accel tcg: KVM nested in these virtual machines hangs at boot.
# panic=-1 with -no-reboot: an init that dies ends QEMU at once.
timeout --kill-after=5 "$deadline" "$qemu" -accel tcg -m 512 -smp 1 -nodefaults -no-reboot \
  -display none -serial "file:$log" -kernel "$vmlinuz" -initrd "$initramfs" \
  -append "console=ttyS0 panic=-1 quiet loglevel=3" < /dev/null
status=$?
end=$(date +%s.%N)

tr -d '\r' < "$log" 2> /dev/null
echo "--"
guest=$(tr -d '\r' < "$log" 2> /dev/null | awk '$1 == "Q47GUEST" { print $2, $3 }')
booted=$(awk '$1 == "START" { print $2 }' <<< "$guest")
ended=$(awk '$1 == "END" { print $2 }' <<< "$guest")
awk -v start="$start" -v end="$end" -v booted="${booted:-?}" -v ended="${ended:-?}" 'BEGIN {
  cases = (booted != "?" && ended != "?") ? sprintf("%.1f s", ended - booted) : "?"
  printf "guest timing: boot %s s, cases %s, QEMU run %.1f s\n", booted, cases, end - start }'

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "the guest did not end within $deadline s"
  exit 1
fi
if [ -z "$ended" ]; then
  echo "the guest ended without finishing its cases (QEMU exit status $status)"
  exit 1
fi
tr -d '\r' < "$log" | awk '$1 == "Q47CASE" { n[$3]++; if ($3 == "FAIL") failed = failed " " $2 }
  END { printf "guest cases: %d PASS, %d FAIL%s\n", n["PASS"], n["FAIL"], failed
        if (n["PASS"] + n["FAIL"] == 0) { print "the guest ran no case"; exit 1 } }'
