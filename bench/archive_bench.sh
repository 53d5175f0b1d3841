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

. "$(dirname "$0")/bench_lib.sh"
mkdir -p "$work/tmp"
runs=${1:-7}

build_bench archive_bench
# The shipped definitions beside the program, where start-up finds them.
cp "$source_dir/manager/external/ARCHIVER.KCF" "$work/ARCHIVER.KCF"

make_member_zip "$work/drive/big.zip"

cd "$work"
TMP="$work/tmp" XDG_CONFIG_HOME="$work/config" "$work/archive_bench" "$work/drive" "$work/drive/big.zip" "$runs"
