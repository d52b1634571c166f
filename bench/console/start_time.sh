#!/usr/bin/env bash
# The console's start, measured: the time from starting RLX to its main
# window on the screen (the 800-pixel-wide window, which exists once shown;
# the splash is narrower), over several runs against the stand-in engines in
# a fresh prefix with the default configuration, then the resident memory of
# the console and of the web processes it started. Needs a display and
# xwininfo (x11-utils):
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" bench/console/start_time.sh [build dir] [runs]
#
# Prints each run's milliseconds, the median, and the memory figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-$root/build}
runs=${2:-5}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/rlx-bench.XXXXXX")
export RLX_PREFIX=$prefix
engines=""
console=""
cleanup() {
  [ -n "$console" ] && kill "$console" 2>/dev/null && wait "$console" 2>/dev/null || true
  [ -n "$engines" ] && kill "$engines" 2>/dev/null && wait "$engines" 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

"$dir/setup/rlxsetup" -install
"$dir/sim/rlx-engines" --prefix "$prefix" --scenario "$root/sim/scenarios/demo.scenario" >/dev/null 2>&1 &
engines=$!
# Every wait below has a limit, so that a start that never ends fails
# instead of hanging.
ready=""
for _ in $(seq 1 100); do
  "$dir/sim/rlx-engines" --prefix "$prefix" ctl status >/dev/null 2>&1 && { ready=1; break; }
  sleep 0.1
done
[ -n "$ready" ] || { echo "the stand-in engines did not answer within 10 s" >&2; exit 1; }
limit_ms=60000

main_window_shown() {
  xwininfo -root -tree 2>/dev/null | grep -q '"Norvane Vudizevi Zadozazo": ("RLX" "RLX")  800x'
}

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
# Every process below `pid`, by parent links.
descendants() {
  local pid=$1 child
  for child in $(ps -o pid= --ppid "$pid"); do
    echo "$child"
    descendants "$child"
  done
}

times=()
for run in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$dir/bin/RLX" 2>/dev/null &
  console=$!
  until main_window_shown; do
    kill -0 "$console" 2>/dev/null || { echo "RLX ended before its window showed" >&2; exit 1; }
    if [ $((($(date +%s%N) - start) / 1000000)) -ge "$limit_ms" ]; then
      echo "RLX did not show its main window within $((limit_ms / 1000)) s" >&2
      exit 1
    fi
    sleep 0.005
  done
  end=$(date +%s%N)
  ms=$(((end - start) / 1000000))
  times+=("$ms")
  echo "run $run: ${ms} ms"
  if [ "$run" -eq "$runs" ]; then
    sleep 3  # the page settled, the first polls done
    echo "RSS RLX: $(rss_kib "$console") KiB"
    for pid in $(descendants "$console"); do
      echo "RSS $(cat "/proc/$pid/comm" 2>/dev/null || echo "?") ($pid): $(rss_kib "$pid") KiB"
    done
  fi
  kill "$console"
  wait "$console" 2>/dev/null || true
  console=""
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
echo "median: ${median} ms over ${runs} runs"
