#!/usr/bin/env bash
# Sends build/kesh, running on a pseudo-terminal, every kind of signal that
# ends or stops it, and checks that the terminal is given back each time
# (and taken back after a continue). The work is done by signals_pty.py.
# Usage: signals_test.sh BUILD_DIR   (exit 0 passed, 1 failed, 77 skipped)
set -u
build=${1:?usage: signals_test.sh BUILD_DIR}
if ! command -v python3 >/dev/null 2>&1; then
    echo "SKIP: python3 is not installed"
    exit 77
fi
exec python3 "$(dirname "$0")/signals_pty.py" "$build"
