#!/usr/bin/env bash
# Builds the release preset and runs every benchmark three times, then prints
# the table of ratios from the fastest of each. Extra arguments go to the
# benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
out=build/release/bench.json
build/release/bin/quorel-bench --benchmark_repetitions=3 --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 scripts/bench_report.py "$out"
