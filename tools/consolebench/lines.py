#!/usr/bin/env python3
"""Sums consolebench --lines output by source line.

    lines.py DIR GAME-STRETCH [N] [--blocks]   e.g. lines.py /tmp/l demo-level 40

GAME-STRETCH is demo-intro, demo-level or demo-window (--window), or the
same for full.

DIR holds runtime.dbg and GAME-STRETCH.txt ("address cycles" per display,
addresses as the CPU sees them). Prints the N busiest source lines, with
their cycles per display, and the total; --blocks sums them by the code
between two labels instead (proc.label).
"""
import collections
import re
import sys


def fields(line):
    kind, _, rest = line.partition("\t")
    out = {}
    for m in re.finditer(r'(\w+)=("[^"]*"|[^,]*)', rest):
        out[m.group(1)] = m.group(2)
    return kind, out


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    args = [a for a in sys.argv[1:] if a != "--blocks"]
    blocks = len(args) != len(sys.argv) - 1
    folder, stretch = args[0], args[1]
    top = int(args[2]) if len(args) > 2 else 40
    files, segs, spans, lines = {}, {}, {}, []
    with open(folder + "/runtime.dbg") as f:
        for raw in f:
            kind, d = fields(raw.rstrip("\n"))
            if kind == "file":
                files[d["id"]] = d["name"].strip('"')
            elif kind == "seg":
                segs[d["id"]] = int(d["start"], 16)
            elif kind == "span":
                spans[d["id"]] = (d["seg"], int(d["start"]), int(d["size"]))
            elif kind == "line" and "span" in d and d.get("type", "0") != "2":
                lines.append((d["file"], int(d["line"]), d["span"].split("+")))
    block = {}  # (file, line) -> "proc.label"
    for path in set(files.values()):
        try:
            text = open(path).read().split("\n")
        except OSError:
            continue
        proc, label = "", ""
        for i, t in enumerate(text, 1):
            m = re.match(r"\.proc\s+(\w+)", t)
            if m:
                proc, label = m.group(1), ""
            m = re.match(r"(\w+|@\w+):", t)
            if m:
                label = m.group(1)
            block[(path, i)] = "%s.%s" % (proc or path.rsplit("/", 1)[-1], label or "-")
    where = {}  # address -> (span size, "file:line")
    for fid, num, ids in lines:
        for sid in ids:
            seg, start, size = spans[sid]
            base = segs[seg] + start
            for a in range(base, base + size):
                if a not in where or size < where[a][0]:
                    name = "%s:%d" % (files[fid].rsplit("/", 1)[-1], num)
                    if blocks:
                        name = block.get((files[fid], num), name)
                    where[a] = (size, name)
    sums = collections.Counter()
    total = 0.0
    with open("%s/%s.txt" % (folder, stretch)) as f:
        for raw in f:
            addr, cyc = raw.split()
            a, c = int(addr, 16), float(cyc)
            total += c
            sums[where.get(a, (0, "$%04x" % a))[1]] += c
    for name, c in sums.most_common(top):
        print("%8.0f %5.1f %%  %s" % (c, 100 * c / total, name))
    print("%8.0f in all (the main program's labelled banks)" % total)


if __name__ == "__main__":
    main()
