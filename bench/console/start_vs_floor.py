#!/usr/bin/env python3
"""The console's start and memory against the floor.

The floor (bench/console/start_floor.cpp) is a plain GTK 3 + WebKitGTK
program that shows one small page in an 800 x 600 window. Round after round
the floor and the console are started in turn (the order alternating), each
in a fresh prefix; the console as installed: `rlxsetup -install`, RLX.exe,
rlxnews.exe and data.edb in the program folder, the stand-in engines running
(with the demo scenario unless --quiet). For each start it takes

- start to painted: from starting the program to its page's first paint on
  screen. The console shows its main window transparent and drops its
  splash window once the main page has painted (CDlgMain::Reveal), so it
  has painted when its 800-pixel-wide main window exists and the splash
  window is gone; the floor renames its window at the same moment of its
  page. Both are seen the same way, by polling the display's window tree;
- shown: the main window exists (mapped), for reference;
- PSS: the proportional set size summed over the program and every process
  below it (the web and network processes, a news run still going) a few
  seconds after it painted.

It prints every run, then per program the median and minimum of each figure
and the console's medians over the floor's, with the load average before
and after: the machine may be shared.

usage: xvfb-run -a -s "-screen 0 1280x1024x24" bench/console/start_vs_floor.py \
           [--build DIR] [--rounds N] [--settle SECONDS] [--quiet]

Needs xwininfo (x11-utils). Build Release (or RelWithDebInfo) first.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CAPTION = '"Norvane Vudizevi Zadozazo"'
FLOOR_PAINTED = '"Start floor: painted"'
PROGRAM_FOLDER = os.path.join("drive_c", "Program Files", "Norvane", "Vudizevi Zadozazo")
POLL_SECONDS = 0.01
GIVE_UP_SECONDS = 30


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def window_lines():
    """The display's top-level windows, one xwininfo line each."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line.strip().startswith("0x")]


def width_of(line):
    """The width of an xwininfo tree line ("... 800x624+240+200 ..."), or 0."""
    # The geometry is WIDTHxHEIGHT followed by its offsets; the window's id
    # (0x200022) may look alike once its "x" is taken out, so the offsets
    # are part of the match.
    match = re.search(r"\s(\d+)x\d+[+-]-?\d+[+-]-?\d+", line)
    return int(match.group(1)) if match else 0


def console_state(lines):
    """(shown, painted) of the console: its main window exists; and it does
    with the splash window (narrower, same caption) gone."""
    ours = [line for line in lines if CAPTION in line]
    shown = any(width_of(line) >= 800 for line in ours)
    splash = any(0 < width_of(line) < 800 for line in ours)
    return shown, shown and not splash


def floor_state(lines):
    painted = any(FLOOR_PAINTED in line for line in lines)
    return painted, painted


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


def process_tree(root_pid):
    """The pid, comm and CPU seconds (its own and its reaped children's) of
    `root_pid` and of every process below it."""
    parents = {}
    names = {}
    cpu = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The name is in parentheses and may hold blanks.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        parents[int(entry)] = int(fields[1])
        names[int(entry)] = name
        # utime, stime, cutime, cstime (stat fields 14 to 17).
        cpu[int(entry)] = sum(int(v) for v in fields[11:15]) / TICKS_PER_SECOND
    tree = {root_pid}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                grew = True
    return [(pid, names.get(pid, "?"), cpu.get(pid, 0.0)) for pid in sorted(tree)]


