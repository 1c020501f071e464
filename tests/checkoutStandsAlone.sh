#!/usr/bin/env bash
# Fails when a script or build file of the checkout names a folder beside it (its parent, or a
# shared/ folder next to it): a fresh clone has nothing there. Each such line is printed.
set -euo pipefail
cd "$1"
found=$(find . \( -path ./.git -o -path './build*' -o -path ./fonts -o -name node_modules \) -prune \
            -o -type f \( -path './scripts/*' -o -path './.ci/*' -o -path './tests/host/*' \
            -o -name '*.sh' -o -name '*.cmake' -o -name CMakeLists.txt -o -name '*.py' \) -print0 \
        | xargs -0 grep -nE '\.\./shared|\$\{?top\}?/\.\.([/"]|$)|(PROJECT|CMAKE)_SOURCE_DIR\}/\.\.' || true)
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    echo "these name a folder outside the checkout; what the project needs lives in it" >&2
    exit 1
fi
