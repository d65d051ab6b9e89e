#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz corpora (fuzz/corpus/<target>/seed-*).

Inputs that libFuzzer finds and that add coverage are merged in beside them
with scripts/fuzz.sh; these are the readable starting points."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    path = os.path.join(here, "corpus", target, "seed-" + name)
    with open(path, "wb") as f:
        f.write(data)


# gradient: u16 flags, u8 modes, u8 block, nine geometry fields (a signed byte
# each unless the flag bit asks for 32 bits), six 32-bit colours, then the
# rows' set (counted down from the best the processor runs) and the streaming
# threshold (0 the library's own, else fills of more than (n - 1) * 64 bytes
# stream), both left out where 0.
# modes: bits 0-1 pixels, 2-3 handle, 4 no scratch, 6 the dithered blend, 7
# a bitmap of more than 256 KiB placed in memory.
def gradient(flags=0, pixels=0, handle=0, fail_scratch=False, dithered=False, block=0, geometry=(),
             colours=(255, 122, 0, 32, 64, 255), below_best=0, stream=0, large=False):
    modes = pixels | handle << 2 | (16 if fail_scratch else 0) | (64 if dithered else 0) | (128 if large else 0)
    out = struct.pack("<HBB", flags, modes, block)
    for i, v in enumerate(geometry):
        out += struct.pack("<i", v) if flags & (1 << i) else struct.pack("<b", v)
    for c in colours:
        out += struct.pack("<I", c & 0xFFFFFFFF)
    if below_best or stream:
        out += struct.pack("<BB", below_best, stream)
    return out


STREAM_ALL = 1  # every fill streams, however small


#          bpp pad  h   w  dir top bot left right
write("gradient", "vertical-24", gradient(geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16)))
write("gradient", "horizontal-32-inside", gradient(geometry=(4, 3, 20, 30, 2, 4, 17, 5, 25)))
write("gradient", "diagonal-5-padded", gradient(geometry=(5, 1, 11, 13, 3, 2, 11, 1, 12)))
write("gradient", "diagonal-wide", gradient(geometry=(3, 2, 7, 120, 3, 1, 7, 1, 120)))
write("gradient", "one-pixel", gradient(geometry=(3, 0, 1, 1, 2, 1, 1, 1, 1)))
write("gradient", "falling-channels", gradient(geometry=(3, 0, 4, 2, 1, 1, 4, 1, 2), colours=(200, 200, 200, 100, 100, 100)))
write("gradient", "colour-high-bits", gradient(geometry=(4, 0, 5, 5, 3, 1, 5, 1, 5), colours=(0x1234FF, -1, 0x80000000, 7, 0x100, -256)))
write("gradient", "unknown-direction", gradient(geometry=(3, 0, 9, 16, 4, 1, 9, 1, 16)))
write("gradient", "right-past-width", gradient(geometry=(3, 0, 9, 16, 1, 1, 9, 1, 17)))
write("gradient", "top-zero", gradient(geometry=(3, 0, 9, 16, 2, 0, 9, 1, 16)))
write("gradient", "empty-rectangle", gradient(geometry=(3, 0, 9, 16, 3, 5, 4, 1, 16)))
write("gradient", "two-bytes-per-pixel", gradient(geometry=(2, 0, 9, 16, 1, 1, 9, 1, 16)))
write("gradient", "negative-padding", gradient(geometry=(3, -1, 9, 16, 1, 1, 9, 1, 16)))
write("gradient", "null-pixels", gradient(pixels=1, geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16)))
write("gradient", "past-the-top", gradient(pixels=2, geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16)))
write("gradient", "handle-zero", gradient(handle=1, geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16)))
write("gradient", "handle-out-of-range", gradient(handle=2, geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16)))
write("gradient", "handle-freed", gradient(handle=3, geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16)))
write("gradient", "short-block", gradient(block=0x80 | 40, geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16)))
write("gradient", "longer-block", gradient(block=0x80 | 100, geometry=(3, 0, 9, 16, 2, 1, 9, 1, 16)))
write("gradient", "no-scratch-vertical", gradient(fail_scratch=True, geometry=(4, 0, 9, 16, 1, 1, 9, 1, 16)))
write("gradient", "no-scratch-horizontal", gradient(fail_scratch=True, geometry=(3, 0, 9, 16, 2, 1, 9, 1, 16)))
# Every geometry field 32 bits wide: a bitmap too large to place, so it is
# put where it would end past the top of the address space.
write("gradient", "huge-bitmap", gradient(flags=0x1FF, geometry=(4, 0, 40000, 40000, 1, 1, 2, 1, 2)))
write("gradient", "size-overflows", gradient(flags=0x1FF, geometry=(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 3, 1, 1, 1, 1)))
write("gradient", "large-bitmap-placed", gradient(flags=0x14C, geometry=(4, 16, 600, 1500, 2, 1, 600, 1, 1500), large=True))


