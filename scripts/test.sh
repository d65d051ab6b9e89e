#!/usr/bin/env bash
# Builds and runs every test on every target, or on those named:
#   scripts/test.sh              everything, as CI runs it
#   scripts/test.sh TARGET...    those targets and the checks that need only them
# Targets, each a test preset of its own that treats warnings as errors
# (test-<target>, built in build/test-<target>):
#   linux-x64    the whole suite (a release build), the fuzz corpora replayed, and the
#                stress, thread-end, churn and load/unload tests under Valgrind's memcheck;
#                with it the quick start, the release build (build/release), the docs'
#                pictures painted afresh and compared with the committed ones, the
#                request-cost script and the benchmark script at each set of row writers
#   asan-ubsan   linux-x64 with AddressSanitizer and UBSan, and quorel-paint fed 2,000
#                damaged PNG and BMP files
#   linux-x86    32-bit Linux, natively where the machine runs 32-bit programs, else under
#                qemu-i386: the 32-bit record layouts for real
#   linux-arm64  64-bit ARM Linux under qemu-aarch64: a processor that is not x86, its
#                plain and NEON row writers, the 64-bit records on another ABI
#   windows-x64  the Win32 platform layer under Wine, through the real loader
#   windows-x86  the product quorel.dll under Wine's WoW64 mode, through the real loader,
#                where a 32-bit probe program runs that way here; elsewhere its runs
#                are reported skipped with the probe's output as the reason
#   fuzz         the libFuzzer targets (clang, ASan and UBSan) replaying both corpora,
#                and the fuzzing script
#   tsan         the stress, thread-end, churn and lifecycle tests under ThreadSanitizer,
#                in the build with the plain row writers only, whose pixel tests run too
#   plain        the README's plain builds, native and windows-x86, as written (the cross
#                one's suite run under WoW64), and again with every optional package
#                hidden, when they must need only a compiler, CMake and Ninja
# the pixel tests of each of the first six once per set of row writers. With linux-x64
# and the others that have quorel-paint: the same BMP from every one of them. With each
# of linux-x64, windows-x64 and windows-x86: `cmake --install`, and the example host
# built from the installed tree with find_package and with pkg-config (on linux-x64 also
# the installed Python example host, which must paint the C host's picture); with each
# of those and linux-arm64, its packages, holding what the install rules put, the DLLs'
# version resources read by a program of their own target. With the x86 targets:
# scripts/bench.sh --smoke.
#
# Phases run side by side as the machine's cores and memory allow, each as soon as
# what it needs is built, each build and ctest given its share of the cores; on two
# cores two at a time, one of them compiling. Each phase's output goes to
# build/logs/PHASE.log; the screen shows each start and end, and the end of a
# failed phase's log. The seconds of each phase, and the wall and CPU seconds of
# the whole, are printed at the end, whether it passed or not. A phase whose input
# failed is not run; the others go on.
set -euo pipefail
cd "$(dirname "$0")/.."
every_target=(linux-x64 asan-ubsan linux-x86 linux-arm64 windows-x64 windows-x86 fuzz tsan plain)
usage="usage: scripts/test.sh [${every_target[*]}]..."
targets=()
for t in "$@"; do
  case " ${every_target[*]} " in *" $t "*) targets+=("$t") ;; *) echo "$usage" >&2; exit 2 ;; esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${every_target[@]}")
selected() { case " ${targets[*]} " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

logs=build/logs
rm -rf "$logs"
mkdir -p "$logs"
start=$SECONDS

# The cores and memory there are to share: a job of the compilers or of the
# tests takes up to a gigabyte.
cores=$(nproc)
memory=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo)
# Half as many again as there are cores, and on two twice as many: a build
# configures on one core, and a suite under an emulator waits on its start-ups,
# so that one phase at a time left a fifth of two cores' time unused.
budget=$(( cores > 2 ? cores * 3 / 2 : cores * 2 ))
budget=$(( budget < memory ? budget : memory ))
[ "$budget" -ge 1 ] || budget=1
share() { local s=$(( (cores + $1 - 1) / $1 )); echo $(( s < 2 ? 2 : s )); }  # share N: a 1/N share of the cores, at least 2

