#!/bin/sh
# Builds the fuzz targets with clang and runs each one for a bounded time on
# a copy of its seed corpus. Exits non-zero on any finding.
#
#   fuzz/run.sh [seconds]       seconds per target, 60 by default
#
# The build goes to the fuzz preset's directory, or to $Q47_FUZZ_BUILD.
set -eu

seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$here")

cd "$source"
if [ -n "${Q47_FUZZ_BUILD:-}" ]; then
  build=$Q47_FUZZ_BUILD
  cmake --preset fuzz -B "$build"
  build_args="$build"
else
  build=$source/build-fuzz
  cmake --preset fuzz
  build_args="--preset fuzz"
fi
targets="config_fuzz capture_file_fuzz"
if [ -f "$source/console/keys.cpp" ]; then targets="$targets keys_fuzz"; fi
# shellcheck disable=SC2086
cmake --build $build_args --target $targets

# Absolute, as the config target works in a directory of its own.
work=$(cd "$(mktemp -d "${TMPDIR:-/tmp}/q47-fuzz-XXXXXX")" && pwd)
trap 'rm -rf "$work"' EXIT

status=0
for target in $targets; do
  corpus=$work/${target%_fuzz}
  mkdir -p "$corpus" "$work/artifacts"
  cp "$here/corpus/${target%_fuzz}/"* "$corpus/"
  echo "== $target: $seconds s"
  if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" "$corpus" \
      >"$work/$target.log" 2>&1; then
    status=1
    echo "== $target: FINDING"
    tail -n 60 "$work/$target.log"
    mkdir -p "$source/build-fuzz-findings"
    cp "$work/artifacts/"* "$source/build-fuzz-findings/" 2>/dev/null || true
    echo "== inputs kept in $source/build-fuzz-findings"
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' \
    "$work/$target.log" || true
done
exit $status