# tables: handle capacity (a byte; bit 7 asks for 16 bits more), u16 search
# start; slot capacity, u16 search start, u16 inUse, u8 density, u32 seed;
# then commands, each an opcode byte and its arguments.
def tables(handle_capacity=8, handle_start=1, slot_capacity=8, slot_start=1, in_use=0, density=0, seed=1, steps=b""):
    def capacity(c):
        return struct.pack("<BH", 0x80, c) if c > 31 else struct.pack("<B", c)
    return (capacity(handle_capacity) + struct.pack("<H", handle_start) + capacity(slot_capacity) +
            struct.pack("<HHBI", slot_start, in_use, density, seed) + steps)


def alloc_handle(size=16, tag=0x1234):
    return struct.pack("<BBHH", 0, 0, size, tag)  # kind 0 (even): size, then a 16-bit tag


def number(n):
    return struct.pack("<B", n)


def op(code, *args):
    return struct.pack("<B", code) + b"".join(args)


u32 = lambda v: struct.pack("<I", v)
A = alloc_handle
write("tables", "handles-lowest-free", tables(steps=op(0, A()[1:]) + op(0, A(0)[1:]) + op(0, A(7)[1:]) + op(2, number(1)) +
                                                op(2, number(2)) + op(1, number(2), u32(0)) + op(0, A(3)[1:]) + op(1, number(3), u32(0)) +
                                                op(0, A(5)[1:]) + op(2, number(3)) + op(1, number(3), u32(0)) + op(1, number(3), u32(0))))
write("tables", "handles-full", tables(handle_capacity=3, steps=op(0, A()[1:]) * 4 + op(2, number(4))))
write("tables", "handles-search-zero", tables(handle_start=0, steps=op(0, A()[1:]) + op(0, A()[1:])))
write("tables", "handles-search-past-capacity", tables(handle_start=40, steps=op(0, A()[1:]) + op(6, struct.pack("<H", 2)) + op(0, A()[1:])))
write("tables", "handles-no-capacity", tables(handle_capacity=0, handle_start=0, steps=op(0, A()[1:]) + op(2, number(0)) + op(1, number(1), u32(0))))
write("tables", "handles-wrapping-sizes", tables(steps=op(0, bytes([0xF0, 0, 0])) + op(0, bytes([0xF1]) + u32(0x10005)) + op(0, bytes([0xF8, 0, 0]))))
write("tables", "handles-system-refuses", tables(steps=op(9, A()[1:]) + op(10, A()[1:]) + op(0, A()[1:]) + op(11, number(1)) + op(2, number(1))))
write("tables", "handles-wide-numbers", tables(steps=op(0, A()[1:]) + op(2, bytes([0xF8])) + op(1, bytes([0xF9]), u32(0)) + op(2, bytes([0xF0]) + u32(1))))
write("tables", "handles-large-table", tables(handle_capacity=40000, handle_start=39998, steps=op(0, A()[1:]) * 3))
write("tables", "slots-lowest-free", tables(steps=op(3, bytes([0]), u32(11), u32(0)) + op(3, bytes([0]), u32(22), u32(0)) + op(3, bytes([0]), u32(33), u32(0)) +
                                            op(4, number(2), u32(0)) + op(5, number(2), u32(0)) + op(3, bytes([0]), u32(44), u32(0)) +
                                            op(4, number(2), u32(0)) + op(4, number(2), u32(0)) + op(5, number(3), u32(0))))
