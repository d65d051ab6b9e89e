#!/bin/sh
# No two folders of src/ include each other: the functions may use the host
# link, the host link and the functions the platform layer, the testable
# library's own code any of them, and never the other way round. Prints each
# pair that breaks this. Argument: the source tree's src/ folder.
set -u
cd "$1" || exit 2
edges=$(grep -rHo '#include "[a-z_]*/' --include='*.c' --include='*.cpp' --include='*.h' . |
  sed 's|^\./\([a-z_]*\)/.*#include "\([a-z_]*\)/$|\1 \2|' | awk '$1 != $2' | sort -u)
status=0
echo "$edges" | while read -r from to; do
  [ -n "$from" ] || continue
  if echo "$edges" | grep -qx "$to $from"; then echo "FAIL: src/$from and src/$to include each other"; exit 1; fi
done || status=1
[ $status -eq 0 ] && echo "$edges" | sed 's/ / -> /'
exit $status
