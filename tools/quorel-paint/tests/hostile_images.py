#!/usr/bin/env python3
"""quorel-paint fed damaged PNG and BMP files, as a user might hand it one.

Makes a set of sound seed pictures of every kind the reader takes (PNG of each
colour type and depth, interlaced or not; BMP of 1 to 32 bits, palettes, bit
masks, top-down), damages each in a fixed, seeded way many times over, and runs
`quorel-paint fill --in damaged.EXT --out out.bmp` on every result. Each run
must end with exit 0 and a picture, or exit 2, one line on stderr and no file
at all; a crash, a hang, any other status or a sanitizer's report fails.

Usage: hostile_images.py TOOL [--runs N] [--seed S] [--keep DIR] [--jobs J]
Damaged files that fail are kept in DIR (default: a folder in the temporary
directory, named at the end) to replay with the tool by hand. J runs go at
once (default: one per core)."""
import argparse
import collections
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

# ---- sound seeds ---------------------------------------------------------------------


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def adam7_passes(width, height):
    """The sub-images of an interlaced picture, as (columns, rows) of each pass."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    for x0, y0, dx, dy in passes:
        yield (max(0, (width - x0 + dx - 1) // dx), max(0, (height - y0 + dy - 1) // dy))


def png(width, height, colour_type, depth, interlace=False, idat_pieces=1, rng=None):
    """A PNG of noise, each row with a filter type from 0 to 4."""
    rng = rng or random.Random(width * 31 + height)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bits_per_pixel = channels * depth
    sizes = adam7_passes(width, height) if interlace else [(width, height)]
    raw = bytearray()
    for w, h in sizes:
        if w == 0 or h == 0:
            continue
        row_bytes = (w * bits_per_pixel + 7) // 8
        for _ in range(h):
            raw.append(rng.randrange(5))
            raw += bytes(rng.randrange(256) for _ in range(row_bytes))
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, int(interlace)))
    if colour_type == 3:
        entries = 1 << depth
        out += png_chunk(b"PLTE", bytes(rng.randrange(256) for _ in range(3 * entries)))
        out += png_chunk(b"tRNS", bytes(rng.randrange(256) for _ in range(entries // 2 + 1)))
    elif colour_type in (0, 2):
        out += png_chunk(b"tRNS", struct.pack(">H", 1) * (1 if colour_type == 0 else 3))
    data = zlib.compress(bytes(raw), 9)
    step = max(1, len(data) // idat_pieces + 1)
    for at in range(0, len(data), step):
        out += png_chunk(b"IDAT", data[at:at + step])
    return out + png_chunk(b"IEND", b"")


def bmp(width, height, bits, top_down=False, header=40, masks=None, rng=None):
    """A BMP of noise: palettes below 16 bits, bit masks (BI_BITFIELDS) when given.
    The 12-byte header is the oldest kind, with 3-byte palette entries."""
    rng = rng or random.Random(width * 17 + height)
    entry = 3 if header == 12 else 4
    palette = b""
    if bits <= 8:
        palette = bytes(rng.randrange(256) if i % 4 != 3 else 0 for i in range(entry * (1 << bits)))
    stride = (width * bits + 31) // 32 * 4
    pixels = bytes(rng.randrange(256) for _ in range(stride * height))
    extra = b""
    compression = 0
    if masks is not None:
        compression = 3
        # After a 40-byte header come three masks; the larger headers hold four.
        extra = struct.pack("<4I", *masks) if header > 40 else struct.pack("<3I", *masks[:3])
    if header == 12:
        info = struct.pack("<IHHHH", header, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, -height if top_down else height, 1, bits, compression,
                           len(pixels), 2835, 2835, 0, 0)
    if header > 40:
        info += extra + bytes(header - 40 - len(extra))
        extra = b""
    offset = 14 + len(info) + len(extra) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + extra + palette + pixels


def seeds():
    rng = random.Random(2026)
    out = []
    for colour_type, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            out.append(("png", png(13, 7, colour_type, depth, rng=rng)))
    for colour_type, depth in ((2, 8), (3, 4), (6, 16), (0, 1)):
        out.append(("png", png(17, 11, colour_type, depth, interlace=True, rng=rng)))
    out.append(("png", png(40, 9, 6, 8, idat_pieces=4, rng=rng)))
    out.append(("png", png(1, 1, 2, 8, rng=rng)))
    for bits in (1, 4, 8, 24, 32):
        out.append(("bmp", bmp(11, 6, bits, rng=rng)))
    out.append(("bmp", bmp(9, 5, 24, top_down=True, rng=rng)))
    out.append(("bmp", bmp(7, 4, 16, rng=rng)))
    out.append(("bmp", bmp(7, 4, 16, masks=(0xF800, 0x07E0, 0x001F, 0), rng=rng)))
    out.append(("bmp", bmp(6, 5, 32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000), rng=rng)))
    out.append(("bmp", bmp(6, 5, 32, header=108, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000), rng=rng)))
    out.append(("bmp", bmp(5, 3, 24, header=124, rng=rng)))
    out.append(("bmp", bmp(6, 4, 8, header=12, rng=rng)))
    out.append(("bmp", bmp(6, 4, 24, header=12, rng=rng)))
    return out


# ---- damage --------------------------------------------------------------------------

EDGE_WORDS = (0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x3FFFFFFF, 0x40000000, 0x7FFFFFFF,
              0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 16385, 1 << 24, 1 << 26)


def png_fields(data):
    """(start, length) of every chunk's length field, and of the IHDR fields."""
    spots = []
    at = 8
    while at + 8 <= len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        spots.append(at)
        if data[at + 4:at + 8] == b"IHDR":
            spots += [at + 8, at + 12] + list(range(at + 16, at + 21))
        at += 12 + length
    return spots


