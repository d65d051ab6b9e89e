#!/usr/bin/env python3
"""Prints the tables of quorel-bench runs, a column per target.

    bench_report.py FOLDER COLUMN...

FOLDER holds, for each COLUMN (a target, or TARGET.SET), its rounds
COLUMN.r1.tsv, COLUMN.r2.tsv, ... (each the output of one quorel-bench run; or
a single COLUMN.tsv), or COLUMN.skipped (why it did not run here). Each figure
is worked out within one round, as a ratio of two times measured in the same
process, so that figures of a shared, noisy machine stay comparable; a cell
is the median of its figure over the column's rounds.

The first table gives each request's time over memset's and over memcpy's of
the same bytes; the cells of the smallest requests give their time in ns too.
The next gives each fill's time over its own set's store loop's and over its
load-store loop's (quorel-bench's bare loops of the widest aligned vector of
the set of row writers the fill used), so that each set is judged against what
its stores can do; and one the loops themselves, the store loop's time over
memset's and the load-store loop's over memcpy's, for each pixel size, size
and offset.
Where a run has the 1×1 and 64² cases, a table gives the cost of a 64-pixel
row, (t(64²) − t(1×1)) / 64, and its memset's. A table gives each dithered
fill's time over the plain fill's of the same case. A table gives, for each
case whose bitmap starts off a cache line ("+BYTES") or is of an odd width
(63×64, 255×256, 4001×4096), its time per pixel over that of the aligned
square of its height. A table sums up the targets: for each function, pixel
size and size, the worst direction's figure, over memset or memcpy and over
its set's own loop. Where pixman was timed beside
the fills, a last table gives pixman's time over the fill's: its plain
gradient beside the plain fill, its gradient dithered by its 8×8 ordered
matrix beside the dithered fill."""
import csv
import itertools
import pathlib
import re
import statistics
import sys

PRODUCT = "windows-x86"
DIRECTIONS = ("vertical", "horizontal", "diagonal")
# quorel-bench's odd widths, each beside the square of its height.
ODD_WIDTHS = {63: 64, 255: 256, 4001: 4096}
NAME = re.compile(r"(?P<dithered>dithered )?(?P<direction>\w+) (?P<bits>\d+)-bit (?P<w>\d+)x(?P<h>\d+)"
                  r"(?P<inside> inside)?(?: \+(?P<offset>\d+))?")


def read(path):
    rows = csv.reader((line for line in path.read_text().splitlines() if not line.startswith("#")), delimiter="\t")
    next(rows)  # the header
    return {name: [None if v == "-" else float(v) for v in values] for name, *values in rows}


def read_rounds(folder, column):
    """The column's runs, one a round."""
    paths = list(itertools.takewhile(pathlib.Path.exists,
                                     (folder / f"{column}.r{k}.tsv" for k in itertools.count(1))))
    return [read(path) for path in paths or [folder / f"{column}.tsv"]]


def fill_name(dithered, direction, bits, width, height, offset=0, inside=""):
    """The name quorel-bench gives a fill case."""
    return (f"{'dithered ' if dithered else ''}{direction} {bits}-bit {width}x{height}{inside}"
            + (f" +{offset}" if offset else ""))


def aligned_square(name):
    """The case an unaligned or odd-width one is set beside: the same fill of
    the square of its height at offset 0; None where the case is that one."""
    m = NAME.fullmatch(name)
    if m is None:
        return None
    w, h = int(m["w"]), int(m["h"])
    square = fill_name(m["dithered"], m["direction"], m["bits"], h if ODD_WIDTHS.get(w) == h else w, h,
                       inside=m["inside"] or "")
    return None if square == name else square


def label(name):
    """'vertical 24-bit 64x64 +4' -> 'vertical 24-bit 64² +4'."""
    if name == "getslot":
        return "GetSlot"

    def size(m):
        w, h = m.group(1), m.group(2)
        return f"{w}²" if w == h and w != "1" else f"{w}×{h}"
    return re.sub(r"(\d+)x(\d+)", size, name)


def ratio(value):
    return f"{value:.2f}" if value < 10 else f"{value:.1f}"


def cell(value):
    return "–" if value is None else ratio(value)


def table(header, rows):
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(row) + " |")


# A figure is worked out from one round's run: a function of it, None where
# that run lacks a case it needs.
REQUEST, MEMSET, MEMCPY, PIXMAN, BARE_MEMSET, STORE_LOOP, LOAD_STORE_LOOP = range(7)


def time(name, i=REQUEST):
    """Time i of a case (REQUEST ... LOAD_STORE_LOOP); None where the run lacks
    it (a run of an older quorel-bench has no loops)."""
    return lambda run: None if name not in run or len(run[name]) <= i else run[name][i]


