#!/bin/sh
# SPDX-License-Identifier: MIT
# Every source file says its licence in its first lines, so a file copied
# out of the tree, or a new one, keeps or gets it.
#   licence_lines.sh SOURCE_DIR
set -eu
cd "$1"
missing=$(find src tests fuzz bench scripts cmake .ci CMakeLists.txt doc -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.cmake' -o -name '*.sh' -o -name CMakeLists.txt \
       -o -name '*.1.in' -o -path 'scripts/*' -o -path 'bench/run' -o -path 'bench/flushes' -o -path 'bench/syscalls' \
       -o -path '.ci/run' -o -name wine-run \) ! -path 'fuzz/corpus/*' 2>/dev/null |
    while read -r file; do
        head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"
    done)
if [ -n "$missing" ]; then
    echo "FAIL: no SPDX-License-Identifier line in:" >&2
    echo "$missing" >&2
    exit 1
fi
echo "every source file names its licence"
