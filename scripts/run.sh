#!/bin/sh
# Runs the console's application prompt with the stand-in engines and the
# demo scenario in a fresh prefix: programs ask for the network, the prompt
# shows them in the bottom right corner, and the answers reach the stand-in
# (its verdicts are printed at the end) and the rule store of the prefix.
#   scripts/run.sh            (needs a display; builds when needed)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
if [ ! -x "$build/console/rlx_prompt_demo" ] || [ ! -x "$build/sim/rlx-engines" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target rlx_prompt_demo rlx-engines
fi
RLX_PREFIX=${RLX_PREFIX:-$(mktemp -d "${TMPDIR:-/tmp}/rlx-demo.XXXXXX")}
export RLX_PREFIX
echo "prefix: $RLX_PREFIX"
for program in "App/app.exe" "Quillmail/quillmail.exe" "Driftwave/driftwave.exe"; do
  mkdir -p "$RLX_PREFIX/drive_c/Program Files/$(dirname "$program")"
  cp "$top/resources/demo/$(basename "$program")" "$RLX_PREFIX/drive_c/Program Files/$program"
done
mkdir -p "$RLX_PREFIX/drive_c/Windows"
echo explorer > "$RLX_PREFIX/drive_c/Windows/explorer.exe"

"$build/sim/rlx-engines" --scenario "$top/sim/scenarios/demo.scenario" &
engines=$!
trap 'kill $engines 2>/dev/null || true' EXIT INT TERM
# The engines' sockets exist once the control socket answers.
i=0
until "$build/sim/rlx-engines" ctl status >/dev/null 2>&1; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "rlx-engines did not start" >&2; exit 1; }
  sleep 0.1
done
"$build/console/rlx_prompt_demo" || true
echo "verdicts the engine received:"
"$build/sim/rlx-engines" ctl verdicts || true
