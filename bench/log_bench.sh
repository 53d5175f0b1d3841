#!/usr/bin/env bash
# The logging benchmark (run by hand; not part of the tests).
#
#   bench/log_bench.sh [RUNS]           the reference tree against find
#   bench/log_bench.sh --scale          1,000,000 files and a 300-level chain
#
# Builds a Release keshmanager (with keshcommon and keshplatform) and bench/log_bench.cpp in a work directory
# (KESH_BENCH_DIR, else a new one under /tmp; the trees are made there too
# and kept for the next run when KESH_BENCH_DIR is given), then measures.
# The reference tree comes from gen_tree.py (GEN_TREE, else
# the shared folder beside the project: ../shared/bench/gen_tree.py).
set -euo pipefail

. "$(dirname "$0")/bench_lib.sh"
gen_tree=${GEN_TREE:-$(dirname "$source_dir")/shared/bench/gen_tree.py}

build_bench log_bench

field() { tr ' ' '\n' | sed -n "s/^$1=//p" | head -1; }

if [ "${1:-}" = "--scale" ]; then
    [ -d "$work/wide" ] || { echo "making 100,000 directories with 1,000,000 files..."; python3 "$here/gen_scale.py" wide "$work/wide"; }
    [ -d "$work/chain" ] || python3 "$here/gen_scale.py" chain "$work/chain"
    find "$work/wide" >/dev/null  # warm the cache
    for tree in wide chain; do
        echo "== $tree"
        "$work/log_bench" "$work/$tree" 2
    done
    echo "work directory: $work"
    exit 0
fi

runs=${1:-7}
[ -d "$work/tree" ] || python3 "$gen_tree" "$work/tree"
tree="$work/tree"

# Warm the cache, then alternate the two so that both see the same machine.
find "$tree" -printf '%s %T@ %m\n' >/dev/null
"$work/log_bench" "$tree" 1 >/dev/null
kesh_times=()
find_times=()
heap=""
rss=""
for ((i = 0; i < runs; i++)); do
    out=$("$work/log_bench" "$tree" 1)
    kesh_times+=("$(echo "$out" | head -1 | field seconds)")
    heap=$(echo "$out" | head -1 | field heap_bytes_per_file)
    rss=$(echo "$out" | tail -1 | field peak_rss_bytes_per_file)
    start=$EPOCHREALTIME
    find "$tree" -printf '%s %T@ %m\n' >/dev/null
    end=$EPOCHREALTIME
    find_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
done
kesh=$(printf '%s\n' "${kesh_times[@]}" | median)
found=$(printf '%s\n' "${find_times[@]}" | median)
echo "runs:                 $runs (median)"
echo "kesh full-disk log:   ${kesh} s"
echo "find -printf:         ${found} s"
echo "ratio kesh/find:      $(awk -v a="$kesh" -v b="$found" 'BEGIN { printf "%.2f", a / b }')   (target < 1.0)"
echo "heap bytes per file:  $heap   (target <= 100)"
echo "peak RSS bytes/file:  $rss"
echo "work directory: $work"