def over(name, i, by, j=0):
    """Time i of case `name` ÷ time j of case `by`; none where `by` took no time the clock saw."""
    def figure(run):
        a, b = time(name, i)(run), time(by, j)(run)
        return None if a is None or not b else a / b
    return figure


def per_pixel(name, square):
    """The request's time per pixel ÷ that of case `square`."""
    def pixels(case):
        m = NAME.fullmatch(case)
        return int(m["w"]) * int(m["h"])
    scale = pixels(square) / pixels(name)
    return lambda run: None if (r := over(name, 0, square)(run)) is None else r * scale


def geometry(name):
    """'dithered vertical 24-bit 64x64 +4' -> '24-bit 64x64 +4': the bytes a
    case writes, which its loops write too; None for a case of no fill."""
    m = NAME.fullmatch(name)
    if m is None:
        return None
    return f"{m['bits']}-bit {m['w']}x{m['h']}{m['inside'] or ''}" + (f" +{m['offset']}" if m["offset"] else "")


def over_all(names, i, j):
    """The median, over the cases of one round, of time i ÷ time j: the loops
    are timed beside every case that writes their bytes."""
    def figure(run):
        values = [v for name in names if (v := over(name, i, name, j)(run)) is not None]
        return statistics.median(values) if values else None
    return figure


def median(rounds, figure):
    """The figure's median over the rounds that have it; None where none has."""
    values = [v for v in map(figure, rounds) if v is not None]
    return statistics.median(values) if values else None


def worst(rounds, figures):
    """The highest, over the directions, of each direction's median."""
    return max((v for f in figures if (v := median(rounds, f)) is not None), default=None)


def with_brackets(items):
    """'a (b)' of [a, b]."""
    first, *rest = items
    return first + "".join(f" ({item})" for item in rest)


def summary_rows(cases, runs, columns):
    """One row per function, pixel size and size (aligned, at each offset of
    the run, and the odd width), the worst direction's figures in each column.
    At 4096², the fill ÷ memset (24-bit) or ÷ memcpy (32-bit, whose fill reads
    each pixel it writes, to keep its fourth byte), and per pixel ÷ the aligned
    square's; at 256² and 64², the fill ÷ memset, and a dithered fill ÷ the
    plain one. At every size, the fill ÷ its set's store loop (24-bit) or
    load-store loop (32-bit)."""
    offsets = sorted({int(m["offset"] or 0) for m in map(NAME.fullmatch, cases) if m})
    odd = {h: w for w, h in ODD_WIDTHS.items()}
    rows = []
    for side, dithered, bits in itertools.product((4096, 256, 64), (False, True), (24, 32)):
        large = side == 4096
        for width, offset in itertools.product((side, odd[side]), offsets):
            names = {d: fill_name(dithered, d, bits, width, side, offset) for d in DIRECTIONS}
            if not any(name in cases for name in names.values()):
                continue
            base, i = ("memcpy", MEMCPY) if large and bits == 32 else ("memset", MEMSET)
            loop, j = ("load-store loop", LOAD_STORE_LOOP) if bits == 32 else ("store loop", STORE_LOOP)
            figures = [(f"÷ {base}", [over(name, 0, name, i) for name in names.values()]),
                       (f"÷ {loop}", [over(name, 0, name, j) for name in names.values()])]
            if large and (width, offset) != (side, 0):
                figures.append(("per pixel ÷ aligned",
                                [per_pixel(name, fill_name(dithered, d, bits, side, side)) for d, name in names.items()]))
            if dithered and not large:
                figures.append(("÷ plain",
                                [over(name, 0, fill_name(False, d, bits, width, side, offset)) for d, name in names.items()]))
            size = label(f"{width}x{side}") + (f" +{offset}" if offset else "")
            rows.append([f"{'dithered' if dithered else 'plain'} {bits}-bit {size}", with_brackets(t for t, _ in figures)]
                        + [with_brackets(cell(worst(runs[c], f)) for _, f in figures) for c in columns])
    return rows


