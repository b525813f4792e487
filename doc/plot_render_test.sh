#!/usr/bin/env bash
# Every subcommand's SVG picture drawn by ImageMagick (its own SVG reader,
# which takes presentation attributes but no style sheet or class), on
# q47-sim's stepped clock: each must draw with no complaint. Skipped (status 77) without ImageMagick 6
# (Debian: imagemagick, libmagickcore-6.q16-6-extra for SVG, gsfonts for
# its text).
# Usage: plot_render_test.sh Q47-SIM
set -uo pipefail
program=$1
convert=$(command -v convert-im6.q16) || { echo "skipped: no convert-im6.q16 (imagemagick)"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
export Q47_SIM_CLOCK=stepped
status=0
plot() {  # NAME ARGS...: `q47-sim ARGS -p NAME.svg`, then drawn into NAME.png
  local name=$1
  shift
  "$program" "$@" -q -p "$name.svg" >/dev/null 2>"$name.err"
  if [ ! -s "$name.svg" ]; then
    echo "FAIL: $name: no picture; $(cat "$name.err")"
    status=1
    return
  fi
  if ! "$convert" "$name.svg" "$name.png" 2>"$name.draw" || [ -s "$name.draw" ]; then
    echo "FAIL: $name: ImageMagick says: $(head -n 3 "$name.draw")"
    status=1
    return
  fi
  echo "$name: drawn, $(wc -c <"$name.png") bytes of PNG"
}
plot capture capture -n 2000 -c 3 -e 14
plot noise noise --averagings 1,4 -n 512 -c 3 -e 12
plot allan allan -r 1000 -n 600 -c 3 -e 13
plot scan scan -i 0/0-3 -n 32
plot linearity linearity -i 3/14 -n 200000
plot sine sine --generator 3/11=sine:4.5V:13Hz -i 3/11 -n 20000
exit "$status"
