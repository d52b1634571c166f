#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in ./build-fuzz and runs each for a fixed time.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# RLX_FUZZ_BUILD_DIR names another tree configured with RLX_FUZZ=ON (CI's
# AddressSanitizer tree); a tree that is not configured yet is configured
# here for the fuzz targets alone. Each target starts from its committed
# seeds in fuzz/corpus/<target>/ and grows a scratch corpus in
# <tree>/corpus/<target>/; the targets run side by side (RLX_FUZZ_JOBS at
# once, the number of processors unless set), and a finding fails the
# script with the failing input in <tree>/findings/.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

seconds=${1:-30}
shift || true

RLX_PACKAGES+=(clang libclang-rt-14-dev)
rlx_ensure_packages
dir=${RLX_FUZZ_BUILD_DIR:-$RLX_ROOT/build-fuzz}
if [ ! -f "$dir/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S "$RLX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRLX_FUZZ=ON \
    -DRLX_BUILD_TESTS=OFF -DRLX_BUILD_BENCH=OFF
fi
if [ ! -f "$dir/fuzz_targets.txt" ]; then
  echo "fuzz.sh: $dir is not configured with RLX_FUZZ=ON" >&2
  exit 2
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < "$dir/fuzz_targets.txt"
cmake --build "$dir" --target "${targets[@]}"

mkdir -p "$dir/findings" "$dir/logs"

# fuzz_one <target>: runs one target for the given time; its exit status
# goes to logs/<target>.status.
fuzz_one() {
  local target=$1 status=0
  local seeds=$RLX_ROOT/fuzz/corpus/$target corpus=$dir/corpus/$target log=$dir/logs/$target.log
  mkdir -p "$corpus" "$seeds"
  rm -f "$dir/findings/$target-"* "$dir/logs/$target.status"
  "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$target-" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  echo "$status" >"$dir/logs/$target.status"
}

# Each target is one single-threaded process that runs for a fixed time, so
# they run side by side, one per processor: every target still gets its full
# time, and the step takes the time of a few targets instead of all of them.
jobs=${RLX_FUZZ_JOBS:-$(nproc)}
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

failed=0
for target in "${targets[@]}"; do
  log=$dir/logs/$target.log
  status=$(cat "$dir/logs/$target.status" 2>/dev/null || echo missing)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$target: ${runs:-0} executions in $seconds s, exit $status"
  if [ "$status" != 0 ] || ls "$dir/findings/$target-"* >/dev/null 2>&1; then
    tail -n 60 "$log" >&2
    echo "$target: finding kept in $dir/findings" >&2
    failed=1
  fi
done
exit "$failed"
