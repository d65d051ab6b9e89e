#!/bin/sh
# The layers of src/, as includes show them. Prints each include that breaks
# them, else the folders' edges. Argument: the source tree's src/ folder.
#
# No two folders of src/ include each other: the functions may use the host
# link, the host link and the functions the platform layer, the testable
# library's own code any of them, and never the other way round.
#
# Within the functions, each layer includes only those below it: the
# routines, plan, directions and scratch memory (functions/) the row writers
# (functions/rows/), never the other way; and the kernels
# (functions/rows/kernels/), which each set's file builds for that set's
# instructions, are included only by those files (functions/rows/*.cpp) and
# by each other.
set -u
cd "$1" || exit 2
status=0
edges=$(grep -rHo '#include "[a-z_]*/' --include='*.c' --include='*.cpp' --include='*.h' . |
  sed 's|^\./\([a-z_]*\)/.*#include "\([a-z_]*\)/$|\1 \2|' | awk '$1 != $2' | sort -u)
echo "$edges" | while read -r from to; do
  [ -n "$from" ] || continue
  if echo "$edges" | grep -qx "$to $from"; then echo "FAIL: src/$from and src/$to include each other"; exit 1; fi
done || status=1
upward=$(grep -rn '#include "functions/[a-z_]*\.h"' functions/rows)
if [ -n "$upward" ]; then
  echo "FAIL: the row writers include the layer above them:"
  echo "$upward"
  status=1
fi
kernels=$(grep -rln '#include "functions/rows/kernels/' --include='*.c' --include='*.cpp' --include='*.h' . |
  grep -v -E '^\./functions/rows/[a-z0-9_]+\.cpp$|^\./functions/rows/kernels/[a-z0-9_]+\.h$')
if [ -n "$kernels" ]; then
  echo "FAIL: only the sets' files include the kernels, but so do:"
  echo "$kernels"
  status=1
fi
[ $status -eq 0 ] && echo "$edges" | sed 's/ / -> /'
exit $status