write("tables", "slots-zero-value", tables(steps=op(3, bytes([0xF0]), u32(0)) + op(3, bytes([0]), u32(0), u32(0)) + op(3, bytes([0xF8]), u32(5), u32(0))))
write("tables", "slots-corrupt", tables(slot_capacity=20, slot_start=0, in_use=65535, density=128, seed=99,
                                        steps=op(3, bytes([0]), u32(5), u32(0)) * 6 + op(4, number(3), u32(0)) + op(7, struct.pack("<HH", 50, 0)) +
                                        op(3, bytes([0]), u32(6), u32(0)) + op(4, number(21), u32(0)) + op(5, number(19), u32(0))))
write("tables", "slots-full", tables(slot_capacity=2, steps=op(3, bytes([0]), u32(1), u32(0)) * 3 + op(5, number(1), u32(0))))
write("tables", "no-tables", tables(steps=op(8, bytes([0]), u32(0)) + op(0, A()[1:]) + op(3, bytes([0]), u32(1), u32(0)) + op(5, number(1), u32(0)) +
                                     op(8, bytes([2]), u32(0)) + op(0, A()[1:]) + op(3, bytes([0]), u32(1), u32(0)) +
                                     op(8, bytes([1]), u32(0)) + op(0, A()[1:]) + op(2, number(1))))
write("tables", "unknown-and-query", tables(steps=op(12, u32(3), u32(1), u32(2)) + op(12, u32(19), u32(5), u32(6)) + op(13, u32(0), u32(0))))
# A rectangle of more than 8 MiB, which the fill streams past the cache at
# the library's own threshold; the others reach the streamed rows on small
# bitmaps, with the threshold lowered.
write("gradient", "streamed-vertical", gradient(flags=0x14C, geometry=(3, 1, 1100, 3000, 1, 1, 1100, 1, 3000), large=True))
write("gradient", "streamed-diagonal-32", gradient(geometry=(4, 0, 70, 120, 3, 1, 70, 1, 120), stream=STREAM_ALL))
write("gradient", "streamed-horizontal-odd-24", gradient(geometry=(3, 1, 33, 101, 2, 2, 31, 3, 99), stream=STREAM_ALL))
# Fills just either side of a lowered threshold: 16 x 16 x 3 bytes = 768.
write("gradient", "threshold-below", gradient(geometry=(3, 0, 16, 16, 1, 1, 16, 1, 16), stream=13))
write("gradient", "threshold-above", gradient(geometry=(3, 0, 16, 16, 1, 1, 16, 1, 16), stream=12))
# The sets below the best this processor runs (each counted modulo the
# number it runs).
write("gradient", "next-set-vertical-24", gradient(geometry=(3, 0, 9, 70, 1, 1, 9, 1, 70), below_best=1))
write("gradient", "second-set-horizontal-24", gradient(geometry=(3, 2, 9, 70, 2, 1, 9, 2, 69), below_best=2))
write("gradient", "third-set-diagonal-32", gradient(geometry=(4, 0, 20, 70, 3, 1, 20, 1, 70), below_best=3, stream=STREAM_ALL))


# The same shapes and refusals through "quorel_fillgradient_dithered".
def dithered(name, **request):
    write("gradient", "dithered-" + name, gradient(dithered=True, **request))


