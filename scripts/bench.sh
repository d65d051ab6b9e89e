#!/usr/bin/env bash
# scripts/bench.sh [TARGET...] [-- ARGUMENTS]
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
# N, --batch-ms MS, --all). Each target's raw figures are
# kept in build/bench/TARGET.tsv.
#
#   scripts/bench.sh                                  # every target
#   scripts/bench.sh windows-x64 -- --filter 4096     # one column, the 4096² cases
#   scripts/bench.sh --smoke                          # the test command's check of this script: one
#                                                     # small case, once, in its test-* builds (build/test-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
arguments=()
presets=  # release presets; test-* ones with --smoke
while [ $# -gt 0 ]; do
  case "$1" in
    --) shift; arguments+=("$@"); break ;;
    --smoke) presets=test- arguments=(--filter "vertical 24-bit 1x1" --repetitions 1 --batch-ms 0) ;;
    linux-x64 | linux-x86 | linux-arm64 | windows-x64 | windows-x86) targets+=("$1") ;;
    *) echo "usage: scripts/bench.sh [--smoke] [linux-x64|linux-x86|linux-arm64|windows-x64|windows-x86]... [-- quorel-bench arguments]" >&2
       exit 2 ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(windows-x86 windows-x64 linux-x64 linux-x86)
scripts/setup.sh bench "${targets[@]}"

out=build/${presets}bench
mkdir -p "$out"
for target in "${targets[@]}"; do
  preset=$presets$target
  [ "$preset" = linux-x64 ] && preset=release
  build=build/$preset
  echo "== $target: building the $preset preset" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target quorel-bench >/dev/null
  rm -f "$out/$target.tsv" "$out/$target.skipped"
  # The build's probe found how its programs run here (cmake/program_runner.cmake).
  # The reason is the probe's output, with paths from the checkout on.
  { read -r how; why=$(sed "s|$PWD/||g"); } <"$build/how-programs-run.txt"
  case "$target/$how" in
    */cannot)
      echo "$why" >"$out/$target.skipped" ;;
    linux-x86/emulator)
      echo "32-bit Linux programs run here only under an emulator, whose figures mean nothing: $why" >"$out/$target.skipped" ;;
    linux-arm64/*)
      echo "its programs run under qemu-aarch64, an emulator, whose figures mean nothing" >"$out/$target.skipped" ;;
    windows-x64/*)
      env WINEPREFIX="$PWD/$build/wine" WINEDEBUG=-all /usr/lib/wine/wine64 \
        "$build/bin/quorel-bench.exe" "${arguments[@]}" | tr -d '\r' | tee "$out/$target.tsv" >&2 ;;
    windows-x86/*)
      env WINEPREFIX="$PWD/$build/wine" scripts/wow64.sh \
        "$build/bin/quorel-bench.exe" "${arguments[@]}" | tr -d '\r' | tee "$out/$target.tsv" >&2 ;;
    *)
      "$build/bin/quorel-bench" "${arguments[@]}" | tee "$out/$target.tsv" >&2 ;;
  esac
  if [ -f "$out/$target.skipped" ]; then echo "$target not run here: $(cat "$out/$target.skipped")" >&2; fi
done
echo "== $(date -u +%Y-%m-%d), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 scripts/bench_report.py "$out" "${targets[@]}"
