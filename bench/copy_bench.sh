#!/usr/bin/env bash
# The copy and move benchmark (run by hand; not part of the tests).
#
#   bench/copy_bench.sh [RUNS]
#
# Builds a Release keshmanager and bench/copy_bench.cpp in a work directory
# (KESH_BENCH_DIR, else a new one under /tmp, on the file system of /tmp),
# makes one 1 GiB file and 10,000 small files (1 to 8 KiB) there, and times,
# alternately, RUNS times (default 3), kesh's engine and
# `cp --preserve=timestamps` copying them into an empty directory of the
# same file system (the targets removed and flushed between runs, each of
# the two first every other time). Prints
# the medians and their ratios (targets: at most 1.0 for the big file, 1.3
# for the small ones). Then a move within the file system of the 1 GiB file
# and of one small file: a rename, whose time does not grow with the size.
set -euo pipefail

bench_prefix=kesh-copy-bench
. "$(dirname "$0")/bench_lib.sh"

build_bench copy_bench

field() { tr ' ' '\n' | sed -n "s/^$1=//p" | head -1; }
seconds_of() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    local end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

mkdir -p "$work/big" "$work/small"
[ -f "$work/big/BIG.DAT" ] || head -c $((1 << 30)) /dev/urandom > "$work/big/BIG.DAT"
if [ ! -f "$work/small/F09999.DAT" ]; then
    python3 - "$work/small" <<'PY'
import os, random, sys
random.seed(7)
for i in range(10000):
    with open(os.path.join(sys.argv[1], "F%05d.DAT" % i), "wb") as f:
        f.write(os.urandom(random.randint(1024, 8192)))
PY
fi

runs=${1:-3}
compare() {  # NAME SOURCE_DIR
    local label=$1 from=$2 kesh_times=() cp_times=()
    # Each run goes first every other time: the second of a pair finds the
    # disk quieter, which would favour one of them.
    for ((i = 0; i < runs; i++)); do
        if ((i % 2 == 0)); then
            rm -rf "$work/out"; mkdir "$work/out"; sync
            kesh_times+=("$("$work/copy_bench" copy "$from" "$work/out" | field seconds)")
        fi
        rm -rf "$work/out"; mkdir "$work/out"; sync
        cp_times+=("$(seconds_of bash -c "cp --preserve=timestamps '$from'/* '$work/out/'")")
        if ((i % 2 == 1)); then
            rm -rf "$work/out"; mkdir "$work/out"; sync
            kesh_times+=("$("$work/copy_bench" copy "$from" "$work/out" | field seconds)")
        fi
    done
    rm -rf "$work/out"
    local k c
    k=$(printf '%s\n' "${kesh_times[@]}" | median)
    c=$(printf '%s\n' "${cp_times[@]}" | median)
    printf '%-16s kesh %8.4f s   cp %8.4f s   ratio %.2f\n' "$label" "$k" "$c" "$(awk -v k="$k" -v c="$c" 'BEGIN { print k / c }')"
}

compare "1 GiB file" "$work/big"
compare "10,000 files" "$work/small"

# A move within the file system is a rename: the 1 GiB file and one small file.
mkdir -p "$work/one" "$work/moved"
cp --preserve=timestamps "$work/small/F00000.DAT" "$work/one/"
for what in big one; do
    t=$("$work/copy_bench" move "$work/$what" "$work/moved" | field seconds)
    mv "$work/moved"/* "$work/$what/"
    printf 'move %-11s kesh %8.4f s\n' "$what" "$t"
done
echo "work directory: $work"