# The phases. phase NAME CORES "NEEDS" COMMAND...: COMMAND runs once every phase
# in NEEDS has passed, given CORES of the budget (as $jobs, and as the default of
# every cmake --build and ctest). A phase that exits 77 is skipped; the last line
# of its log says why. Phases start in the order they are declared.
names=()
declare -A want needs command state took pid_of reason
phase() {
  names+=("$1"); want[$1]=$2; needs[$1]=$3; state[$1]=waiting
  shift 3; command[${names[-1]}]=$(printf '%q ' "$@")
}
skip() { echo "$*"; exit 77; }

builds=$(share 3) runs=$(share 4)
test_preset() {  # test_preset TARGET: builds its preset, then a phase runs its suite
  local built=
  [ "$1" != windows-x86 ] || built=' && x86_installed build/test-windows-x86'
  phase "build-$1" "$builds" "" eval 'cmake --preset test-'"$1"' && cmake --build --preset test-'"$1$built"
  phase "test-$1" "$runs" "build-$1" ctest --preset "test-$1"
}

# Whether windows-x86 programs run here: the build's probe ran one under WoW64
# (cmake/program_runner.cmake); where it did not, its output says why.
x86_runs() {  # x86_runs BUILD: whether they do
  [ "$(head -n 1 "$1/how-programs-run.txt")" != cannot ]
}
x86_why() { tail -n +2 "$1/how-programs-run.txt"; }
# A probe that did not run for want of what setup installs is an install step
# missing, not a machine that cannot run 32-bit code: that fails, saying so.
x86_installed() {  # x86_installed BUILD
  ! grep -q 'missing: ' "$1/how-programs-run.txt" || { x86_why "$1"; return 1; }
}
# Wine's 64-bit loader, looked up by the script as each program starts: before
# setup has run, there may be none to find.
wine=$PWD/scripts/wine64.sh

# The longest chains first: linux-x64's leads to the docs' commands; the
# emulated targets' suites take the most time.
if selected linux-x64; then
  # The quick start as the README has it, building on first use, then the
  # release build the README's host guide starts from. Phases that use that
  # build come after it: two builds in one folder at once would clash.
  phase quick-start "$builds" "" ./quorel-paint fill --size 800x450 --direction diagonal --from '#ff7a00' --to '#2040ff' --out gradient.png
  phase release "$builds" quick-start eval 'cmake --preset release && cmake --build --preset release'
fi
for t in linux-x64 linux-arm64 windows-x86 windows-x64 asan-ubsan linux-x86 fuzz tsan; do
  if selected $t; then test_preset $t; fi
done

if selected plain; then
  # The README's plain builds, word for word, with every package there is.
  plain_cross() {
    cmake -S . -B build/plain-windows-x86 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86.cmake && cmake --build build/plain-windows-x86 ||
      return
    x86_installed build/plain-windows-x86 || return
    x86_runs build/plain-windows-x86 || skip "its suite skipped: $(x86_why build/plain-windows-x86)"
    ctest --test-dir build/plain-windows-x86 --output-on-failure
  }
  phase plain-windows-x86 "$builds" "" plain_cross
  # Natively the same suite runs in every test build: built here, not run again.
  phase plain-native "$builds" "" eval 'cmake -S . -B build/plain -G Ninja && cmake --build build/plain'
  phase plain-hidden "$builds" "" tests/check_plain_builds.sh build/plain-hidden
fi

