#!/usr/bin/env python3
"""Turns a quorel-bench JSON run into a table of ns per pixel and ratios.

Each fill is set beside memset and memcpy of the same bytes and pixman's
gradient of the same size and direction, all measured in the same run. Of
repeated measurements of one case the fastest counts: on a shared machine the
others are slowed by someone else's work."""
import json
import re
import sys

DIRECTIONS = {1: "vertical", 2: "horizontal", 3: "diagonal"}


def args(name):
    return {k: int(v) for k, v in re.findall(r"(\w+):(\d+)", name)}


def size(a):
    return f"{a['w']}²" if a["w"] == a["h"] else f"{a['w']}×{a['h']}"


def main(path):
    runs = [b for b in json.load(open(path))["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    ns = {}
    for b in runs:
        kind = b["name"].split("/")[0]
        if "ns/px" in b:
            key, value = (kind, tuple(sorted(args(b["name"]).items()))), b["ns/px"] * 1e9
        else:
            key, value = (kind, ()), b["cpu_time"]
        ns[key] = min(value, ns.get(key, value))

    def get(kind, **a):
        return ns.get((kind, tuple(sorted(a.items()))))

    def fmt(value, form):
        return "–" if value is None else format(value, form)

    print("| fill | bits | size | rectangle | ns/px | ns/row | × memset | × memcpy | pixman ns/px | pixman ÷ fill |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    fills = [dict(a) for (kind, a) in ns if kind == "Fill"]
    fills.sort(key=lambda a: (a["w"] * a["h"], a["w"] != a["h"], a["w"], a["inside"], a["bpp"], a["dir"]))
    for a in fills:
        fill = get("Fill", **a)
        memset = get("Memset", bpp=a["bpp"], w=a["w"], h=a["h"])
        memcpy = get("Memcpy", bpp=a["bpp"], w=a["w"], h=a["h"])
        pixman = get("Pixman", dir=a["dir"], bpp=a["bpp"], side=a["w"]) if a["w"] == a["h"] else None
        print(f"| {DIRECTIONS[a['dir']]} | {8 * a['bpp']} | {size(a)} | {'inside' if a['inside'] else 'whole'} "
              f"| {fill:.3f} | {fill * a['w']:.1f} | {fmt(memset and fill / memset, '.2f')} "
              f"| {fmt(memcpy and fill / memcpy, '.2f')} | {fmt(pixman, '.2f')} "
              f"| {fmt(pixman and pixman / fill, '.1f')} |")
    for name in ("FillOnePixel", "GetSlotThroughDispatch", "GetSlotDirect"):
        if (name, ()) in ns:
            print(f"\n{name}: {ns[(name, ())]:.1f} ns")


if __name__ == "__main__":
    main(sys.argv[1])
