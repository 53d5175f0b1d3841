#!/usr/bin/env python3
"""Runs build/kesh on a pseudo-terminal and sends it signals: every signal
that ends kesh, and every stop, must leave the terminal as it found it
(terminal modes, main screen, cursor shown, bracketed paste, modifyOtherKeys
and the kitty keyboard protocol off), and a continue must take it back.

Usage: signals_pty.py BUILD_DIR    exit 0 passed, 1 failed, 77 skipped
"""
import fcntl
import os
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

LEGACY = b"\x1b[?62c"             # primary device attributes only
KITTY = b"\x1b[?0u\x1b[?62c"      # a terminal that speaks the kitty protocol
PROBE = b"\x1b[?u\x1b[c"

# (on, off) pairs: after kesh let go, the last "off" follows the last "on".
MODES = [
    ("alternate screen", b"\x1b[?1049h", b"\x1b[?1049l"),
    ("bracketed paste", b"\x1b[?2004h", b"\x1b[?2004l"),
    ("cursor shown", b"\x1b[?25l", b"\x1b[?25h"),
]
KEYBOARD = {
    LEGACY: ("modifyOtherKeys", b"\x1b[>4;2m", b"\x1b[>4m"),
    KITTY: ("kitty keyboard protocol", b"\x1b[>31u", b"\x1b[<u"),
}


class Failure(Exception):
    pass


class Kesh:
    """kesh on a fresh pseudo-terminal, optionally behind a job-control
    parent that keeps its process group from being orphaned."""

    def __init__(self, binary, drive, home, answer, job_control):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.before = termios.tcgetattr(self.slave)
        self.answer = answer
        self.output = b""
        self.answered = False
        env = {
            "HOME": home, "XDG_CONFIG_HOME": home, "PATH": "/usr/bin:/bin", "TERM": "xterm-256color",
            "KESH_DRIVES": "C=" + drive, "TMP": home, "LC_ALL": "C.UTF-8",
        }
        status_read, status_write = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                # Python ignores these two; a program started from a shell
                # has the default actions.
                signal.signal(signal.SIGPIPE, signal.SIG_DFL)
                signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
                os.close(self.master)
                os.close(status_read)
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                if not job_control:
                    os.execve(binary, [binary], env)
                # Like a shell: kesh in a process group of its own, in the
                # foreground, its parent in the same session waiting for it.
                signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                child = os.fork()
                if child == 0:
                    os.setpgid(0, 0)
                    os.tcsetpgrp(0, os.getpid())
                    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
                    os.execve(binary, [binary], env)
                os.setpgid(child, child)
                os.write(status_write, b"PID %d\n" % child)
                while True:
                    _, status = os.waitpid(child, os.WUNTRACED)
                    if os.WIFSTOPPED(status):
                        os.write(status_write, b"STOPPED\n")
                        continue
                    os.write(status_write, b"STATUS %d\n" % status)
                    os._exit(0)
            finally:
                os._exit(99)
        os.close(status_write)
        self.wrapper = pid
        self.status_fd = status_read
        self.reports = b""
        if job_control:
            self.wait_report(b"PID ")
            line = self.reports.split(b"PID ")[1].split(b"\n")[0]
            self.pid = int(line)
        else:
            self.pid = pid

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            fds = [fd for fd in (self.master, self.status_fd) if fd >= 0]
            ready, _, _ = select.select(fds, [], [], min(left, 0.05))
            if self.master in ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    data = b""
                self.output += data
                if not self.answered and PROBE in self.output:
                    self.answered = True
                    os.write(self.master, self.answer)
            if self.status_fd in ready:
                data = os.read(self.status_fd, 4096)
                self.reports += data

    def wait_for(self, what, seconds=10, start=0):
        end = time.monotonic() + seconds
        while what not in self.output[start:]:
            if time.monotonic() > end:
                raise Failure("timed out waiting for %r" % what)
            self.pump(0.05)

    def wait_report(self, what, seconds=10):
        end = time.monotonic() + seconds
        while what not in self.reports:
            if time.monotonic() > end:
                raise Failure("timed out waiting for the report %r" % what)
            self.pump(0.05)

    def modes(self):
        return termios.tcgetattr(self.slave)

    def status(self, seconds=10):
        """The exit status of kesh (as waitpid gives it)."""
        end = time.monotonic() + seconds
        while True:
            status = None
            if self.pid != self.wrapper:
                if b"STATUS " in self.reports:
                    status = int(self.reports.split(b"STATUS ")[1].split(b"\n")[0])
            else:
                done, waited = os.waitpid(self.pid, os.WNOHANG)
                if done:
                    status = waited
            if status is not None:
                self.pump(0.2)  # what kesh wrote last may still be on its way
                return status
            if time.monotonic() > end:
                os.kill(self.pid, signal.SIGKILL)
                raise Failure("kesh did not end")
            self.pump(0.05)

    def close(self):
        for fd in (self.master, self.slave, self.status_fd):
            if fd < 0:
                continue
            try:
                os.close(fd)
            except OSError:
                pass
        try:
            os.kill(self.pid, signal.SIGKILL)
        except OSError:
            pass
        try:
            os.waitpid(self.wrapper, 0)
        except ChildProcessError:
            pass