def main(folder, columns):
    folder = pathlib.Path(folder)
    runs, skipped = {}, {}
    for column in columns:
        if (folder / f"{column}.skipped").exists():
            skipped[column] = (folder / f"{column}.skipped").read_text().strip()
        else:
            runs[column] = read_rounds(folder, column)
    ran = [c for c in columns if c in runs]
    cases = list(dict.fromkeys(name for rounds in runs.values() for run in rounds for name in run))

    def heading(column):
        name = f"{column} (the product)" if column == PRODUCT else column
        return name + (": not run here" if column in skipped else "")

    def cells(figure):
        """figure(name)'s median in each column."""
        return [cell(median(runs.get(c, []), figure)) for c in columns]

    counts = sorted({len(rounds) for rounds in runs.values()})
    if counts and counts[-1] > 1:
        spread = f"{counts[0]}–{counts[-1]}" if len(counts) > 1 else f"{counts[0]}"
        print(f"Each cell: the median of its figure over {spread} rounds of its column, the columns run in turns.\n")

    def ratios(column, name):
        rounds = runs.get(column, [])
        by_memset = median(rounds, over(name, REQUEST, name, MEMSET))
        if by_memset is None:
            return "–"
        text = f"{ratio(by_memset)} / {cell(median(rounds, over(name, REQUEST, name, MEMCPY)))}"
        if name == "getslot" or " 1x1" in name:
            text += f" ({median(rounds, time(name)):.0f} ns)"
        return text

    rows = [[label(name)] + [ratios(c, name) for c in columns] for name in cases]
    table(["request: time ÷ memset's / ÷ memcpy's"] + [heading(c) for c in columns], rows)
    for column, why in skipped.items():
        print(f"\n{column} not run here: {why}")

    fills = [name for name in cases if geometry(name) is not None]
    if any(median(runs[c], time(name, STORE_LOOP)) is not None for c in ran for name in fills):
        def own(column, name):
            rounds = runs.get(column, [])
            by_store = median(rounds, over(name, REQUEST, name, STORE_LOOP))
            return "–" if by_store is None else \
                f"{ratio(by_store)} / {cell(median(rounds, over(name, REQUEST, name, LOAD_STORE_LOOP)))}"
        print()
        table(["request: time ÷ its set's store loop's / ÷ its load-store loop's"] + [heading(c) for c in columns],
              [[label(name)] + [own(c, name) for c in columns] for name in fills])

        def loops(column, names):
            rounds = runs.get(column, [])
            store = median(rounds, over_all(names, STORE_LOOP, MEMSET))
            return "–" if store is None else \
                f"{ratio(store)} / {cell(median(rounds, over_all(names, LOAD_STORE_LOOP, MEMCPY)))}"
        shapes = {}
        for name in fills:
            shapes.setdefault(geometry(name), []).append(name)
        print()
        table(["each set's loops: store loop's time ÷ memset's / load-store loop's ÷ memcpy's"]
              + [heading(c) for c in columns],
              [[label(shape)] + [loops(c, names) for c in columns] for shape, names in shapes.items()])

    per_row = []
    for name in cases:
        small = name.replace("64x64", "1x1")
        if "64x64" not in name or small not in cases:
            continue

        def row_cost(run, name=name, small=small):
            big, little = time(name)(run), time(small)(run)
            return None if big is None or little is None else (big - little) / 64
        row = [label(name)]
        for c in columns:
            cost = median(runs.get(c, []), row_cost)
            row.append("–" if cost is None else f"{cost:.2f} ns ({median(runs[c], time(name, MEMSET)) / 64:.2f})")
        per_row.append(row)
    if per_row:
        print()
        table(["a 64-pixel row: (t(64²) − t(1×1)) / 64 (memset's)"] + [heading(c) for c in columns], per_row)

    dithered = []
    for name in cases:
        plain = name.removeprefix("dithered ")
        if plain != name:
            dithered.append([label(plain)] + cells(over(name, 0, plain)))
    if dithered:
        print()
        table(["the dithered fill: its time ÷ the plain fill's"] + [heading(c) for c in columns], dithered)

    placed = []
    for name in cases:
        square = aligned_square(name)
        if square in cases:
            placed.append([label(name)] + [cell(median(runs[c], per_pixel(name, square))) for c in ran])
    if placed:
        print()
        table(["where the bitmap starts and how wide it is: time per pixel ÷ the aligned square's"]
              + [heading(c) for c in ran], placed)

    summary = summary_rows(cases, runs, ran)
    if summary:
        print()
        table(["each target, its worst direction", "figure"] + [heading(c) for c in ran], summary)

    with_peer = [c for c in ran if any(median(runs[c], time(name, PIXMAN)) is not None for name in cases)]
    if with_peer:
        rows = []
        for name in cases:
            if any(median(runs[c], time(name, PIXMAN)) is not None for c in with_peer):
                rows.append([label(name)] + [cell(median(runs[c], over(name, PIXMAN, name))) for c in with_peer])
        print()
        table(["pixman's linear gradient (dithered beside a dithered fill): its time ÷ the fill's"] + with_peer, rows)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
