#!/usr/bin/env bash
# fetch-kernel.sh CACHE_DIR
#
# Prints the path of Debian's own kernel image for the guest: the vmlinuz of
# the package that linux-image-amd64 depends on. The first run for a package
# version downloads it with apt-get download (which checks it against the
# signed archive index), unpacks it with dpkg-deb -x and keeps only the
# vmlinuz in CACHE_DIR, named after the package file; later runs find it
# there. Nothing is installed. Needs the apt package lists (apt-get update).
set -euo pipefail

cache=$1
mkdir -p "$cache"

package=$(apt-cache depends linux-image-amd64 2>/dev/null |
          awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }')
if [ -z "$package" ]; then
  # No package lists: the newest kernel fetched before, if any.
  cached=$(ls -t "$cache"/*.vmlinuz 2>/dev/null | head -n 1 || true)
  if [ -n "$cached" ]; then
    echo "apt-cache names no package for linux-image-amd64; using $cached" >&2
    echo "$cached"
    exit 0
  fi
  echo "apt-cache names no package for linux-image-amd64: run apt-get update" >&2
  exit 1
fi

# The package file's name, e.g. linux-image-6.1.0-59-amd64_6.1.195-1_amd64.deb.
file=$(apt-get download --print-uris "$package" | awk '{ print $2; exit }')
image="$cache/${file%.deb}.vmlinuz"
if [ -s "$image" ]; then
  echo "$image"
  exit 0
fi

work=$(mktemp -d "$cache/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
# As root, apt downloads as its own user _apt, who must be able to write here.
[ "$(id -u)" -ne 0 ] || ! id _apt > /dev/null 2>&1 || chown _apt "$work"
echo "downloading $file" >&2
(cd "$work" && apt-get download -q "$package" >&2)
dpkg-deb -x "$work/$file" "$work/root"
vmlinuz=("$work"/root/boot/vmlinuz-*)
[ -s "${vmlinuz[0]}" ] || { echo "no /boot/vmlinuz-* in $file" >&2; exit 1; }
mv "${vmlinuz[0]}" "$image"
# Only the newest is kept.
find "$cache" -maxdepth 1 -name '*.vmlinuz' ! -name "${image##*/}" -delete
echo "$image"
