#!/usr/bin/env python3
"""Prints one table of quorel-bench runs, a column per target.

    bench_report.py FOLDER TARGET...

FOLDER holds, for each TARGET, TARGET.tsv (the output of quorel-bench) or
TARGET.skipped (why it did not run here). Each cell is the request's time over
memset's and over memcpy's of the same bytes, measured in the same process, so
that figures of a shared, noisy machine stay comparable; the cells of the
smallest requests give their time in ns too. Where a run has the 1×1 and 64²
cases, a table gives the cost of a 64-pixel row, (t(64²) − t(1×1)) / 64, and
its memset's. A table gives each dithered fill's time over the plain fill's
of the same case, measured in the same run. Where pixman was timed beside the
fills, a last table gives pixman's time over the fill's: its plain gradient
beside the plain fill, its gradient dithered by its 8×8 ordered matrix beside
the dithered fill."""
import csv
import pathlib
import re
import sys

PRODUCT = "windows-x86"


def read(path):
    rows = csv.reader((line for line in path.read_text().splitlines() if not line.startswith("#")), delimiter="\t")
    next(rows)  # the header
    return {name: [None if v == "-" else float(v) for v in values] for name, *values in rows}


def label(name):
    """'vertical 24-bit 64x64' -> 'vertical 24-bit 64²'."""
    if name == "getslot":
        return "GetSlot"

    def size(m):
        w, h = m.group(1), m.group(2)
        return f"{w}²" if w == h and w != "1" else f"{w}×{h}"
    return re.sub(r"(\d+)x(\d+)", size, name)


def ratio(value):
    return f"{value:.2f}" if value < 10 else f"{value:.1f}"


def table(header, rows):
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(row) + " |")


def main(folder, targets):
    folder = pathlib.Path(folder)
    runs, skipped = {}, {}
    for target in targets:
        if (folder / f"{target}.tsv").exists():
            runs[target] = read(folder / f"{target}.tsv")
        else:
            skipped[target] = (folder / f"{target}.skipped").read_text().strip()
    cases = list(dict.fromkeys(name for run in runs.values() for name in run))

    def heading(target):
        name = f"{target} (the product)" if target == PRODUCT else target
        return name + (": not run here" if target in skipped else "")

    def ratios(target, name):
        figures = runs.get(target, {}).get(name)
        if figures is None:
            return "–"
        request, memset, memcpy = figures[:3]
        cell = f"{ratio(request / memset)} / {ratio(request / memcpy)}"
        return cell + f" ({request:.0f} ns)" if name == "getslot" or name.endswith(" 1x1") else cell

    rows = [[label(name)] + [ratios(t, name) for t in targets] for name in cases]
    table(["request: time ÷ memset's / ÷ memcpy's"] + [heading(t) for t in targets], rows)
    for target, why in skipped.items():
        print(f"\n{target} not run here: {why}")

    per_row = []
    for name in cases:
        small = name.replace("64x64", "1x1")
        if "64x64" not in name or name == small:
            continue
        cells = []
        for t in targets:
            run = runs.get(t, {})
            if name not in run or small not in run:
                cells.append("–")
                continue
            row = (run[name][0] - run[small][0]) / 64
            cells.append(f"{row:.2f} ns ({run[name][1] / 64:.2f})")
        per_row.append([label(name)] + cells)
    if per_row:
        print()
        table(["a 64-pixel row: (t(64²) − t(1×1)) / 64 (memset's)"] + [heading(t) for t in targets], per_row)

    dithered = []
    for name in cases:
        plain = name.removeprefix("dithered ")
        if plain == name:
            continue
        cells = []
        for t in targets:
            run = runs.get(t, {})
            cells.append(ratio(run[name][0] / run[plain][0]) if name in run and plain in run else "–")
        dithered.append([label(plain)] + cells)
    if dithered:
        print()
        table(["the dithered fill: its time ÷ the plain fill's"] + [heading(t) for t in targets], dithered)

    peers = [(t, name) for t in runs for name in cases if (runs[t].get(name) or [None] * 4)[3] is not None]
    if peers:
        with_peer = [t for t in targets if any(t == p for p, _ in peers)]
        print()
        rows = []
        for name in dict.fromkeys(name for _, name in peers):
            cells = []
            for t in with_peer:
                figures = runs[t].get(name)
                cells.append("–" if figures is None or figures[3] is None else ratio(figures[3] / figures[0]))
            rows.append([label(name)] + cells)
        table(["pixman's linear gradient (dithered beside a dithered fill): its time ÷ the fill's"] + with_peer, rows)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