def check_given_back(k, since, what):
    """The terminal is as it was before kesh, judged by the modes and by the
    bytes kesh wrote from `since` on."""
    if k.modes() != k.before:
        raise Failure(what + ": terminal modes not restored")
    tail = k.output[since:]
    for name, on, off in MODES + [KEYBOARD[k.answer]]:
        if tail.rfind(off) < 0 or k.output.rfind(on) > k.output.rfind(off):
            raise Failure(what + ": " + name + " left on")
    if k.answer == KITTY and k.output.count(b"\x1b[>31u") != k.output.count(b"\x1b[<u"):
        raise Failure(what + ": kitty keyboard flags pushed and popped unevenly")


def started(k):
    k.wait_for(b"Avail")  # the command menu: the frame is up
    if k.modes() == k.before:
        raise Failure("kesh did not take the terminal")
    return len(k.output)


def case_ends(binary, drive, home, sig, answer):
    k = Kesh(binary, drive, home, answer, job_control=False)
    try:
        mark = started(k)
        os.kill(k.pid, sig)
        status = k.status()
        if not (os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig):
            raise Failure("%s: kesh did not end by the signal (status %d)" % (signal.Signals(sig).name, status))
        check_given_back(k, mark, signal.Signals(sig).name)
    finally:
        k.close()


def case_hangup(binary, drive, home, answer):
    """The terminal goes away: kesh ends (it does not spin on a dead
    terminal) through its normal shutdown."""
    k = Kesh(binary, drive, home, answer, job_control=False)
    try:
        started(k)
        os.close(k.master)
        k.master = -1
        status = k.status(seconds=5)
        if not (os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGHUP):
            raise Failure("hang-up: kesh did not end as on SIGHUP (status %d)" % status)
    finally:
        k.close()


def taken_back(k, since, what):
    """kesh took the terminal again and drew its frame after `since`."""
    k.wait_for(b"\x1b[?1049h", start=since)
    k.wait_for(b"Avail", start=since)
    if k.modes() == k.before:
        raise Failure(what + ": kesh did not take the terminal back")


def quit_normally(k, since, what):
    """q ends kesh with exit code 0 and the terminal given back."""
    os.write(k.master, b"q")
    status = k.status()
    if not (os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0):
        raise Failure("%s: kesh did not quit normally (status %d)" % (what, status))
    check_given_back(k, since, what)


def case_pipe(binary, drive, home, answer):
    """SIGPIPE does not end kesh (writes to a pipe that closed fail instead)."""
    k = Kesh(binary, drive, home, answer, job_control=False)
    try:
        mark = started(k)
        os.kill(k.pid, signal.SIGPIPE)
        k.pump(0.3)
        quit_normally(k, mark, "quit after SIGPIPE")
    finally:
        k.close()


def case_stop_continue(binary, drive, home, answer):
    """A stop gives the terminal back and stops; continue takes it back and
    repaints; q then quits normally."""
    k = Kesh(binary, drive, home, answer, job_control=True)
    try:
        mark = started(k)
        os.kill(k.pid, signal.SIGTSTP)
        k.wait_report(b"STOPPED")
        k.pump(0.2)
        check_given_back(k, mark, "stop")
        resumed = len(k.output)
        os.kill(k.pid, signal.SIGCONT)
        taken_back(k, resumed, "continue")
        quit_normally(k, resumed, "quit after continue")
    finally:
        k.close()


def case_orphaned_stop(binary, drive, home, answer):
    """No shell can continue kesh (its process group is orphaned), so the
    kernel discards the stop: kesh takes the terminal back at once instead
    of running behind a cooked terminal."""
    k = Kesh(binary, drive, home, answer, job_control=False)
    try:
        started(k)
        before_stop = len(k.output)
        os.kill(k.pid, signal.SIGTSTP)
        k.wait_for(b"\x1b[?1049l", start=before_stop)  # given back ...
        taken_back(k, before_stop, "orphaned stop")     # ... and taken again at once
        quit_normally(k, before_stop, "quit after the orphaned stop")
    finally:
        k.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.join(os.path.abspath(sys.argv[1]), "kesh")
    if not os.access(binary, os.X_OK):
        print("SKIP: %s is missing" % binary)
        return 77
    try:
        os.close(os.open("/dev/ptmx", os.O_RDWR))
    except OSError:
        print("SKIP: no pseudo-terminals here")
        return 77
    work = tempfile.mkdtemp(prefix="kesh-signals-")
    drive = os.path.join(work, "drive")
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(drive, "docs"))
    os.makedirs(home)
    cases = []
    for answer in (LEGACY, KITTY):
        for sig in (signal.SIGUSR1, signal.SIGALRM, signal.SIGXFSZ, signal.SIGSEGV, signal.SIGQUIT,
                    signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            cases.append((case_ends, (sig, answer)))
        cases.append((case_hangup, (answer,)))
        cases.append((case_pipe, (answer,)))
        cases.append((case_stop_continue, (answer,)))
        cases.append((case_orphaned_stop, (answer,)))
    failed = 0
    try:
        for run, args in cases:
            name = run.__name__ + " " + " ".join(
                signal.Signals(a).name if isinstance(a, signal.Signals) else ("kitty" if a == KITTY else "legacy")
                for a in args)
            try:
                run(binary, drive, home, *args)
                print("ok   " + name)
            except Failure as failure:
                failed += 1
                print("FAIL " + name + ": " + str(failure))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
