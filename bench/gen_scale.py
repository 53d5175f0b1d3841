#!/usr/bin/env python3
"""Trees for the logging scale check.

  gen_scale.py wide DIR   100,000 directories (fan-out 10, five levels and a
                          part of a sixth) holding 1,000,000 empty files,
                          ten per directory
  gen_scale.py chain DIR  300 directories nested one in the other, one file
                          in each

DIR must not exist. The same tree on every run.
"""
import os
import sys


def wide(root, dirs=100_000, files_per_dir=10):
    os.mkdir(root)
    made = [root]
    level = [root]
    while len(made) < dirs:
        below = []
        for parent in level:
            for i in range(10):
                if len(made) >= dirs:
                    break
                path = "%s/dir%02d_%d" % (parent, i, len(made))
                os.mkdir(path)
                made.append(path)
                below.append(path)
        level = below
    for n, path in enumerate(made[:dirs]):
        fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
        for j in range(files_per_dir):
            f = os.open("file%d_%d.dat" % (n, j), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=fd)
            os.close(f)
        os.close(fd)


def chain(root, depth=300):
    os.mkdir(root)
    path = root
    for i in range(depth):
        path = "%s/level_%03d" % (path, i)
        os.mkdir(path)
        with open(path + "/here.txt", "w") as f:
            f.write("%d\n" % i)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("wide", "chain"):
        sys.exit(__doc__)
    {"wide": wide, "chain": chain}[sys.argv[1]](sys.argv[2])