def png_chunks(data):
    """The chunks of a sound PNG as (kind, data) pairs."""
    chunks = []
    at = 8
    while at + 12 <= len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        chunks.append((data[at + 4:at + 8], data[at + 8:at + 8 + length]))
        at += 12 + length
    return chunks


def damage_pixels(data, rng):
    """A PNG whose compressed stream is sound but whose rows are not: filter
    types out of range, rows cut short or run long."""
    chunks = png_chunks(data)
    raw = bytearray(zlib.decompress(b"".join(d for k, d in chunks if k == b"IDAT")))
    how = rng.randrange(3)
    if how == 0 and raw:
        for _ in range(rng.randrange(1, 5)):
            raw[rng.randrange(len(raw))] = rng.randrange(5, 256)
    elif how == 1 and raw:
        del raw[rng.randrange(len(raw)):]
    else:
        raw += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200)))
    out = b"\x89PNG\r\n\x1a\n"
    for kind, payload in chunks:
        if kind == b"IDAT":
            if raw is not None:
                out += png_chunk(b"IDAT", zlib.compress(bytes(raw)))
            raw = None
        else:
            out += png_chunk(kind, payload)
    return out


def bmp_fields(data):
    return [2, 10, 14, 18, 22, 26, 28, 30, 34, 46, 50, 54, 58, 62, 66]


def damage(kind, data, rng):
    if kind == "png" and rng.randrange(4) == 0:
        data = damage_pixels(data, rng)
        if rng.randrange(2):
            return data
    data = bytearray(data)
    for _ in range(rng.choice((1, 1, 1, 2, 3, 6))):
        how = rng.randrange(8)
        if how == 0 and data:  # flip bits
            for _ in range(rng.randrange(1, 9)):
                data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        elif how == 1 and data:  # random bytes
            at = rng.randrange(len(data))
            data[at:at + rng.randrange(1, 17)] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 17)))
        elif how == 2:  # a header field or chunk length set to an edge value
            spots = [s for s in (png_fields if kind == "png" else bmp_fields)(bytes(data)) if s + 4 <= len(data)]
            if spots:
                at = rng.choice(spots)
                value = rng.choice(EDGE_WORDS)
                width = rng.choice((1, 2, 4))
                order = ">" if kind == "png" else "<"
                fmt = {1: "B", 2: order + "H", 4: order + "I"}[width]
                data[at:at + width] = struct.pack(fmt, value & ((1 << (8 * width)) - 1))
        elif how == 3 and len(data) > 1:  # cut short
            del data[rng.randrange(1, len(data)):]
        elif how == 4 and data:  # a span taken out
            at = rng.randrange(len(data))
            del data[at:at + rng.randrange(1, 64)]
        elif how == 5 and data:  # a span repeated
            at = rng.randrange(len(data))
            span = data[at:at + rng.randrange(1, 64)]
            data[at:at] = span
        elif how == 6:  # zeros or ones over a span
            at = rng.randrange(len(data) + 1)
            data[at:at + rng.randrange(1, 32)] = bytes([rng.choice((0, 0xFF))]) * rng.randrange(1, 32)
        elif how == 7 and data:  # a byte set to an edge value
            data[rng.randrange(len(data))] = rng.choice((0, 1, 0x7F, 0x80, 0xFF))
    return bytes(data)


