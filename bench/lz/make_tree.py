#!/usr/bin/env python3
# Copies the tree set: COUNT regular files (default 5000) of at most 4 MiB
# from /usr/share and /usr/lib into DEST, keeping their paths. Files are taken
# in the order of the SHA-1 of their path, so the choice is a stable sample of
# everything installed (documentation, data, scripts, libraries, compressed
# files) that only changes where the installed files change. Of two paths
# that differ only in case the second is left out.
# Usage: make_tree.py DEST [COUNT]
import hashlib, os, shutil, stat, sys

dest = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
limit = 4 << 20
found = []
for top in ("/usr/share", "/usr/lib"):
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for name in files:
            path = os.path.join(folder, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            if stat.S_ISREG(st.st_mode) and st.st_size <= limit and os.access(path, os.R_OK):
                found.append((hashlib.sha1(path.encode("utf-8", "surrogateescape")).hexdigest(), path))
found.sort()
taken = 0
seen = {}
for _, path in found:
    if taken == count:
        break
    # Archive names are compared without case, as on Windows: a path whose
    # name or one of its folders differs only in case from one taken is left out.
    parts = path.split("/")
    prefixes = ["/".join(parts[:i]) for i in range(2, len(parts) + 1)]
    if any(seen.get(p.lower(), p) != p for p in prefixes):
        continue
    for p in prefixes:
        seen[p.lower()] = p
    target = dest + path
    os.makedirs(os.path.dirname(target), exist_ok=True)
    try:
        shutil.copyfile(path, target)
    except OSError:
        continue
    taken += 1
print(taken)
