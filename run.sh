#!/usr/bin/env bash
# Builds kesh (installing what is missing) and starts it with the given arguments.
set -euo pipefail
KESH_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$KESH_ROOT/scripts/setup.sh"
kesh_setup
kesh_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
exec "$KESH_ROOT/build/kesh" "$@"
