#!/usr/bin/env bash
# The open-archive benchmark (run by hand; not part of the tests).
#
#   bench/archive_bench.sh [RUNS]
#
# Builds Release libraries and bench/archive_bench.cpp in a work directory
# (KESH_BENCH_DIR, else a new one under /tmp), makes a zip of 100,000 empty
# members in 100 directories there, and RUNS times (default 7), alternated,
# opens it in kesh's archive window (Alt+F5 until the window waits for a
# key) and lists it with `unzip -l` into a file. Prints both medians and
# their ratio (target at most 1.5).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
work=${KESH_BENCH_DIR:-$(mktemp -d /tmp/kesh-bench-XXXXXX)}
mkdir -p "$work" "$work/tmp"
runs=${1:-7}

cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESH_TESTS=OFF >/dev/null
flock /tmp/kesh-build.lock cmake --build "$work/build" -j2 --target keshmanager keshcommon keshplatform >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -I"$source_dir" "$here/archive_bench.cpp" "$work/build/libkeshmanager.a" \
    "$work/build/libkeshcommon.a" "$work/build/libkeshplatform.a" -lpthread -o "$work/archive_bench"
# The shipped definitions beside the program, where start-up finds them.
cp "$source_dir/manager/external/ARCHIVER.KCF" "$work/ARCHIVER.KCF"

if [ ! -f "$work/drive/big.zip" ]; then
    mkdir -p "$work/members" "$work/drive"
    (cd "$work/members" && for d in $(seq -w 0 99); do
        mkdir -p "dir$d" && (cd "dir$d" && seq -f "member-file-%05g.txt" 0 999 | xargs touch)
    done && zip -qr0 "$work/drive/big.zip" .)
fi

cd "$work"
TMP="$work/tmp" XDG_CONFIG_HOME="$work/config" "$work/archive_bench" "$work/drive" "$work/drive/big.zip" "$runs"
