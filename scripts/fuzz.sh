#!/usr/bin/env bash
# Runs every fuzz target for MINUTES minutes (default 10), all at once and
# niced, starting from its seed corpus in fuzz/corpus/<target>. Installs what
# it needs (scripts/setup.sh test fuzz) and builds the fuzz preset first. New inputs go to build/fuzz/corpus/<target>,
# each run's log to build/fuzz/<target>.log, any failing input to
# build/fuzz/findings/. Prints each target's executions, rate and coverage;
# fails when any target found something.
#   scripts/fuzz.sh [MINUTES]
#   scripts/fuzz.sh --merge   rebuild fuzz/corpus/<target> as its hand-made seeds (seed-*) and
#                             the fewest, smallest inputs of it and of the last runs that reach
#                             every edge the seeds do not, the quick ones first (edges only, not
#                             their hit counts: every build replays the corpora, so they stay
#                             small and quick)
#   scripts/fuzz.sh --smoke   the test command's check of this script: 5 s of each
#                             target, in its test-fuzz build (build/test-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=fuzz
seconds=
if [ "${1:-}" = "--smoke" ]; then
  preset=test-fuzz seconds=5
  shift
fi
out=build/$preset
bin=$out/bin
scripts/setup.sh test fuzz
# Built each time, not taken as an earlier run left it.
[ -f "$out/build.ninja" ] || cmake --preset $preset >/dev/null
cmake --build --preset $preset
targets=()
for program in "$bin"/quorel-fuzz-*; do targets+=("${program##*/quorel-fuzz-}"); done

if [ "${1:-}" = "--merge" ]; then
  for t in "${targets[@]}"; do
    kept=$(mktemp -d) quick=$(mktemp -d)
    cp fuzz/corpus/"$t"/seed-* "$kept"/
    mkdir -p "$out/corpus/$t"
    # Inputs that run in under a millisecond are merged first, so that a slow
    # one is kept only for an edge that no quick one reaches.
    find "fuzz/corpus/$t" "$out/corpus/$t" -type f | xargs "$bin/quorel-fuzz-$t" 2>&1 |
      sed -n 's/^Executed \(.*\) in 0 ms$/\1/p' | awk -F/ '!seen[$NF]++' | xargs -r cp -t "$quick"
    merge() { "$bin/quorel-fuzz-$t" -merge=1 -use_counters=0 "$kept" "$@" 2>&1 | grep -E "MERGE-OUTER: [0-9]+ new files" || true; }
    merge "$quick"
    merge "fuzz/corpus/$t" "$out/corpus/$t"
    find "fuzz/corpus/$t" -type f ! -name 'seed-*' -delete
    find "$kept" -type f ! -name 'seed-*' -exec mv -t "fuzz/corpus/$t" {} +
    rm -r "$kept" "$quick"
    echo "$t: $(ls "fuzz/corpus/$t" | wc -l) inputs, $(du -sh "fuzz/corpus/$t" | cut -f1)"
  done
  exit 0
fi

[ -n "$seconds" ] || seconds=$(( ${1:-10} * 60 ))
mkdir -p "$out/findings"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t"
  nice -n 10 "$bin/quorel-fuzz-$t" -max_total_time="$seconds" -print_final_stats=1 -print_coverage=1 \
    -artifact_prefix="$out/findings/$t-" "$out/corpus/$t" "fuzz/corpus/$t" \
    >"$out/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    status=1
    echo "$t: FOUND SOMETHING, see $out/$t.log and $out/findings/"
    grep -E "^finding:|ERROR:" "$out/$t.log" | head -5 || true
  fi
  runs=$(grep -oP 'number_of_executed_units: \K[0-9]+' "$out/$t.log" || echo "?")
  rate=$(grep -oP 'average_exec_per_sec: +\K[0-9]+' "$out/$t.log" || echo "?")
  cov=$(grep -oP '^#[0-9]+\s+\w+\s+cov: \K[0-9]+' "$out/$t.log" | tail -n 1 || echo "?")
  edges=$(grep -oP 'Loaded 1 modules +\(\K[0-9]+' "$out/$t.log" | head -n 1 || echo "?")
  echo "$t: $runs executions, $rate exec/s, coverage $cov of $edges edges"
done
exit $status
