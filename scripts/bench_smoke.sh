#!/usr/bin/env bash
# Runs every benchmark program once, briefly, so that a benchmark that
# fails, reports an error or hangs is caught; the figures are not looked at.
#
#   scripts/bench_smoke.sh [seconds per program]
#
# Builds in the test build tree (./build unless RLX_BUILD_DIR says
# otherwise, where scripts/test.sh has built the benchmarks already), then
# runs the programs listed in <build>/bench_programs.txt side by side, all
# on one virtual display when there is none: each Google Benchmark program
# with a minimal time per benchmark, each plain program as it is, then the
# console's start against its floor (bench/console/start_vs_floor.py, one
# round, which fails when either never paints). Each runs
# under `timeout` (default 240 s; a lost answer ends a benchmark itself
# after 30 s). A program fails when it exits non-zero, runs out of time, or
# reports a benchmark that ended with an error (SkipWithError); the script
# then prints the failures' output and exits 1. Each program's output and
# report are kept in <build>/bench-smoke/logs/ until the next run.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

limit=${1:-240}
dir=${RLX_BUILD_DIR:-$RLX_ROOT/build}

if [ "${RLX_BENCH_SMOKE_RUN:-}" != 1 ]; then
  start=$(date +%s)
  RLX_PACKAGES+=(x11-utils)  # xwininfo, for the start against the floor
  rlx_ensure_packages
  rlx_build "$dir" -DRLX_BUILD_BENCH=ON
  wrap=()
  if [ -z "${DISPLAY:-}" ]; then
    wrap=(xvfb-run -a -s "-screen 0 1280x1024x24")
  fi
  status=0
  RLX_BENCH_SMOKE_RUN=1 "${wrap[@]}" "$0" "$limit" || status=$?
  echo "bench smoke: $(($(date +%s) - start)) s in all"
  exit "$status"
fi

out=$dir/bench-smoke
rm -rf "$out"
mkdir -p "$out/logs"
# The programs' prefixes and trees go to a temporary folder of their own,
# removed at the end: it stays short, as the paths of the stand-in engines'
# sockets in it must.
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/rlx-bench-smoke.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

# True when the JSON report `$1` lists at least one benchmark and none that
# ended with an error.
report_clean() {
  python3 - "$1" <<'EOF'
import json, sys
try:
    with open(sys.argv[1]) as f:
        runs = json.load(f).get("benchmarks", [])
except (OSError, ValueError) as e:
    sys.exit(f"no report: {e}")
errors = [f"{b['name']}: {b.get('error_message', '')}" for b in runs if b.get("error_occurred")]
for line in errors:
    print("error:", line)
sys.exit(1 if errors or not runs else 0)
EOF
}

# run_one <kind> <name> <command...>: runs the command under the time
# limit, its output in logs/<name>.log, and records pass or fail in
# logs/<name>.result; a benchmark program's report must be clean too.
run_one() {
  local kind=$1 name=$2 log=$out/logs/$2.log began status=0
  shift 2
  began=$(date +%s)
  timeout -k 10 "$limit" "$@" >"$log" 2>&1 || status=$?
  local verdict=pass
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    verdict="fail (no end within $limit s)"
  elif [ "$status" -ne 0 ]; then
    verdict="fail (exit $status)"
  elif [ "$kind" = benchmark ] && ! report_clean "$out/logs/$name.json" >>"$log" 2>&1; then
    verdict="fail (a benchmark reported an error)"
  fi
  echo "$name: $verdict in $(($(date +%s) - began)) s" >"$out/logs/$name.result"
}

names=()
while read -r kind path; do
  [ -n "$path" ] || continue
  name=$(basename "$path")
  names+=("$name")
  if [ "$kind" = benchmark ]; then
    run_one benchmark "$name" "$path" --benchmark_min_time=0.01 --benchmark_out="$out/logs/$name.json" \
      --benchmark_out_format=json &
  else
    run_one program "$name" "$path" &
  fi
  # At most as many programs at once as there are processors.
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do
    wait -n || true
  done
done <"$dir/bench_programs.txt"
names+=(start_vs_floor)
run_one program start_vs_floor "$RLX_ROOT/bench/console/start_vs_floor.py" --build "$dir" --rounds 1 --settle 0.5 &
wait

failed=0
for name in "${names[@]}"; do
  cat "$out/logs/$name.result"
  if ! grep -q ": pass in" "$out/logs/$name.result"; then
    failed=1
    echo "---- $name" >&2
    tail -n 40 "$out/logs/$name.log" >&2
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "bench smoke: failed (logs in $out/logs)" >&2
  exit 1
fi
echo "bench smoke: ${#names[@]} programs passed"
