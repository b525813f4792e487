#!/bin/sh
# Measures q47-sim against the simulated board's bus, on a fast terminal and
# behind slow links: builds what is needed in build/ (or $BUILD_DIR) and runs
# q47_measure; arguments go to it, e.g.
#   bench/measure.sh --averaging 1,16 --links fast,11520,960 --strace
set -e
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$source_dir/build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ47_WERROR=ON
fi
cmake --build "$build_dir" -j8 --target q47_measure q47-sim q47_run_count
exec "$build_dir/q47_measure" "$@"
