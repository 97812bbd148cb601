#!/usr/bin/env python3
# Writes the many-files tree: COUNT small files (100 B to 8 KiB, text-like so
# that -m3 has something to pack) spread over folders of 100 files each.
# The content depends only on the file's index, so every run packs the same.
import os, random, sys

root, count = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 5000
words = ("install setup file folder archive entry window stream value table "
         "north south east west alpha beta gamma delta one two three four").split()
for i in range(count):
    folder = os.path.join(root, "d%03d" % (i // 100))
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(i)
    size = rng.randint(100, 8192)
    text = []
    length = 0
    while length < size:
        w = rng.choice(words) + (" " if rng.random() < 0.9 else "\n")
        text.append(w)
        length += len(w)
    with open(os.path.join(folder, "f%05d.txt" % i), "w") as f:
        f.write("".join(text)[:size])
