#!/usr/bin/env python3
"""Turns a quorel-bench JSON run into a table of ns per pixel and ratios.

Each fill is set beside memset and memcpy of the same bytes and pixman's
gradient of the same size and direction, all measured in the same run."""
import json
import re
import sys

DIRECTIONS = {1: "vertical", 2: "horizontal", 3: "diagonal"}


def args(name):
    return {k: int(v) for k, v in re.findall(r"(\w+):(\d+)", name)}


def main(path):
    runs = [b for b in json.load(open(path))["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    ns = {}
    for b in runs:
        kind = b["name"].split("/")[0]
        if "ns/px" in b:
            ns[(kind, tuple(sorted(args(b["name"]).items())))] = b["ns/px"] * 1e9
        else:
            ns[(kind, ())] = b["real_time"]

    def get(kind, **a):
        return ns.get((kind, tuple(sorted(a.items()))))

    print("| fill | bits | size | rectangle | ns/px | × memset | × memcpy | pixman ns/px | pixman ÷ fill |")
    print("|---|---|---|---|---|---|---|---|---|")
    for (kind, a) in sorted(ns, key=lambda k: (dict(k[1]).get("side", 0), dict(k[1]).get("inside", 0),
                                               dict(k[1]).get("bpp", 0), dict(k[1]).get("dir", 0))):
        if kind != "Fill":
            continue
        a = dict(a)
        fill = ns[(kind, tuple(sorted(a.items())))]
        memset = get("Memset", bpp=a["bpp"], side=a["side"])
        memcpy = get("Memcpy", bpp=a["bpp"], side=a["side"])
        pixman = get("Pixman", dir=a["dir"], bpp=a["bpp"], side=a["side"])
        print(f"| {DIRECTIONS[a['dir']]} | {8 * a['bpp']} | {a['side']}² | {'inside' if a['inside'] else 'whole'} "
              f"| {fill:.3f} | {fill / memset:.2f} | {fill / memcpy:.2f} | {pixman:.2f} | {pixman / fill:.1f} |")
    for name in ("FillOnePixel", "GetSlotThroughDispatch", "GetSlotDirect"):
        if (name, ()) in ns:
            print(f"\n{name}: {ns[(name, ())]:.1f} ns")


if __name__ == "__main__":
    main(sys.argv[1])
