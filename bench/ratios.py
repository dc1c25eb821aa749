#!/usr/bin/env python3
"""Pairs the kernel benchmarks (Google Benchmark JSON) and prints their ratios.

Each "<Op>Ours/<args>" is divided by "<Op>OpenCV/<args>" (the goal: at most 1.2);
the blur at radius 250 is also divided by the blur at radius 5 (the goal: at most
1.5). Times are real (wall) times per iteration in milliseconds.
"""
import json
import re
import sys


def main(path):
    with open(path) as f:
        data = json.load(f)
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        m = re.match(r"(\w+?)(Ours|OpenCV)/(.*?)(/min_time.*|/real_time.*|/repeats.*)?$", b["run_name"])
        if not m:
            continue
        op, who, args = m.group(1), m.group(2), m.group(3)
        ms = b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        times[(op, args, who)] = ms

    rows = []
    worst = 0.0
    for (op, args, who), ours in sorted(times.items()):
        if who != "Ours":
            continue
        ref = times.get((op, args, "OpenCV"))
        pretty = args.replace("depth:", "").replace("/sigma:", ", sigma ")
        if ref:
            ratio = ours / ref
            worst = max(worst, ratio)
            rows.append(f"| {op} | {pretty} | {ours:.1f} | {ref:.1f} | {ratio:.2f} | {'yes' if ratio <= 1.2 else 'NO'} |")
        else:
            rows.append(f"| {op} | {pretty} | {ours:.1f} | - | - | (no OpenCV equivalent) |")
    print("| kernel | depth, args | ours ms | OpenCV ms | ours / OpenCV | <= 1.2 |")
    print("|---|---|---|---|---|---|")
    print("\n".join(rows))
    print()
    for depth in (8, 16):
        small = times.get(("Blur", f"depth:{depth}/sigma:5", "Ours"))
        large = times.get(("Blur", f"depth:{depth}/sigma:250", "Ours"))
        if small and large:
            r = large / small
            print(f"Gaussian blur {depth}-bit: radius 250 / radius 5 = {large:.1f} / {small:.1f} ms = {r:.2f}"
                  f" ({'within' if r <= 1.5 else 'OVER'} the 1.5 goal)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
