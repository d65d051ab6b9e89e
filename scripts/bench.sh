#!/usr/bin/env bash
# scripts/bench.sh [--levels] [TARGET...] [-- ARGUMENTS]
#
# Builds quorel-bench for each target (by default the four x86 ones, the
# product windows-x86 first), runs it where that target's programs run here as
# a host's would -- linux-x64 natively, linux-x86 natively only (figures under
# an emulator mean nothing), linux-arm64 never (its build runs under
# qemu-aarch64; on an ARM machine the linux-x64 column is the native build's),
# windows-x64 under Wine, windows-x86 under Wine's WoW64 mode -- and prints one
# table of ratios with a column per target; a target that cannot run here gets
# its column all the same, with the reason. Installs only what those targets
# need. ARGUMENTS go to every run of quorel-bench (--filter TEXT, --repetitions
# N, --batch-ms MS, --all, --back-to-back). Each target's raw figures are kept
# in build/bench/TARGET.tsv. With --levels, each target's testable library is
# timed once for each set of row writers, each a column of its own
# (TARGET.SET.tsv); a set the processor lacks is reported as not run.
#
#   scripts/bench.sh                                  # every target
#   scripts/bench.sh windows-x64 -- --filter 4096     # one column, the 4096² cases
#   scripts/bench.sh --levels linux-x64 -- --back-to-back --filter 64x64
#                                                     # each set of row writers, each case alone
#   scripts/bench.sh --smoke                          # the test command's check of this script: one
#                                                     # small case, once, in its test-* builds (build/test-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
arguments=()
presets=  # release presets; test-* ones with --smoke
levels=no
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; arguments+=("$@"); break ;;
    --smoke) presets=test- arguments=(--filter "vertical 24-bit 1x1" --repetitions 1 --batch-ms 0) ;;
    --levels) levels=yes ;;
    linux-x64 | linux-x86 | linux-arm64 | windows-x64 | windows-x86) targets+=("$1") ;;
    *) echo "usage: scripts/bench.sh [--smoke] [--levels] [linux-x64|linux-x86|linux-arm64|windows-x64|windows-x86]... [-- quorel-bench arguments]" >&2
       exit 2 ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(windows-x86 windows-x64 linux-x64 linux-x86)
scripts/setup.sh bench "${targets[@]}"

out=build/${presets}bench
mkdir -p "$out"
columns=()
skip() {  # skip WHY: the column is not run here
  echo "$1" >"$out/$column.skipped"
  echo "$column not run here: $1" >&2
}
for target in "${targets[@]}"; do
  preset=$presets$target
  [ "$preset" = linux-x64 ] && preset=release
  build=build/$preset
  echo "== $target: building the $preset preset" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target quorel-bench quorel-testable >/dev/null
  rm -f "$out/$target".*tsv "$out/$target".*skipped
  # The build's probe found how its programs run here (cmake/program_runner.cmake).
  # The reason is the probe's output, with paths from the checkout on.
  { read -r how; why=$(sed "s|$PWD/||g"); } <"$build/how-programs-run.txt"
  sets=("")  # the library itself; with --levels, the testable one at each set
  if [ $levels = yes ]; then
    case $target in
      linux-arm64) sets=(plain neon) ;;
      *) sets=(plain sse2 avx2 avx512) ;;
    esac
  fi
  for set in "${sets[@]}"; do
    column=$target${set:+.$set}
    columns+=("$column")
    run=("${arguments[@]}")
    if [ -n "$set" ]; then
      case $target in
        windows-*) run+=(--library quorel-testable.dll) ;;  # found beside the program
        *) run+=(--library "$PWD/$build/bin/libquorel-testable.so") ;;
      esac
    fi
    level=()
    [ -z "$set" ] || level=(QUOREL_TEST_SIMD="$set")
    case "$target/$how" in
      */cannot) skip "$why"; continue ;;
      linux-x86/emulator)
        skip "32-bit Linux programs run here only under an emulator, whose figures mean nothing: $why"; continue ;;
      linux-arm64/*) skip "its programs run under qemu-aarch64, an emulator, whose figures mean nothing"; continue ;;
      windows-x64/*) runner=(env WINEPREFIX="$PWD/$build/wine" WINEDEBUG=-all /usr/lib/wine/wine64 "$build/bin/quorel-bench.exe") ;;
      windows-x86/*) runner=(env WINEPREFIX="$PWD/$build/wine" scripts/wow64.sh "$build/bin/quorel-bench.exe") ;;
      *) runner=("$build/bin/quorel-bench") ;;
    esac
    status=0
    env "${level[@]}" "${runner[@]}" "${run[@]}" >"$out/$column.tsv" 2>"$out/$column.err" || status=$?
    tr -d '\r' <"$out/$column.tsv" >"$out/$column.tmp" && mv "$out/$column.tmp" "$out/$column.tsv"
    cat "$out/$column.tsv" "$out/$column.err" >&2
    case $status in
      0) ;;
      3) skip "$(tr -d '\r' <"$out/$column.err")"; rm "$out/$column.tsv" ;;  # a set this processor lacks
      *) echo "quorel-bench failed on $column (status $status)" >&2; exit 1 ;;
    esac
    rm -f "$out/$column.err"
  done
done
echo "== $(date -u +%Y-%m-%d), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 scripts/bench_report.py "$out" "${columns[@]}"
