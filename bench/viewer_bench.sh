#!/usr/bin/env bash
# The viewer benchmark (run by hand; not part of the tests).
#
#   bench/viewer_bench.sh [RUNS]
#
# Builds Release libraries and bench/viewer_bench.cpp in a work directory
# (KESH_BENCH_DIR, else a new one under /tmp), makes two text files there,
# 2 GiB and 256 MiB, each with one line holding the search text about
# 1 MiB before its end, warms the cache and then, RUNS times (default 5),
# alternates one viewing of the 2 GiB file (open, End, Home, the search from
# the top) with `grep -c` of the text over the same file. Prints the
# medians, the ratio of the viewer's open + End + search to grep's time
# (target at most 1.0), and the viewer's peak memory for both files (target:
# the same for both). The files are removed at the end unless
# KESH_BENCH_DIR is given.
set -euo pipefail

. "$(dirname "$0")/bench_lib.sh"
runs=${1:-5}
text=NEEDLE-IN-THE-FILE

build_bench viewer_bench

# A text of short lines with the search text about 1 MiB before the end.
make_file() {
    local file=$1 size=$2 line
    line='the quick brown fox jumps over the lazy dog, line after line'
    [ -f "$file" ] && [ "$(stat -c %s "$file")" -ge "$size" ] && return 0
    {
        head -c $((size - (1 << 20))) < <(yes "$line")
        echo "here is the $text, near the end"
        head -c $(((1 << 20) - 64)) < <(yes "$line")
    } > "$file"
}
make_file "$work/big.txt" $((2 << 30))
make_file "$work/small.txt" $((256 << 20))

field() { tr ' ' '\n' | awk -v k="$1" 'prev == k { print; exit } { prev = $0 }'; }

cat "$work/big.txt" "$work/small.txt" > /dev/null  # warm the cache
small=$("$work/viewer_bench" "$work" small.txt "$text")
viewer_totals=() ends=() searches=() grep_times=() peak=""
for ((i = 0; i < runs; i++)); do
    out=$("$work/viewer_bench" "$work" big.txt "$text")
    open=$(echo "$out" | field open_ms)
    end=$(echo "$out" | field end_ms)
    search=$(echo "$out" | field search_ms)
    peak=$(echo "$out" | field peak_kib)
    ends+=("$end")
    searches+=("$search")
    viewer_totals+=("$(awk -v a="$open" -v b="$end" -v c="$search" 'BEGIN { printf "%.1f", a + b + c }')")
    start=$EPOCHREALTIME
    LC_ALL=C grep -c "$text" "$work/big.txt" > /dev/null
    stop=$EPOCHREALTIME
    grep_times+=("$(awk -v a="$start" -v b="$stop" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
done
viewer=$(printf '%s\n' "${viewer_totals[@]}" | median)
grepped=$(printf '%s\n' "${grep_times[@]}" | median)
echo "runs:                        $runs (median), 2 GiB file"
echo "viewer End:                  $(printf '%s\n' "${ends[@]}" | median) ms"
echo "viewer search from the top:  $(printf '%s\n' "${searches[@]}" | median) ms"
echo "viewer open + End + search:  $viewer ms"
echo "grep -c:                     $grepped ms"
echo "ratio viewer/grep:           $(awk -v a="$viewer" -v b="$grepped" 'BEGIN { printf "%.2f", a / b }')   (target <= 1.0)"
echo "peak memory, 2 GiB file:     $peak KiB"
echo "peak memory, 256 MiB file:   $(echo "$small" | field peak_kib) KiB"
if [ -z "${KESH_BENCH_DIR:-}" ]; then rm -rf "$work"; else echo "work directory: $work"; fi