class ConsoleSetup:
    """A fresh prefix with the console installed and the engines running."""

    def __init__(self, build, quiet):
        self.build = build
        self.prefix = tempfile.mkdtemp(prefix="rlx-start-bench.")
        self.env = dict(os.environ, RLX_PREFIX=self.prefix)
        subprocess.run([os.path.join(build, "setup", "rlxsetup"), "-install"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        folder = os.path.join(self.prefix, PROGRAM_FOLDER)
        os.makedirs(os.path.join(folder, "Logs"), exist_ok=True)
        for source, name in (("bin/RLX", "RLX.exe"), ("bin/rlxnews", "rlxnews.exe"), ("data.edb", "data.edb")):
            shutil.copy(os.path.join(build, source), os.path.join(folder, name))
        self.program = [os.path.join(folder, "RLX.exe")]
        engines = [os.path.join(build, "sim", "rlx-engines"), "--prefix", self.prefix]
        scenario = [] if quiet else ["--scenario", os.path.join(ROOT, "sim", "scenarios", "demo.scenario")]
        self.engines = subprocess.Popen(engines + scenario, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.run(engines + ["ctl", "status"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)

    def close(self):
        self.engines.terminate()
        self.engines.wait()
        shutil.rmtree(self.prefix, ignore_errors=True)


class FloorSetup:
    def __init__(self, build):
        self.prefix = tempfile.mkdtemp(prefix="rlx-floor-bench.")
        self.env = dict(os.environ, RLX_PREFIX=self.prefix)
        self.program = [os.path.join(build, "bench", "console", "start_floor")]

    def close(self):
        shutil.rmtree(self.prefix, ignore_errors=True)


def run_once(kind, args):
    """One start: {'shown': ms, 'painted': ms, 'cpu': seconds by painted,
    'pss': kB, 'parts': {comm: kB}}; None when it never painted."""
    setup = ConsoleSetup(args.build, args.quiet) if kind == "console" else FloorSetup(args.build)
    state = console_state if kind == "console" else floor_state
    try:
        start = time.monotonic()
        program = subprocess.Popen(setup.program, env=setup.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        shown_ms = None
        while True:
            elapsed = time.monotonic() - start
            shown, painted = state(window_lines())
            if shown and shown_ms is None:
                shown_ms = elapsed * 1000
            if painted:
                painted_ms = elapsed * 1000
                cpu = sum(seconds for _, _, seconds in process_tree(program.pid))
                break
            if program.poll() is not None or elapsed > GIVE_UP_SECONDS:
                print(f"{kind}: ended or not painted within {GIVE_UP_SECONDS} s (status {program.poll()}); "
                      "this start is left out", flush=True)
                return None
            time.sleep(POLL_SECONDS)
        time.sleep(args.settle)
        parts = {}
        for pid, name, _ in process_tree(program.pid):
            parts[name] = parts.get(name, 0) + pss_kb(pid)
        return {"shown": shown_ms, "painted": painted_ms, "pss": sum(parts.values()), "parts": parts,
                "cpu": cpu}
    finally:
        # The whole session: the program and its web processes.
        try:
            os.killpg(program.pid, signal.SIGTERM)
        except (OSError, UnboundLocalError):
            pass
        try:
            program.wait(timeout=10)
        except (subprocess.TimeoutExpired, UnboundLocalError):
            pass
        setup.close()


def summary(values):
    return statistics.median(values), min(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=3.0, help="seconds after painted before PSS is read")
    parser.add_argument("--quiet", action="store_true", help="engines without the demo scenario")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("start_vs_floor: no display (run it under xvfb-run)")
    kinds = ("floor", "console")
    results = {kind: [] for kind in kinds}
    print("load before:", load_average(), flush=True)
    # One start of each first, not counted: the files they read are cached.
    for kind in kinds:
        run_once(kind, args)
    for round_index in range(args.rounds):
        order = kinds if round_index % 2 == 0 else tuple(reversed(kinds))
        for kind in order:
            run = run_once(kind, args)
            if run is None:
                continue
            results[kind].append(run)
            parts = ", ".join(f"{name} {kb / 1024:.1f}" for name, kb in sorted(run["parts"].items()))
            print(f"round {round_index + 1} {kind:7s} shown {run['shown']:7.0f} ms  painted {run['painted']:7.0f} ms"
                  f"  CPU {run['cpu']:5.2f} s"
                  f"  PSS {run['pss'] / 1024:6.1f} MB ({parts})  load {load_average()}", flush=True)
    print("load after:", load_average())
    medians = {}
    for kind in kinds:
        painted = summary([r["painted"] for r in results[kind]])
        shown = summary([r["shown"] for r in results[kind]])
        pss = summary([r["pss"] / 1024 for r in results[kind]])
        cpu = summary([r["cpu"] for r in results[kind]])
        medians[kind] = (painted[0], pss[0])
        print(f"{kind:7s} start to painted median {painted[0]:6.0f} ms  min {painted[1]:6.0f} ms   "
              f"shown median {shown[0]:6.0f} ms   CPU by painted median {cpu[0]:5.2f} s   PSS median {pss[0]:6.1f} MB  min {pss[1]:6.1f} MB"
              f"   (n={len(results[kind])})")
    print(f"console / floor: start to painted {medians['console'][0] / medians['floor'][0]:.2f}x, "
          f"PSS {medians['console'][1] / medians['floor'][1]:.2f}x (medians)")


if __name__ == "__main__":
    main()
