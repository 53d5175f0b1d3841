#!/usr/bin/env python3
"""Whole-process logging benchmark: kesh started on a pseudo-terminal with a
drive mapped onto a tree and the full-disk method in its settings, logging
the drive at start and quitting on 'q', timed from start to exit, against
`find TREE -printf '%s %T@ %m\\n'` and `du -s TREE` in the same run.

Usage: process_bench.py KESH[,KESH...] RUNS TREE...

With WALK_FLOOR naming a build of bench/walk_floor.cpp
(g++ -std=c++20 -O2 bench/walk_floor.cpp -lpthread -o walk_floor), its two
walks are measured in the same rounds too: "floor" (open, getdents64 and a
stat per entry, on two threads) and "floor+xattr" (and the attribute read
per regular file that a log makes as well).

Several kesh programs (separated by commas: a build before and after a
change) are measured in the same rounds, each against the same peers.

Per tree the three are run RUNS times (at least five), one after the other,
in an order that turns round every run so that none is always first on a
warm cache; the medians, the ratios kesh/find and kesh/du, kesh's peak
resident memory and the bytes an entry above the start-up figure are
printed. The start-up figure is kesh's peak memory on an empty drive. An
entry is a file or a directory (the root not counted). The spread
(slowest/fastest of the runs) shows how noisy the machine was.
"""
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import fcntl
import termios

DEVICE_ATTRIBUTES = b"\x1b[?62c"  # the answer of a terminal without the kitty protocol
PROBE = b"\x1b[c"


def settings_record():
    """The default settings record with the full-disk log method."""
    r = bytearray(278)
    r[0:4] = b"KSx\0"

    def word(offset, value):
        r[offset:offset + 2] = struct.pack("<H", value)

    def text(offset, value):
        r[offset:offset + len(value)] = value

    word(4, 25)   # screen lines
    word(6, 2)    # full disk
    r[10] = 0xB0  # scroll bars on
    r[32:38] = bytes([0x1E, 0x1B, 0x70, ord(","), 0x1A, 0x18])
    text(44, b"UNARJ -v")
    text(56, b"LH32 L /v")
    text(247, b"UNZIP -v")
    text(259, b"ZOO -v")
    word(271, 3)  # file columns
    return bytes(r)


def run_kesh(kesh, tree, home):
    """Runs kesh on a new pseudo-terminal until it quits: (seconds, peak RSS bytes)."""
    env = {
        "HOME": home, "XDG_CONFIG_HOME": home, "TMP": home, "PATH": "/usr/bin:/bin",
        "TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "KESH_DRIVES": "T=" + tree,
        "KESH_EXIT_FILE": os.path.join(home, "exit.cmd"),
    }
    start = time.perf_counter()
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(home)
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(kesh, [kesh, "T"], env)
    seen = b""
    answered = False
    peak = 0
    while True:
        ready, _, _ = select.select([master], [], [], 5.0)
        if not ready:
            raise SystemExit("kesh did not answer on " + tree)
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        peak = max(peak, high_water_mark(pid))
        if not answered:
            seen += data
            if PROBE in seen:
                # The quit key is queued behind the answer; it is read once
                # the log at start has finished.
                os.write(master, DEVICE_ATTRIBUTES + b"q")
                answered = True
    _, status, _ = os.wait4(pid, 0)
    end = time.perf_counter()
    os.close(master)
    if status != 0:
        raise SystemExit("kesh ended with status %d on %s" % (status, tree))
    return end - start, peak


def high_water_mark(pid):
    """The peak resident memory of a running process, in bytes; 0 once it
    has let its memory go. (ru_maxrss would also count the memory of the
    process that started it, before the exec.)"""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def run_peer(args):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(args, stdout=null)
        _, status, _ = os.wait4(proc.pid, 0)
    end = time.perf_counter()
    if status != 0:
        raise SystemExit("%s failed" % args[0])
    return end - start