#                     bpp pad  h   w  dir top bot left right
dithered("vertical-24", geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16))
dithered("horizontal-32-inside", geometry=(4, 3, 20, 30, 2, 4, 17, 5, 25))
dithered("diagonal-5-padded", geometry=(5, 1, 11, 13, 3, 2, 11, 1, 12))
dithered("diagonal-wide", geometry=(3, 2, 7, 120, 3, 1, 7, 1, 120))
# Rectangles whose left and top are off the 8x8 matrix's grid, so that the
# matrix is laid on the picture, not on the rectangle.
dithered("vertical-offset-24", geometry=(3, 2, 40, 50, 1, 7, 29, 11, 47))
dithered("horizontal-offset-5", geometry=(5, 0, 30, 40, 2, 3, 30, 6, 33))
dithered("diagonal-offset-32", geometry=(4, 1, 33, 45, 3, 10, 21, 13, 44))
dithered("one-pixel", geometry=(3, 0, 1, 1, 2, 1, 1, 1, 1))
# Falling channels: the floor of a negative step goes down, not toward zero.
dithered("falling-channels", geometry=(3, 0, 12, 10, 3, 1, 12, 1, 10), colours=(200, 200, 200, 100, 0, 199))
dithered("colour-high-bits", geometry=(4, 0, 5, 5, 3, 1, 5, 1, 5), colours=(0x1234FF, -1, 0x80000000, 7, 0x100, -256))
# Long rows: many vectors a row, each set's whole-row loops.
dithered("horizontal-long-24", flags=0x14C, geometry=(3, 0, 20, 1000, 2, 1, 20, 1, 1000))
dithered("vertical-long-32", flags=0x14C, geometry=(4, 0, 60, 700, 1, 2, 59, 3, 699))
dithered("large-bitmap-placed", flags=0x14C, geometry=(4, 16, 600, 1500, 2, 1, 600, 1, 1500), large=True)
dithered("streamed-vertical", geometry=(3, 1, 110, 100, 1, 1, 110, 1, 100), stream=STREAM_ALL)
dithered("streamed-horizontal-32", flags=0x14C, geometry=(4, 0, 1000, 2600, 2, 1, 1000, 1, 2600), large=True)
dithered("streamed-diagonal-32", geometry=(4, 0, 70, 120, 3, 1, 70, 1, 120), stream=STREAM_ALL)
dithered("streamed-diagonal-odd-24", geometry=(3, 3, 50, 77, 3, 4, 45, 2, 75), stream=STREAM_ALL, below_best=1)
# Strips too long for the stack come from scratch memory; without it the
# fill writes nothing. Top to bottom never asks, so it fills all the same.
dithered("no-scratch-vertical", fail_scratch=True, geometry=(4, 0, 9, 16, 1, 1, 9, 1, 16))
# Strips too long for the stack, whose scratch memory fails.
dithered("no-scratch-horizontal", fail_scratch=True, flags=0x14C, geometry=(3, 0, 9, 500, 2, 1, 9, 1, 500))
dithered("no-scratch-diagonal", fail_scratch=True, flags=0x14C, geometry=(5, 0, 200, 200, 3, 1, 200, 1, 200))
dithered("no-scratch-diagonal-24", fail_scratch=True, flags=0x14C, geometry=(3, 2, 40, 600, 3, 3, 37, 5, 590))
dithered("no-scratch-streamed", fail_scratch=True, geometry=(4, 0, 100, 60, 2, 1, 100, 1, 60), stream=STREAM_ALL)
# A streamed plain left to right without its strip copies its own bottom row.
write("gradient", "no-scratch-streamed-plain",
      gradient(fail_scratch=True, geometry=(3, 0, 110, 100, 2, 1, 110, 1, 100), stream=STREAM_ALL))
dithered("unknown-direction", geometry=(3, 0, 9, 16, 0, 1, 9, 1, 16))
dithered("empty-rectangle", geometry=(3, 0, 9, 16, 3, 5, 4, 1, 16))
dithered("two-bytes-per-pixel", geometry=(2, 0, 9, 16, 1, 1, 9, 1, 16))
dithered("null-pixels", pixels=1, geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16))
dithered("past-the-top", pixels=2, geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16))
dithered("handle-freed", handle=3, geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16))
dithered("short-block", block=0x80 | 40, geometry=(3, 0, 9, 16, 1, 1, 9, 1, 16))
dithered("huge-bitmap", flags=0x1FF, geometry=(4, 0, 40000, 40000, 1, 1, 2, 1, 2))
