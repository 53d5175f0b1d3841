# Shared by the bench/*.sh scripts; source it after `set -euo pipefail`.
# Sets `here` (this folder), `source_dir` (the project) and `work`: the work
# directory, KESH_BENCH_DIR if given, else a new one under /tmp named after
# `bench_prefix` (default kesh-bench).

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
work=${KESH_BENCH_DIR:-$(mktemp -d "/tmp/${bench_prefix:-kesh-bench}-XXXXXX")}
mkdir -p "$work"

# Builds the Release libraries in $work/build and bench/NAME.cpp against
# them as $work/NAME.
build_bench() {
    local name=$1
    cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESH_TESTS=OFF >/dev/null
    flock /tmp/kesh-build.lock cmake --build "$work/build" -j2 --target keshmanager keshcommon keshplatform >/dev/null
    g++ -std=c++20 -O2 -Wall -Wextra -I"$source_dir" "$here/$name.cpp" "$work/build/libkeshmanager.a" \
        "$work/build/libkeshcommon.a" "$work/build/libkeshplatform.a" -lpthread -o "$work/$name"
}

# Makes ZIP (unless it exists): 100,000 empty members in 100 directories,
# stored without compression.
make_member_zip() {
    local zip=$1
    [ -f "$zip" ] && return 0
    mkdir -p "$work/members" "$(dirname "$zip")"
    (cd "$work/members" && for d in $(seq -w 0 99); do
        mkdir -p "dir$d" && (cd "dir$d" && seq -f "member-file-%05g.txt" 0 999 | xargs touch)
    done && zip -qr0 "$zip" .)
}

# The median of the numbers read, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
