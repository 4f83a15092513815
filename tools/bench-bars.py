#!/usr/bin/env python3
"""Prints the speed bars: for each line of bars.tsv, the ratio of our
benchmark's time to the peer's (or to a fixed time), the bar and whether the
ratio meets it. Reads the JSON results that run-bench.sh kept per binary."""
import json
import os
import re
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(results_dir):
    times = {}
    for name in os.listdir(results_dir):
        if not name.endswith(".json"):
            continue
        binary = name[:-5]
        try:
            with open(os.path.join(results_dir, name)) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
                continue
            times[(binary, b["name"])] = b["real_time"] * UNITS.get(b.get("time_unit", "ns"), 1e-9)
    return times


def fixed_time(text):
    m = re.fullmatch(r"([0-9.]+)(ns|us|ms|s)", text.strip())
    return float(m.group(1)) * UNITS[m.group(2)] if m else None


def main():
    bars, results = sys.argv[1], sys.argv[2]
    times = load(results)
    rows = []
    with open(bars) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) != 5:
                rows.append((line, "", "", "bad line"))
                continue
            label, binary, ours, peer, bar = cols
            mine = times.get((binary, ours))
            theirs = fixed_time(peer)
            if theirs is None:
                theirs = times.get((binary, peer))
            if mine is None or not theirs:
                rows.append((label, "-", bar, "not measured"))
                continue
            ratio = mine / theirs
            try:
                verdict = "met" if ratio <= float(bar) else "NOT met"
            except ValueError:
                verdict = "reported"  # no bar: the ratio is reported alone
            rows.append((label, "%.2f" % ratio, bar, verdict))
    width = max([len(r[0]) for r in rows] + [5])
    print()
    print("Speed bars (our time / the peer's; met when at most the bar)")
    print("%-*s  %7s  %5s  %s" % (width, "", "ratio", "bar", ""))
    for label, ratio, bar, verdict in rows:
        print("%-*s  %7s  %5s  %s" % (width, label, ratio, bar, verdict))


if __name__ == "__main__":
    main()
