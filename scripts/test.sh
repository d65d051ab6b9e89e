#!/usr/bin/env bash
# Builds and runs every test suite: debug, then with AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
for preset in debug asan-ubsan; do
  echo "== $preset"
  cmake --preset "$preset" -DQUOREL_WERROR=ON >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
done
