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

. "$(dirname "$0")/bench_lib.sh"
runs=${1:-5}

build_bench listing_bench

make_member_zip "$work/big.zip"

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
