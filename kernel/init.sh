#!/bin/busybox sh
# The guest's first process. Mounts what the tests need, runs each
# GoogleTest binary listed in /etc/q47-guest-tests as root, and powers the
# machine off. The serial console is the only channel back to the host;
# besides the tests' own output it carries these lines:
#
#   Q47GUEST START <seconds since boot>
#   Q47CASE <test name> PASS <time>
#   Q47CASE <test name> FAIL <why: failed at <file:line>, skipped: <reason>, or no result>
#   Q47GUEST END <seconds since boot>
export PATH=/bin:/usr/bin:/usr/sbin:/sbin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts
mount -t devpts -o ptmxmode=0666 devpts /dev/pts
# The tests' copies of q47 go to /tmp, on the root file system: booted
# without root=, the kernel unpacks the initramfs into a tmpfs, which keeps
# file capabilities (the security.capability extended attribute) and honours
# setuid bits. No tmpfs of its own there: it would hide a build tree that
# lies under /tmp, and the test binaries expect the programs at their build
# paths.
chmod 1777 /tmp
# Yama's default refuses an attach by any process but an ancestor, which
# would hide whether q47 itself refuses one: leave it to the process.
[ -w /proc/sys/kernel/yama/ptrace_scope ] && echo 0 > /proc/sys/kernel/yama/ptrace_scope

since_boot() { cut -d' ' -f1 /proc/uptime; }

echo "Q47GUEST START $(since_boot)"
echo "guest: $(uname -r), root file system: $(awk '$2 == "/" { print $3, $4 }' /proc/mounts)"

# GoogleTest's result lines to case lines: a failure names the place of
# its first failed check, a skip its reason; a case that started and gave no
# result (the binary crashed or hung) fails with the binary's exit status.
cases() {
  awk -v status="$1" '
    function result(verdict, detail) { print "Q47CASE " name " " verdict " " detail; name = "" }
    $2 == "RUN" && $3 == "]" { name = $4; where = ""; reason = ""; grab = 0; next }
    name == "" { next }
    $2 == "OK" && $3 == "]" { result("PASS", substr($(NF - 1), 2) " ms"); next }
    $2 == "FAILED" && $3 == "]" { result("FAIL", "failed at " where); next }
    $2 == "SKIPPED" && $3 == "]" { result("FAIL", "skipped: " reason); next }
    / Failure$/ && where == "" { where = $1; sub(/:$/, "", where) }
    / Skipped$/ { grab = 1; next }
    grab && NF > 0 { reason = $0; grab = 0 }
    END { if (name != "") result("FAIL", "no result, exit status " status) }'
}

while read -r test; do
  [ -n "$test" ] || continue
  "$test" --gtest_color=no > /tmp/q47-test.out 2>&1
  status=$?
  cat /tmp/q47-test.out
  cases "$status" < /tmp/q47-test.out
done < /etc/q47-guest-tests

echo "Q47GUEST END $(since_boot)"
poweroff -f