if selected linux-x64; then
  docs_pictures() {  # the docs show what the library paints today
    scripts/make_docs_picture.sh build/docs-pictures
    for picture in directions dithering; do
      cmp docs/$picture.png build/docs-pictures/$picture.png ||
        { echo "FAIL: docs/$picture.png is not what scripts/make_docs_picture.sh paints now"; return 1; }
    done
  }
  phase docs-pictures 1 release docs_pictures
  phase request-cost 1 release scripts/request_cost.sh getslot
  phase install-linux-x64 2 release tests/check_example_host.sh build/release
  phase packages-linux-x64 2 install-linux-x64 tests/check_packages.sh build/release
  phase bench-levels 1 build-linux-x64 scripts/bench.sh --smoke --levels --rounds 2 linux-x64 -- --back-to-back

  # The same BMPs from quorel-paint on every target it can run.
  same_picture() {
    local tools=("$PWD/build/test-linux-x64/bin/quorel-paint") linux_x86=$PWD/build/test-linux-x86/bin/quorel-paint
    if selected linux-x86; then
      if "$linux_x86" --help >/dev/null 2>&1; then tools+=("$linux_x86"); else tools+=("qemu-i386 -L / $linux_x86"); fi
    fi
    if selected linux-arm64; then
      tools+=("qemu-aarch64 -L /usr/aarch64-linux-gnu $PWD/build/test-linux-arm64/bin/quorel-paint")
    fi
    if selected windows-x64; then
      tools+=("env WINEPREFIX=$PWD/build/test-windows-x64/wine $wine $PWD/build/test-windows-x64/bin/quorel-paint.exe")
    fi
    if selected windows-x86; then
      if x86_runs build/test-windows-x86; then
        tools+=("env WINEPREFIX=$PWD/build/test-windows-x86/wine $PWD/scripts/wow64.sh $PWD/build/test-windows-x86/bin/quorel-paint.exe")
      else echo "windows-x86 left out: $(x86_why build/test-windows-x86)"; fi
    fi
    tests/check_same_picture.sh "${tools[@]}"
  }
  others=()
  for t in linux-x86 linux-arm64 windows-x64 windows-x86; do if selected $t; then others+=("build-$t"); fi; done
  if [ ${#others[@]} -gt 0 ]; then phase same-picture 2 "build-linux-x64 ${others[*]}" same_picture; fi
fi

if selected linux-arm64; then
  phase packages-linux-arm64 2 build-linux-arm64 tests/check_packages.sh build/test-linux-arm64
fi
if selected windows-x64; then
  phase install-windows-x64 2 build-windows-x64 \
    env WINEPREFIX="$PWD/build/test-windows-x64/wine" tests/check_example_host.sh build/test-windows-x64 "$wine"
  phase packages-windows-x64 2 install-windows-x64 env WINEPREFIX="$PWD/build/test-windows-x64/wine" \
    tests/check_packages.sh build/test-windows-x64 "$PWD/build/test-windows-x64/bin/quorel-version-info.exe" "$wine"
fi
if selected windows-x86; then
  install_x86() {
    x86_runs build/test-windows-x86 || skip "windows-x86 example host skipped: $(x86_why build/test-windows-x86)"
    WINEPREFIX=$PWD/build/test-windows-x86/wine tests/check_example_host.sh build/test-windows-x86 "$PWD/scripts/wow64.sh"
  }
  # Where windows-x86 programs cannot run, its DLL's resource is read all the
  # same, by the 64-bit reader.
  packages_x86() {
    local reader=test-windows-x86 runner=$PWD/scripts/wow64.sh
    if ! x86_runs build/test-windows-x86; then
      selected windows-x64 || skip "windows-x86 packages skipped: $(x86_why build/test-windows-x86); the 64-bit reader is windows-x64's"
      echo "the 64-bit version reader runs, as windows-x86 programs cannot: $(x86_why build/test-windows-x86)"
      reader=test-windows-x64 runner=$wine
    fi
    WINEPREFIX=$PWD/build/$reader/wine tests/check_packages.sh build/test-windows-x86 \
      "$PWD/build/$reader/bin/quorel-version-info.exe" "$runner"
  }
  x86_reader=install-windows-x86
  if selected windows-x64; then x86_reader+=" build-windows-x64"; fi
  phase install-windows-x86 2 build-windows-x86 install_x86
  phase packages-windows-x86 2 "$x86_reader" packages_x86
fi
bench=() bench_needs=()
for t in windows-x86 windows-x64 linux-x64 linux-x86; do
  if selected $t; then bench+=("$t"); bench_needs+=("build-$t"); fi
done
# After the one of the levels: both build in linux-x64's test build.
if selected linux-x64; then bench_needs+=(bench-levels); fi
if [ ${#bench[@]} -gt 0 ]; then phase bench-smoke 1 "${bench_needs[*]}" scripts/bench.sh --smoke "${bench[@]}"; fi
if selected fuzz; then phase fuzz-smoke 2 build-fuzz scripts/fuzz.sh --smoke; fi
# Every command the README and docs/ show: run as written, or placed.
if selected linux-x64 && selected linux-x86 && selected windows-x64 && selected windows-x86; then
  phase docs-bench 3 bench-smoke tests/check_docs_commands.sh bench
  # After the benchmark's, as its ctest lines configure linux-x64's test build anew.
  phase docs-hosts 2 "release test-linux-x64 packages-linux-x64 docs-bench" tests/check_docs_commands.sh hosts
fi

# The run: start what can start, wait for one to end, report it.
clock() { printf '%4d s' $((SECONDS - start)); }
# The phases that compile. On two cores one of them at a time: two builds side
# by side took a tenth more CPU time each, while a suite or a check beside a
# build uses what the build leaves idle (its configure step, its links).
compiles() { case $1 in quick-start | release | build-* | plain-*) return 0 ;; *) return 1 ;; esac; }
running=0 compiling=0 free=$budget failed=() done_order=()
declare -A began given
launch() {  # launch NAME JOBS
  local name=$1 jobs=$2
  state[$name]=running; began[$name]=$SECONDS; given[$name]=$jobs; free=$((free - jobs)); running=$((running + 1))
  if compiles "$name"; then compiling=$((compiling + 1)); fi
  echo "$(clock)  start   $name"
  # Each phase in a process group of its own (set -m), so that an interrupted
  # run can end it whole.
  (
    trap - INT TERM
    set -e -o pipefail
    export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$jobs
    trap 'times >"$logs/$name.times"' EXIT  # its processes' CPU time
    eval "${command[$name]}"
  ) >"$logs/$name.log" 2>&1 </dev/null &
  pid_of[$!]=$name
}
cpu_of() {  # cpu_of TIMES-FILE: the user and system seconds of its second line
  awk 'NR == 2 { n = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); n += t[1] * 60 + t[2] } printf "%d", n }' "$1" 2>/dev/null
}
# What a failed phase lacked, where it failed for want of something that setup
# installs: the first line of its log, or of the logs of the phases it needed,
# that says so ("missing: WHAT, which COMMAND installs"), else a program that
# the shell, env or CMake did not find, with the setup command that installs it.
missing_in() {  # missing_in NAME
  local need program target own=("$logs/$1.log")
  for need in ${needs[$1]}; do own+=("$logs/$need.log"); done
  program=$(grep -h -m 1 -oE 'missing: .*installs' "${own[@]}" 2>/dev/null | head -n 1)
  if [ -n "$program" ]; then echo "$program"; return; fi
  case $1 in  # a suite whose build found no GoogleTest to build its tests with
    test-*) if grep -qs 'quorel: tests skipped: no GoogleTest' "$logs/build-${1#test-}.log"; then
              echo "missing: GoogleTest (package googletest), which scripts/setup.sh test installs"; return
            fi ;;
  esac
  program=$(sed -nE -e 's/.*: ([^ :]+): (command )?not found$/\1/p' \
                    -e "s/^env: '([^']+)': No such file or directory$/\\1/p" \
                    -e 's/.*Could not find [A-Z0-9_]+ using the following names: ([^ ]+).*/\1/p' "$logs/$1.log" |
            head -n 1)
  [ -n "$program" ] || return 0
  case ${program##*/} in
    wine*) target=" windows-x64" ;;
    qemu-i386) target=" linux-x86" ;;
    qemu-aarch64 | aarch64-linux-gnu-*) target=" linux-arm64" ;;
    i686-w64-mingw32-*) target=" windows-x86" ;;
    x86_64-w64-mingw32-*) target=" windows-x64" ;;
    valgrind) target=" linux-x64" ;;
    clang* | llvm-*) target=" fuzz" ;;
    cc | gcc | g++ | cmake | ninja | pkg-config | python3 | readelf | objdump | nm) target= ;;
    *) echo "missing: $program, which scripts/setup.sh does not install"; return ;;
  esac
  echo "missing: $program, which scripts/setup.sh test$target installs"
}
finish() {  # finish NAME STATUS
  local name=$1 status=$2 seconds=$((SECONDS - ${began[$1]})) log=$logs/$1.log summary
  free=$((free + given[$name])); running=$((running - 1)); took[$name]=$seconds
  if compiles "$name"; then compiling=$((compiling - 1)); fi
  summary=$(grep -m 1 -oE '[0-9]+% tests passed.*' "$log" || true)
  case $status in
    0) state[$name]=passed
       echo "$(clock)  passed  $name, $seconds s, $(cpu_of "$logs/$name.times") CPU-s${summary:+: $summary}  $log" ;;
    77) state[$name]=skipped reason[$name]=$(tail -n 1 "$log")
        echo "$(clock)  skipped $name: ${reason[$name]}  $log" ;;
    *) state[$name]=failed; failed+=("$name") reason[$name]=$(missing_in "$name")
       echo "$(clock)  FAILED  $name, $seconds s, status $status${summary:+: $summary}${reason[$name]:+: ${reason[$name]}}  $log"
       # The end of its log without the lines of what passed: 40 lines of the
       # first failure, 12 of each after it, so that one screen holds them.
       grep -vE '^ *Start +[0-9]+: |Test +#[0-9]+: .* Passed +[0-9.]+ sec$|^\[ +(RUN|OK) +\] |^\[-+\] |^ *$' "$log" |
         tail -n $(( ${#failed[@]} > 1 ? 12 : 40 )) | sed 's/^/        | /' ;;
  esac
  done_order+=("$name")
}
report() {
  local status=$? name cpu
  trap - EXIT INT TERM
  for p in "${!pid_of[@]}"; do kill -- -"$p" 2>/dev/null || true; done
  echo "seconds by phase:"
  for name in "${done_order[@]}"; do
    case ${state[$name]} in
      passed) printf '%s %d s\n' "$name" "${took[$name]}" ;;
      skipped) printf '%s skipped (%s)\n' "$name" "${reason[$name]}" ;;
    esac
  done | paste -sd ';' | sed 's/;/, /g' | fold -s -w 100 | sed 's/^/  /'
  for name in "${names[@]}"; do
    case ${state[$name]} in
      waiting | running | blocked) printf '  %s not run%s\n' "$name" "${reason[$name]:+: ${reason[$name]}}" ;;
    esac
  done
  for name in "${failed[@]}"; do
    printf '  %s FAILED after %d s: %s%s\n' "$name" "${took[$name]}" "${reason[$name]:+${reason[$name]}: }" "$logs/$name.log"
  done
  times >"$logs/times"  # in this shell: the phases' processes are its children
  cpu=$(cpu_of "$logs/times")
  echo "wall $((SECONDS - start)) s, CPU $cpu s, on $cores cores (a budget of $budget)"
  if [ ${#failed[@]} -gt 0 ]; then echo "FAILED: ${failed[*]}"; [ "$status" -ne 0 ] || status=1
  elif [ "$status" -ne 0 ]; then echo "stopped, status $status"
  else echo "all passed: ${targets[*]}"; fi
  exit "$status"
}
trap report EXIT
trap 'exit 130' INT TERM

echo "$(clock)  start   setup (installing what ${targets[*]} need)"
if [ ${#targets[@]} -eq ${#every_target[@]} ]; then setup=(scripts/setup.sh); else setup=(scripts/setup.sh test "${targets[@]}"); fi
"${setup[@]}" >"$logs/setup.log" 2>&1 || { echo "setup failed:"; tail -n 40 "$logs/setup.log"; exit 1; }
echo "$(clock)  passed  setup  $logs/setup.log"

set -m
while :; do
  for name in "${names[@]}"; do
    [ "${state[$name]}" = waiting ] || continue
    ready=yes
    for need in ${needs[$name]}; do
      case ${state[$need]} in
        passed | skipped) ;;
        failed | blocked)
          ready=no state[$name]=blocked reason[$name]="$need ${state[$need]}"
          echo "$(clock)  not run $name: ${reason[$name]}"
          break ;;
        *) ready=no ;;
      esac
    done
    [ "$ready" = yes ] || continue
    if [ "$cores" -le 2 ] && [ "$compiling" -gt 0 ] && compiles "$name"; then continue; fi
    # Started with what is free, down to 2; anything when nothing runs.
    jobs=$(( want[$name] < free ? want[$name] : free ))
    if [ "$running" -eq 0 ]; then jobs=${want[$name]}
    elif [ "$jobs" -lt 2 ] && [ "$jobs" -lt "${want[$name]}" ]; then continue; fi
    launch "$name" "$jobs"
  done
  [ "$running" -gt 0 ] || break
  status=0
  wait -n -p ended || status=$?
  name=${pid_of[$ended]}
  unset "pid_of[$ended]"
  finish "$name" "$status"
done
[ ${#failed[@]} -eq 0 ]
