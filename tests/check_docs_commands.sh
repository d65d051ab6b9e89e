#!/usr/bin/env bash
# Every command that README.md and docs/*.md show in an sh block, as written.
# Each is one of:
#   run      run here as written: the host guides' blocks, in a private mount
#            namespace with /opt on a fresh tmpfs (the README's from the
#            checkout, the guide's from a scratch folder, as a host's author
#            would), the ctest filters, and the benchmark's commands with
#            QUOREL_BENCH_QUICK=1 (each case once, in the test-* builds)
#   test.sh  found word for word in scripts/test.sh, which runs it
#   preset   a plain preset's build, which its test preset's build contains
# and any other fails the check, so that a command added to the docs is run or
# placed. Prints one line a command: its verdict, its file and the command.
#   tests/check_docs_commands.sh hosts   the host blocks and the ctest lines (needs
#                                        root for the namespace: exits 77 without it)
#   tests/check_docs_commands.sh bench   the benchmark's commands
#   tests/check_docs_commands.sh list    each command's verdict, running none
# Needs the release build, test-linux-x64 run, and the x86 targets' test builds.
set -euo pipefail
cd "$(dirname "$0")/.."
part=${1:?usage: tests/check_docs_commands.sh hosts|bench|list}

# FILE<TAB>BLOCK<TAB>COMMAND for each command line, comments and blank lines left out.
commands=$(awk -v OFS='\t' '
  FNR == 1 { block = 0; inside = 0 }
  /^```sh$/ { inside = 1; block++; next }
  /^```/ { inside = 0; next }
  inside && /\\$/ { sub(/\\$/, ""); sub(/^ +/, ""); held = held $0; next }  # a line continued
  inside {
    line = $0; sub(/^ +/, "", line); line = held line; held = ""
    sub(/[ \t]+#.*$/, "", line); sub(/^#.*$/, "", line)
    if (line !~ /^[ \t]*$/) print FILENAME, block, line
  }
' README.md docs/*.md)

# The blocks that install into /opt/quorel or build from it, as FILE:BLOCK.
# A host author's own my_host.c is the installed example.
host_blocks=$(awk -F'\t' '$3 ~ /\/opt\/quorel|pkg-config/ && !seen[$1 ":" $2]++ { print $1 ":" $2 }' <<<"$commands")
status=0
run() {  # run COMMAND...: as written, its output kept for a failure
  "$@" >build/docs-command.log 2>&1 || { tail -n 20 build/docs-command.log; echo "FAIL: ${*: -1}"; status=1; }
}
benches=()  # the benchmark's commands run side by side, each with a folder of its own,
if [ "$part" = bench ]; then  # once what they build is built: two builds in one folder at once would clash
  for preset in test-linux-x64 test-linux-x86 test-windows-x64 test-windows-x86; do
    cmake --build --preset $preset --target quorel-bench quorel-testable >/dev/null
  done
fi
bench() {
  local log=build/docs-bench-${#benches[@]}.log
  QUOREL_BENCH_QUICK=1 bash -c "$1" >"$log" 2>&1 &
  benches+=("$!:$log:$1")
}
while IFS=$'\t' read -r file block command; do
  verdict=
  if grep -qxF "$file:$block" <<<"$host_blocks"; then verdict="run, in turn with its block"
  else
    case $command in
      scripts/bench.sh*) verdict="run, with QUOREL_BENCH_QUICK=1" ;;
      *"ctest --preset "*) verdict=run ;;
      "scripts/test.sh"*) verdict="the test command itself" ;;
      *)
        if grep -qF -- "$command" scripts/test.sh; then verdict="test.sh"
        elif [[ $command =~ ^cmake\ --preset\ ([a-z0-9-]+)\ \&\&\ cmake\ --build\ --preset\ ([a-z0-9-]+)(\ \&\&\ (.*))?$ ]] &&
             [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] &&
             grep -q "\"name\": \"test-${BASH_REMATCH[1]}\"" CMakePresets.json; then
          case ${BASH_REMATCH[4]} in
            "") verdict="preset, in test-${BASH_REMATCH[1]}" ;;
            "scripts/fuzz.sh "[0-9]*)
              verdict="preset, in test-${BASH_REMATCH[1]}; the campaign of minutes is run by scripts/test.sh as scripts/fuzz.sh --smoke" ;;
          esac
        fi ;;
    esac
  fi
  if [ -z "$verdict" ]; then
    echo "FAIL: neither run nor placed: $file: $command"
    status=1
    continue
  fi
  case $part/$verdict in
    bench/"run, with"*) echo "$verdict: $file: $command"; bench "$command" ;;
    hosts/run) echo "$verdict: $file: $command"; run bash -c "$command" ;;
    hosts/"run, in turn"*) echo "$verdict: $file: $command" ;;  # below, block by block
    hosts/"run, with"* | bench/*) ;;
    *) echo "$verdict: $file: $command" ;;  # hosts and list
  esac
done <<<"$commands"
for entry in "${benches[@]}"; do
  IFS=: read -r pid log command <<<"$entry"
  wait "$pid" || { tail -n 20 "$log"; echo "FAIL: $command"; status=1; }
done
[ "$part" = hosts ] || exit $status

if ! unshare -m --propagation private true 2>/dev/null; then
  echo "SKIP: the host blocks install into /opt, which needs a private mount namespace here (root)"
  exit 77
fi
# The blocks in order, in one namespace: the README's installs what the guide's builds from.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
script=
for entry in $host_blocks; do
  file=${entry%:*} block=${entry##*:}
  if [ "$file" = README.md ]; then script+="cd '$PWD'"$'\n'
  else script+="cd '$scratch' && cp /opt/quorel/share/doc/quorel/examples/minimal_host.c my_host.c"$'\n'; fi
  script+=$(awk -F'\t' -v f="$file" -v b="$block" '$1 == f && $2 == b { print $3 }' <<<"$commands")$'\n'
done
unshare -m --propagation private bash -euc 'mount -t tmpfs none /opt; export PKG_CONFIG_PATH=/opt/quorel/lib/pkgconfig
  eval "$1"' host-blocks "$script" ||
  { echo "FAIL: the host blocks, run in turn:"; echo "$script"; exit 1; }
echo "ok"
exit $status
