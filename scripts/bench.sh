#!/usr/bin/env bash
# scripts/bench.sh [--levels] [--rounds N] [TARGET...] [-- ARGUMENTS]
#
# Builds quorel-bench for each target (by default the four x86 ones, the
# product windows-x86 first), runs it where that target's programs run here as
# a host's would -- linux-x64 natively, linux-x86 natively only (figures under
# an emulator mean nothing), linux-arm64 never (its build runs under
# qemu-aarch64; on an ARM machine the linux-x64 column is the native build's),
# windows-x64 under Wine, windows-x86 under Wine's WoW64 mode -- and prints one
# table of ratios with a column per target; a target that cannot run here gets
# its column all the same, with the reason. Installs only what those targets
# need. ARGUMENTS go to every run of quorel-bench (--filter TEXT, --offset
# BYTES, --repetitions N, --batch-ms MS, --all, --back-to-back). With --levels,
# each target's testable library is timed once for each set of row writers,
# each a column of its own (TARGET.SET); a set the processor lacks is reported
# as not run. With --rounds N (1), each column's run is made N times, the
# columns in turns round by round, so that the machine's load weighs on all
# alike, and each cell of the report is the median of its rounds'. Each
# round's raw figures are kept in build/bench/COLUMN.rROUND.tsv.
#
#   scripts/bench.sh                                  # every target
#   scripts/bench.sh windows-x64 -- --filter 4096     # one column, the 4096-high cases
#   scripts/bench.sh --levels linux-x64 -- --back-to-back --filter 64x64
#                                                     # each set of row writers, each case alone
#   scripts/bench.sh --levels --rounds 3 linux-x64 -- --filter 4096x4096 --offset 0 --offset 16
#                                                     # a malloc'd bitmap beside an aligned one
#   scripts/bench.sh --smoke                          # the test command's check of this script: a few
#                                                     # small cases, once, in its test-* builds (build/test-bench)
# With QUOREL_BENCH_QUICK=1 set, any of these runs each case once, in one round,
# in the test-* builds, its columns side by side, its figures in a folder of its
# own under build/test-bench: how the test command runs the commands the docs show.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
arguments=()
presets=  # release presets; test-* ones with --smoke
levels=no
rounds=1
usage="usage: scripts/bench.sh [--smoke] [--levels] [--rounds N] [linux-x64|linux-x86|linux-arm64|windows-x64|windows-x86]... [-- quorel-bench arguments]"
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; arguments+=("$@"); break ;;
    # A 1x1 bitmap, a 64² one and one 63 wide, each aligned and 4 bytes off,
    # so that every table of the report has rows.
    --smoke) presets=test- arguments=(--filter "vertical 24-bit 1x1" --filter "vertical 24-bit 64x64"
                                      --filter "vertical 24-bit 63x64" --offset 0 --offset 4
                                      --repetitions 1 --batch-ms 0) ;;
    --levels) levels=yes ;;
    --rounds)
      [[ ${2-} =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
      rounds=$2; shift ;;
    linux-x64 | linux-x86 | linux-arm64 | windows-x64 | windows-x86) targets+=("$1") ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(windows-x86 windows-x64 linux-x64 linux-x86)
if [ -n "${QUOREL_BENCH_QUICK:-}" ]; then presets=test- rounds=1 arguments+=(--repetitions 1 --batch-ms 0); fi
scripts/setup.sh bench "${targets[@]}"

out=build/${presets}bench${QUOREL_BENCH_QUICK:+/quick-$$}  # quick runs side by side
mkdir -p "$out"
build_of() {  # build_of TARGET: its build folder
  local preset=$presets$1
  [ "$preset" = linux-x64 ] && preset=release
  echo "build/$preset"
}
skip() {  # skip COLUMN WHY: the column is not run here
  echo "$2" >"$out/$1.skipped"
  echo "$1 not run here: $2" >&2
}

# Build every target first, so that the rounds run back to back.
columns=()   # every column of the report
runnable=()  # TARGET/SET of those to run, SET empty for the library itself
for target in "${targets[@]}"; do
  build=$(build_of "$target")
  preset=${build#build/}
  echo "== $target: building the $preset preset" >&2
  [ -f "$build/build.ninja" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target quorel-bench quorel-testable >/dev/null
  rm -f "$out/$target".*tsv "$out/$target".*skipped
  # The build's probe found how its programs run here (cmake/program_runner.cmake).
  # The reason is the probe's output, with paths from the checkout on.
  { read -r how; why=$(sed "s|$PWD/||g"); } <"$build/how-programs-run.txt"
  sets=("")  # the library itself; with --levels, the testable one at each set
  # The sets of row writers the build has, least first (src/CMakeLists.txt).
  if [ $levels = yes ]; then read -r -a sets <"$build/row-sets.txt"; fi
  for set in "${sets[@]}"; do
    column=$target${set:+.$set}
    columns+=("$column")
    case "$target/$how" in
      */cannot) skip "$column" "$why" ;;
      linux-x86/emulator)
        skip "$column" "32-bit Linux programs run here only under an emulator, whose figures mean nothing: $why" ;;
      linux-arm64/*) skip "$column" "its programs run under qemu-aarch64, an emulator, whose figures mean nothing" ;;
      *) runnable+=("$target/$set") ;;
    esac
  done
done

run_column() {  # run_column TARGET SET ROUND
  local target=$1 set=$2 round=$3
  local column=$target${set:+.$set} build status=0
  local run=("${arguments[@]}") level=() runner=()
  build=$(build_of "$target")
  if [ -n "$set" ]; then
    level=(QUOREL_TEST_SIMD="$set")
    case $target in
      windows-*) run+=(--library quorel-testable.dll) ;;  # found beside the program
      *) run+=(--library "$PWD/$build/bin/libquorel-testable.so") ;;
    esac
  fi
  case $target in
    windows-x64) runner=(env WINEPREFIX="$PWD/$build/wine" WINEDEBUG=-all scripts/wine64.sh "$build/bin/quorel-bench.exe") ;;
    windows-x86) runner=(env WINEPREFIX="$PWD/$build/wine" scripts/wow64.sh "$build/bin/quorel-bench.exe") ;;
    *) runner=("$build/bin/quorel-bench") ;;
  esac
  local tsv=$out/$column.r$round.tsv err=$out/$column.err
  env "${level[@]}" "${runner[@]}" "${run[@]}" >"$tsv" 2>"$err" || status=$?
  tr -d '\r' <"$tsv" >"$tsv.tmp" && mv "$tsv.tmp" "$tsv"
  cat "$tsv" "$err" >&2
  case $status in
    0) ;;
    3) skip "$column" "$(tr -d '\r' <"$err")"; rm -f "$out/$column".r*.tsv ;;  # a set this processor lacks
    *) echo "quorel-bench failed on $column (status $status)" >&2; exit 1 ;;
  esac
  rm -f "$err"
}

# A quick run's figures mean nothing, so its columns run side by side.
quick=()
for ((round = 1; round <= rounds; round++)); do
  [ "$rounds" -eq 1 ] || echo "== round $round of $rounds" >&2
  for entry in "${runnable[@]}"; do
    target=${entry%%/*} set=${entry#*/}
    [ ! -e "$out/$target${set:+.$set}.skipped" ] || continue
    if [ -n "${QUOREL_BENCH_QUICK:-}" ]; then run_column "$target" "$set" "$round" & quick+=($!)
    else run_column "$target" "$set" "$round"; fi
  done
done
for pid in "${quick[@]}"; do wait "$pid" || exit 1; done
echo "== $(date -u +%Y-%m-%d), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 scripts/bench_report.py "$out" "${columns[@]}"
