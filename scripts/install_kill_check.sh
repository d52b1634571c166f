#!/usr/bin/env bash
# Kills `rlxsetup -install` at a random point and runs it again, each round
# in a fresh prefix, and holds the machine's registry (HKLM as rlxreg
# exports it) against one uninterrupted install's. Needs a display (run it
# under xvfb-run). Prints what each kill left (nothing yet, part of the
# install, all of it) and the rounds whose second run ended otherwise than
# one install; exits 1 when there was one.
#
#   scripts/install_kill_check.sh [rounds (30)] [build dir (./build)]
set -euo pipefail

rounds=${1:-30}
dir=${2:-build}
setup=$dir/setup/rlxsetup
reg=$dir/platform/registry/rlxreg/rlxreg
work=$(mktemp -d "${TMPDIR:-/tmp}/rlx-install-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT

export_machine() { RLX_PREFIX=$1 "$reg" export HKLM "$2" >/dev/null; }
now_ms() { date +%s%3N; }

# A prefix that no install touched, and one uninterrupted install, timed.
RLX_PREFIX=$work/empty "$reg" query HKLM >/dev/null
export_machine "$work/empty" "$work/empty.reg"
start=$(now_ms)
RLX_PREFIX=$work/clean "$setup" -install
span=$(($(now_ms) - start))
export_machine "$work/clean" "$work/clean.reg"
echo "one install: ${span} ms; kills at random points within $((span * 6 / 5)) ms"

untouched=0 partial=0 whole=0 differing=0
for round in $(seq 1 "$rounds"); do
  prefix=$work/round$round
  delay=$((RANDOM % (span * 6 / 5 + 1)))
  RLX_PREFIX=$prefix "$setup" -install &
  pid=$!
  sleep "$(awk -v ms="$delay" 'BEGIN { printf "%.3f", ms / 1000 }')"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  if [ ! -e "$prefix/registry" ]; then
    state=untouched
  else
    export_machine "$prefix" "$work/killed.reg"
    if cmp -s "$work/killed.reg" "$work/empty.reg"; then
      state=untouched
    elif cmp -s "$work/killed.reg" "$work/clean.reg"; then
      state=whole
    else
      state=partial
    fi
  fi
  case $state in
    untouched) untouched=$((untouched + 1)) ;;
    partial) partial=$((partial + 1)) ;;
    whole) whole=$((whole + 1)) ;;
  esac

  timeout 120 env RLX_PREFIX="$prefix" "$setup" -install
  export_machine "$prefix" "$work/again.reg"
  if ! cmp -s "$work/again.reg" "$work/clean.reg"; then
    differing=$((differing + 1))
    echo "round $round: killed after ${delay} ms ($state); run again, the registry differs:"
    diff "$work/clean.reg" "$work/again.reg" | head -20 || true
  fi
  rm -rf "$prefix"
done

echo "rounds: $rounds; the kill left nothing: $untouched, part of the install: $partial, all of it: $whole"
echo "run again, the registry differs from one install in $differing of $rounds rounds"
[ "$differing" -eq 0 ]
