#!/usr/bin/env python3
"""python_host.py: a complete quorel host in Python 3, standard library only.

It does what minimal_host.c does, in the same order: loads the library with
ctypes, prepares its thread with tables of its own, finds "quorel_fillgradient"
in the library's function table, paints a diagonal gradient into a small
bottom-up bitmap, checks every pixel against the blend's formulas, and writes
the picture as gradient.bmp -- the same bytes as minimal_host.c writes.

Run:  python3 python_host.py [LIBRARY [OUT.bmp]]
LIBRARY defaults to the library of the installed tree this file lies in
(share/doc/quorel/examples/ -> lib/libquorel.so, or bin/quorel.dll on
Windows); OUT.bmp to gradient.bmp. Exit status 0 when every step and every
pixel is right.
"""
import ctypes
import os
import struct
import sys

# ---- 1. The records, as quorel.h lays them out ---------------------------------------
#
# Every record is packed (_pack_ = 1: no gaps between fields) and little-endian.
# Fields that hold addresses -- and value and extra of a request -- are as wide
# as an address: c_size_t is 4 bytes in a 32-bit Python and 8 in a 64-bit one,
# which must match the library's build.

ADDRESS = ctypes.c_size_t


class ApiRequest(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("value", ADDRESS), ("extra", ADDRESS), ("reserved1", ctypes.c_ubyte * 12),
                ("command", ctypes.c_uint32), ("routine", ADDRESS), ("reserved2", ctypes.c_ubyte * 8),
                ("arguments", ctypes.c_ubyte * 64)]


class LibraryTable(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("link", ADDRESS), ("count", ctypes.c_uint16), ("entries", ADDRESS)]


class FunctionEntry(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("name", ADDRESS), ("routine", ADDRESS), ("paramCount", ctypes.c_uint16), ("paramTypes", ADDRESS)]


class GradientRequest(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("pixels", ADDRESS)] + [(name, ctypes.c_int32) for name in (
        "bytesPerPixel", "rowPadding", "bitmapHeight", "bitmapWidth", "direction", "top", "bottom", "left", "right",
        "startRed", "startGreen", "startBlue", "endRed", "endGreen", "endBlue")]


def handle_table(capacity):
    """A HandleTable of `capacity` entries (entry 0 included), fresh: every entry
    free, the search starting at 1."""
    class HandleTable(ctypes.Structure):
        _pack_ = 1
        _fields_ = [("searchStart", ctypes.c_uint16), ("capacity", ctypes.c_uint16), ("blocks", ADDRESS * capacity)]
    return HandleTable(searchStart=1, capacity=capacity)


def slot_table(capacity):
    """A SlotTable: its values are 32-bit on every target."""
    class SlotTable(ctypes.Structure):
        _pack_ = 1
        _fields_ = [("searchStart", ctypes.c_uint16), ("inUse", ctypes.c_uint16), ("capacity", ctypes.c_uint16),
                    ("values", ctypes.c_uint32 * capacity)]
    return SlotTable(searchStart=1, capacity=capacity)


WIDE = ctypes.sizeof(ADDRESS) == 8
assert ctypes.sizeof(ApiRequest) == (48 if WIDE else 36) + 64
assert ctypes.sizeof(FunctionEntry) == (26 if WIDE else 14)
assert ctypes.sizeof(GradientRequest) == (68 if WIDE else 64)

INTERFACE_VERSION = 5000
INIT_THREAD, CALL_FUNCTION, ALLOC_HANDLE, FREE_HANDLE, HANDLE_TO_POINTER = 0, 1, 2, 4, 6
DIAGONAL = 3
ARGUMENT_HANDLE_OFFSET = 30

# A routine of the host, as a called function has it: void routine(ArgumentBlock*).
# A callback made from a Python function must stay referenced for as long as
# the library may call it, or Python frees it.
HostRoutine = ctypes.CFUNCTYPE(None, ctypes.c_void_p)

# ---- 2. Pixels ---------------------------------------------------------------------
#
# A 50 x 30 picture, 3 bytes per pixel (blue, green, red), each row followed by
# 2 bytes of padding so that rows are 4-byte aligned as BMP files want. Rows are
# stored bottom-up: the picture's top row is the last in memory.

WIDTH, HEIGHT, BYTES_PER_PIXEL, PADDING = 50, 30, 3, 2
STRIDE = WIDTH * BYTES_PER_PIXEL + PADDING


def pixel_offset(x, y):
    """Column x and row y count from 1 at the top left, as the request does."""
    return (HEIGHT - y) * STRIDE + (x - 1) * BYTES_PER_PIXEL


def channel(start, end, t, n):
    """start + (end - start) * t / n, the division truncating toward zero."""
    product = (end - start) * t
    step = abs(product) // n
    return start + (step if product >= 0 else -step)


def check_pixels(pixels, g):
    """Every pixel of the diagonal blend -- step dx + dy of W + H -- and every
    padding byte, which the library never writes."""
    wrong = 0
    n = WIDTH + HEIGHT
    for y in range(1, HEIGHT + 1):
        for x in range(1, WIDTH + 1):
            t = (x - 1) + (y - 1)
            want = [channel(g.startBlue, g.endBlue, t, n), channel(g.startGreen, g.endGreen, t, n),
                    channel(g.startRed, g.endRed, t, n)]
            at = pixel_offset(x, y)
            got = list(pixels[at:at + 3])
            if got != want:
                wrong += 1
                if wrong <= 5:
                    print("pixel (%d,%d) is %s (BGR), expected %s" % (x, y, got, want), file=sys.stderr)
        row_end = (HEIGHT - y) * STRIDE + WIDTH * BYTES_PER_PIXEL
        if any(pixels[row_end:row_end + PADDING]):
            wrong += 1
            print("the padding of row %d was written" % y, file=sys.stderr)
    return wrong == 0


