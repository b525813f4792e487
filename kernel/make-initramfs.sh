#!/usr/bin/env bash
# make-initramfs.sh OUTPUT INIT BUSYBOX TESTS -- FILE...
#
# Writes the guest's initramfs, an uncompressed newc cpio archive, to OUTPUT:
# INIT as /init; BUSYBOX (busybox-static's) as /bin/busybox with a link in
# /bin for each of its commands; each FILE at its own absolute path (so the
# test binaries find the programs where the build tree has them) with every
# library that ldd names for it; the terminfo database of ncurses-base;
# /etc/passwd and /etc/group for root and nobody; and /etc/q47-guest-tests
# listing TESTS (a :-separated list of GoogleTest binaries among the FILEs)
# for INIT to run.
set -euo pipefail

output=$1 init=$2 busybox=$3 tests=$4
shift 4
[ "${1:-}" = "--" ] && shift

root=$(mktemp -d "${output}.root.XXXXXX")
trap 'rm -rf "$root"' EXIT

# Copies a file to the same path under the image's root.
place() {
  mkdir -p "$root$(dirname "$1")"
  cp -L "$1" "$root$1"
}

# Places the libraries that ldd names for a program, if it has any.
# ldd's lines: "libc.so.6 => /lib/.../libc.so.6 (0x...)" or "/lib64/ld-linux-x86-64.so.2 (0x...)".
place_libraries() {
  for library in $(ldd "$1" 2>/dev/null | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
    [ -e "$root$library" ] || place "$library"
  done
}

mkdir -p "$root"/{bin,dev,etc,proc,sys,tmp}
cp "$init" "$root/init"
chmod 0755 "$root/init"
cp "$busybox" "$root/bin/busybox"
for command in $("$busybox" --list); do
  [ -e "$root/bin/$command" ] || ln -s busybox "$root/bin/$command"
done

place_libraries "$busybox"  # none for busybox-static
# The terminfo database of ncurses-base, for the programs that look TERM up.
if [ -d /lib/terminfo ]; then
  mkdir -p "$root/lib"
  cp -RL /lib/terminfo "$root/lib/"
fi
for file in "$@"; do
  place "$file"
  place_libraries "$file"
done

printf 'root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/bin/false\n' > "$root/etc/passwd"
printf 'root:x:0:\nnogroup:x:65534:\n' > "$root/etc/group"
tr ':' '\n' <<< "$tests" > "$root/etc/q47-guest-tests"

(cd "$root" && find . -mindepth 1 | LC_ALL=C sort | cpio --quiet -o -H newc -R 0:0) > "$output.tmp"
mv "$output.tmp" "$output"
