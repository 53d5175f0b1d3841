#!/usr/bin/env bash
# The listing benchmark (run by hand; not part of the tests).
#
#   bench/listing_bench.sh [RUNS]
#
# Builds Release libraries and bench/listing_bench.cpp in a work directory
# (KESH_BENCH_DIR, else a new one under /tmp), makes a zip of 100,000 empty
# members in 100 directories there, and RUNS times (default 5) times
# `unzip -l` writing its listing to a file, then reads that listing with
# kesh's parser. Prints both medians and the parser's share of the
# archiver's own listing time: opening an archive costs the list command
# plus this share (plus drawing one window), against a target of 1.5 for
# the whole.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
work=${KESH_BENCH_DIR:-$(mktemp -d /tmp/kesh-bench-XXXXXX)}
mkdir -p "$work"
runs=${1:-5}

cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESH_TESTS=OFF >/dev/null
flock /tmp/kesh-build.lock cmake --build "$work/build" -j2 --target keshmanager keshcommon keshplatform >/dev/null
g++ -std=c++20 -O2 -Wall -Wextra -I"$source_dir" "$here/listing_bench.cpp" "$work/build/libkeshmanager.a" \
    "$work/build/libkeshcommon.a" "$work/build/libkeshplatform.a" -lpthread -o "$work/listing_bench"

if [ ! -f "$work/big.zip" ]; then
    mkdir -p "$work/members"
    (cd "$work/members" && for d in $(seq -w 0 99); do
        mkdir -p "dir$d" && (cd "dir$d" && seq -f "member-file-%05g.txt" 0 999 | xargs touch)
    done && zip -qr0 ../big.zip .)
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
unzip_times=()
for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    unzip -l "$work/big.zip" > "$work/listing.txt"
    unzip_times+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", (b - a) * 1000 }')")
done
unzip_ms=$(printf '%s\n' "${unzip_times[@]}" | median)
read -r _ read_ms _ members < <("$work/listing_bench" "$work/listing.txt" "$runs")
echo "unzip -l:      $unzip_ms ms"
echo "ReadListing:   $read_ms ms ($members members)"
awk -v a="$read_ms" -v b="$unzip_ms" 'BEGIN { printf "parser share:  %.2f of the archiver'"'"'s listing time\n", a / b }'