# ---- runs ----------------------------------------------------------------------------


def paint(tool, work, run, kind, damaged, env):
    """Runs the tool on one damaged file in a folder of its own; returns its
    exit status, its stderr, and what it left in its output folder."""
    folder = os.path.join(work, "run-%d" % run)
    os.makedirs(os.path.join(folder, "out"))
    source = os.path.join(folder, "damaged." + kind)
    with open(source, "wb") as f:
        f.write(damaged)
    try:
        done = subprocess.run([tool, "fill", "--in", source, "--from", "#ff7a00", "--to", "#2040ff",
                               "--direction", "diagonal", "--out", os.path.join(folder, "out", "out.bmp")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, timeout=120)
        status, err = done.returncode, done.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired:
        status, err = "timeout", ""
    left = os.listdir(os.path.join(folder, "out"))
    shutil.rmtree(folder, ignore_errors=True)
    return status, err.replace(source, "FILE"), left


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tool")
    parser.add_argument("--runs", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    pictures = seeds()
    # The damaged files are made in order from the one seeded generator, so
    # that a seed names the same files however many run at once.
    files = []
    for run in range(args.runs):
        kind, sound = pictures[run % len(pictures)]
        files.append((kind, sound if run < len(pictures) else damage(kind, sound, rng)))
    work = tempfile.mkdtemp(prefix="quorel-hostile-")
    keep = args.keep or os.path.join(tempfile.gettempdir(), "quorel-hostile-failures")
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=86",
               UBSAN_OPTIONS="halt_on_error=1:exitcode=87:print_stacktrace=1")
    counts = {"painted": 0, "refused": 0}
    reasons = collections.Counter()
    failures = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            results = pool.map(lambda run: paint(args.tool, work, run, *files[run], env), range(args.runs))
            for run, (status, err, left) in enumerate(results):
                kind, damaged = files[run]
                trouble = None
                if "Sanitizer" in err or "runtime error" in err:
                    trouble = "a sanitizer report"
                elif status == 0:
                    if left != ["out.bmp"]:
                        trouble = "exit 0 without the picture (found: %s)" % left
                    else:
                        counts["painted"] += 1
                elif status == 2:
                    if err.count("\n") != 1 or not err.startswith("quorel-paint: "):
                        trouble = "exit 2 without one line on stderr"
                    elif left:
                        trouble = "refused, yet left files: %s" % left
                    else:
                        counts["refused"] += 1
                        reasons[err.strip()] += 1
                else:
                    trouble = "exit status %s" % status
                if run < len(pictures) and status != 0:
                    trouble = trouble or "a sound seed picture was refused: " + err.strip()
                if trouble:
                    os.makedirs(keep, exist_ok=True)
                    kept = os.path.join(keep, "run-%d.%s" % (run, kind))
                    with open(kept, "wb") as f:
                        f.write(damaged)
                    failures.append(run)
                    print("FAIL run %d (%s): %s\n%s" % (run, kept, trouble, err[-3000:]))
                    if len(failures) >= 10:
                        pool.shutdown(cancel_futures=True)
                        break
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for reason, count in reasons.most_common():
        print("%6d  %s" % (count, reason))
    print("%d runs over %d seed pictures (seed %d): %d painted, %d refused with one line and no file, %d failed"
          % (args.runs, len(pictures), args.seed, counts["painted"], counts["refused"], len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
