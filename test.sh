#!/usr/bin/env bash
# Builds kesh and runs every test: the plain build (unit, scenario and
# real-terminal tests), the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the threaded tests under ThreadSanitizer.
set -euo pipefail
KESH_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$KESH_ROOT/scripts/setup.sh"
kesh_setup

echo "== build"
kesh_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESH_WERROR=ON
echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
kesh_build build-asan -DCMAKE_BUILD_TYPE=Debug -DKESH_WERROR=ON -DKESH_SANITIZE=address
echo "== build with ThreadSanitizer (the test programs that hold threaded tests)"
# Threaded tests live in suites whose names end in "Threads".
threaded=$(cd "$KESH_ROOT" && grep -l -E 'TEST(_F|_P)?\([A-Za-z]*Threads,' tests/unit/*_test.cpp tests/scenario/*_test.cpp |
    xargs -n1 basename | sed 's/\.cpp$//')
kesh_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DKESH_WERROR=ON -DKESH_SANITIZE=thread -- $threaded

status=0
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer (the slow *AtScale cases run in the plain build only)"
(cd "$KESH_ROOT/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest -j2 --output-on-failure -E '^terminal\.|AtScale$') || status=1
echo "== threaded tests under ThreadSanitizer"
(cd "$KESH_ROOT/build-tsan" && TSAN_OPTIONS=halt_on_error=1 ctest -j2 --output-on-failure -R 'Threads\.') || status=1
echo "== all tests"
kesh_setup_terminals
(cd "$KESH_ROOT/build" && ctest -j2 --output-on-failure) || status=1
exit $status
