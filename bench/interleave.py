#!/usr/bin/env python3
"""Runs Google Benchmark programs in turn, round after round, so that a
baseline and a change see the same machine load; prints per program and
benchmark the median, minimum and maximum real time of all repetitions
(the maximum shows a rare stall that the median hides), and of the peak
resident size a benchmark reports (its peak_MB counter), with the load
average before and after.

usage: bench/interleave.py ROUNDS FILTER PROGRAM...
"""
import json
import statistics
import subprocess
import sys

UNIT_MS = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}


def readable(ms):
    """A time in milliseconds, in the unit that shows its digits."""
    for unit, scale in (("ms", 1.0), ("us", 1e-3)):
        if ms >= 0.1 * scale:
            return f"{ms / scale:9.4f} {unit}"
    return f"{ms / 1e-6:9.2f} ns"


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    rounds, pattern, programs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    times = {program: {} for program in programs}
    peaks = {program: {} for program in programs}
    print("load before:", load_average())
    for _ in range(rounds):
        for program in programs:
            out = subprocess.run([program, "--benchmark_filter=" + pattern, "--benchmark_repetitions=3",
                                  "--benchmark_format=json"], capture_output=True, text=True, check=True).stdout
            for run in json.loads(out)["benchmarks"]:
                if run.get("run_type") == "iteration":
                    ms = run["real_time"] * UNIT_MS[run["time_unit"]]
                    times[program].setdefault(run["run_name"], []).append(ms)
                    if "peak_MB" in run:
                        peaks[program].setdefault(run["run_name"], []).append(run["peak_MB"])
    for program in programs:
        for name, values in times[program].items():
            print(f"{program:60s} {name:45s} median {readable(statistics.median(values))}"
                  f"  min {readable(min(values))}  max {readable(max(values))}  n={len(values)}")
            if name in peaks[program]:
                mb = peaks[program][name]
                print(f"{'':60s} {'':45s} peak   {statistics.median(mb):9.2f} MB"
                      f"  min {min(mb):9.2f} MB  max {max(mb):9.2f} MB")
    print("load after:", load_average())


if __name__ == "__main__":
    main()