def write_bmp(path, pixels):
    """A BMP file is the same bottom-up pixel array behind a 54-byte header."""
    size = STRIDE * HEIGHT
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + size, 0, 0, 54, 40, WIDTH, HEIGHT, 1, 24, 0, size,
                         0, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(header + bytes(pixels))


# ---- 3. The host, step by step -----------------------------------------------------


def default_library():
    prefix = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..")
    installed = os.path.join(prefix, "bin", "quorel.dll") if os.name == "nt" else \
        os.path.join(prefix, "lib", "libquorel.so")
    if os.path.exists(installed):
        return os.path.normpath(installed)
    return "quorel.dll" if os.name == "nt" else "libquorel.so"


def main():
    library_path = sys.argv[1] if len(sys.argv) > 1 else default_library()
    out_path = sys.argv[2] if len(sys.argv) > 2 else "gradient.bmp"

    # Load the library and find its one entry. CDLL calls with the C calling
    # convention, cdecl on 32-bit Windows too.
    try:
        library = ctypes.CDLL(library_path)
        dispatch = library.DispatchAPI
    except (OSError, AttributeError) as error:
        print("cannot use %s: %s" % (library_path, error), file=sys.stderr)
        return 1
    dispatch.argtypes = [ctypes.POINTER(ApiRequest)]
    dispatch.restype = ctypes.c_int32

    def send(command, value=0, extra=0, routine=0, arguments=None):
        """Every request is an ApiRequest; the answer comes back in its fields."""
        request = ApiRequest(value=value, extra=extra, command=command, routine=routine)
        if arguments is not None:
            request.arguments[:] = arguments
        dispatch(ctypes.byref(request))
        return request

    # The thread's two tables live in this host's memory: keep them referenced
    # while the library holds their addresses, or Python frees what the
    # library goes on using. The routine named with them is kept by the
    # library and never called: like minimal_host.c, name one that does nothing.
    handles, slots = handle_table(16), slot_table(16)
    host_routine = HostRoutine(lambda arguments: None)

    # Prepare this thread (each Python thread that uses the tables sends its
    # own). The answer: extra = the interface version, value = the function table.
    answer = send(INIT_THREAD, ctypes.addressof(handles), ctypes.addressof(slots),
                  ctypes.cast(host_routine, ctypes.c_void_p).value)
    if answer.extra != INTERFACE_VERSION:
        print("interface version %d, this host knows %d" % (answer.extra, INTERFACE_VERSION), file=sys.stderr)
        return 1

    # Find "quorel_fillgradient" among the table's entries, which stand back to
    # back; copy each one out of the library's memory before reading it.
    table = LibraryTable.from_buffer_copy(ctypes.string_at(answer.value, ctypes.sizeof(LibraryTable)))
    fill = 0
    for i in range(table.count):
        entry_bytes = ctypes.string_at(table.entries + i * ctypes.sizeof(FunctionEntry), ctypes.sizeof(FunctionEntry))
        entry = FunctionEntry.from_buffer_copy(entry_bytes)
        if ctypes.string_at(entry.name) == b"quorel_fillgradient":
            fill = entry.routine
    if fill == 0:
        print("the library offers no quorel_fillgradient", file=sys.stderr)
        return 1

    # The request: a diagonal blend from orange to blue over the whole picture,
    # column 1, row 1 (top left) to column 50, row 30 (bottom right).
    pixels = (ctypes.c_ubyte * (STRIDE * HEIGHT))()
    gradient = GradientRequest(pixels=ctypes.addressof(pixels), bytesPerPixel=BYTES_PER_PIXEL, rowPadding=PADDING,
                               bitmapHeight=HEIGHT, bitmapWidth=WIDTH, direction=DIAGONAL, top=1, bottom=HEIGHT,
                               left=1, right=WIDTH, startRed=0xFF, startGreen=0x7A, startBlue=0x00, endRed=0x20,
                               endGreen=0x40, endBlue=0xFF)

    # The request travels in a handle: allocate one big enough (0 = refused),
    # take its data address (0 = no such handle), and copy the request in. The
    # data are 2 bytes into a block, so not aligned: copy, never cast.
    ok = True
    handle = send(ALLOC_HANDLE, ctypes.sizeof(gradient)).value
    data = send(HANDLE_TO_POINTER, handle).value if handle != 0 else 0
    if data == 0:
        print("no handle for the request", file=sys.stderr)
        ok = False
    else:
        ctypes.memmove(data, ctypes.byref(gradient), ctypes.sizeof(gradient))

        # Call: the handle's number goes at byte 30 of the arguments, 4 bytes, little-endian.
        arguments = bytearray(64)
        arguments[ARGUMENT_HANDLE_OFFSET:ARGUMENT_HANDLE_OFFSET + 4] = struct.pack("<I", handle)
        send(CALL_FUNCTION, routine=fill, arguments=arguments)

        ok = check_pixels(bytes(pixels), gradient)
        if ok:
            write_bmp(out_path, pixels)

    # Give the handle back, and take the tables back from the library before
    # they may go: a later InitThread replaces the addresses it keeps.
    if handle != 0:
        send(FREE_HANDLE, handle)
    send(INIT_THREAD)
    if ok:
        print("wrote %s: %dx%d, every pixel of the diagonal gradient checked" % (out_path, WIDTH, HEIGHT))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