def count_entries(tree):
    """The files and directories below a tree's root, the files alone, and
    the bytes the files' names take with a zero byte ending each."""
    out = subprocess.run(["find", tree, "-mindepth", "1", "-printf", "%y"], capture_output=True, check=True)
    names = subprocess.run(["find", tree, "-mindepth", "1", "-type", "f", "-printf", "%f\\0"],
                           capture_output=True, check=True)
    return len(out.stdout), len(out.stdout) - out.stdout.count(b"d"), len(names.stdout)


# The smallest record a file's listing needs: size 8, read order 4, name
# offset 4, date and time 4, attributes, two panes' flags and state 4.
FILE_RECORD_FLOOR = 24


def spread(values):
    return max(values) / min(values)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    keshes = [os.path.abspath(k) for k in sys.argv[1].split(",")]
    runs = max(5, int(sys.argv[2]))
    trees = [os.path.abspath(t) for t in sys.argv[3:]]
    with tempfile.TemporaryDirectory(prefix="kesh-process-bench-") as home:
        with open(os.path.join(home, "KESHNU.INI"), "wb") as f:
            f.write(settings_record())
        archivers = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "manager", "external", "ARCHIVER.KCF")
        with open(archivers, "rb") as src, open(os.path.join(home, "ARCHIVER.KCF"), "wb") as dst:
            dst.write(src.read())
        empty = os.path.join(home, "empty")
        os.mkdir(empty)
        start_rss = {}
        for kesh in keshes:
            start_rss[kesh] = statistics.median(run_kesh(kesh, empty, home)[1] for _ in range(runs))
            print("%s at start (empty drive): %.1f MB peak" % (kesh, start_rss[kesh] / 1e6))
        for tree in trees:
            entries, files, name_bytes = count_entries(tree)
            commands = {"find": lambda: (run_peer(["find", tree, "-printf", "%s %T@ %m\n"]), 0),
                        "du": lambda: (run_peer(["du", "-s", tree]), 0)}
            floor = os.environ.get("WALK_FLOOR")
            if floor:
                commands["floor"] = lambda: (run_peer([floor, tree]), 0)
                commands["floor+xattr"] = lambda: (run_peer([floor, tree, "xattr"]), 0)
            for kesh in keshes:
                commands[kesh] = lambda kesh=kesh: run_kesh(kesh, tree, home)
            names = list(commands)
            for name in names:  # warm the cache
                commands[name]()
            times = {name: [] for name in names}
            rss = {kesh: [] for kesh in keshes}
            for i in range(runs):
                turn = i % len(names)
                for name in names[turn:] + names[:turn]:
                    seconds, peak = commands[name]()
                    times[name].append(seconds)
                    if name in rss:
                        rss[name].append(peak)
            for kesh in keshes:
                # A file's record alone takes more than this: a run below it
                # did not read the files (the settings did not ask for a
                # full-disk log). Small trees are within the noise.
                if files >= 10000 and min(rss[kesh]) - start_rss[kesh] < 16 * files:
                    raise SystemExit("%s did not log the files of %s" % (kesh, tree))
            med = {name: statistics.median(times[name]) for name in names}
            print("== %s: %d entries, %d runs (medians)" % (tree, entries, runs))
            for name in names:
                print("  %.3f s   (spread %.2f)  %s" % (med[name], spread(times[name]), name))
            print("  file names %.1f B an entry; with a %d-byte record a file %.1f B an entry (no directory counted)" %
                  (name_bytes / entries, FILE_RECORD_FLOOR, (name_bytes + FILE_RECORD_FLOOR * files) / entries))
            for name in ("floor", "floor+xattr"):
                if name in med:
                    print("  %s: %.2f of find" % (name, med[name] / med["find"]))
            for kesh in keshes:
                peak = statistics.median(rss[kesh])
                print("  %s: kesh/find %.2f   kesh/du %.2f   peak %.1f MB: %.1f bytes an entry above the start" %
                      (kesh, med[kesh] / med["find"], med[kesh] / med["du"], peak / 1e6,
                       (peak - start_rss[kesh]) / entries))


if __name__ == "__main__":
    main()
