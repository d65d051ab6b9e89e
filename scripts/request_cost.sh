#!/usr/bin/env bash
# Instructions of one request through DispatchAPI, counted by callgrind: two
# runs that differ only in the number of requests, so the set-up cancels out.
# Arguments as quorel-request-cost takes them, without the count:
#   scripts/request_cost.sh getslot
#   scripts/request_cost.sh fill 3 3 1 1      # a 1x1 diagonal fill of 3-byte pixels
#   scripts/request_cost.sh dithered 3 3 1 1  # the same, dithered
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test linux-x64  # Valgrind with the native build's packages
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build --preset release --target quorel-request-cost quorel >/dev/null
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null build/release/bin/quorel-request-cost "$@" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
small=$(count "$@" 1000)
large=$(count "$@" 3000)
echo "$* : $(( (large - small) / 2000 )) instructions a request"
