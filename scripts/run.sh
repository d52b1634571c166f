#!/usr/bin/env bash
# Runs the console against the stand-in engines: installs what the build
# needs (first run), builds, prepares a prefix (a fresh one, or the one that
# RLX_PREFIX names), writes the default configuration with
# `rlxsetup -install` (once per prefix), places the demo's programs and application database,
# starts the stand-in engines with the demo scenario (programs asking for
# the network, traffic, alerts), runs RLX and stops the stand-in when the
# console has ended. Works on a desktop and under xvfb-run. Arguments go to
# RLX, which runs as the program folder's RLX.exe. The build tree is
# ./build unless RLX_BUILD_DIR says otherwise.
# RLX_AGENT_DELAY=<seconds> starts the stand-in's agent that much later, for
# a slow start (the console then shows its splash dialog).
set -euo pipefail
. "$(dirname "$0")/lib.sh"

rlx_ensure_packages
dir=${RLX_BUILD_DIR:-$RLX_ROOT/build}
rlx_build "$dir"

if [ -n "${RLX_PREFIX:-}" ]; then
  prefix=$RLX_PREFIX
else
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/rlx-prefix.XXXXXX")
  echo "A fresh prefix: $prefix (RLX_PREFIX=$prefix reuses it)"
fi
export RLX_PREFIX=$prefix

# The default configuration, installed once per prefix: an install also
# resets the learning state, so a console started again in a prefix that is
# learning (e.g. after Learn at Boot) must find that state as it was left.
# InstallComplete is the install's last value: an install that was
# interrupted runs again.
if ! "$dir/platform/registry/rlxreg/rlxreg" query 'HKLM\SYSTEM\Software\Norvane\Vudizevi Zadozazo' InstallComplete >/dev/null 2>&1; then
  "$dir/setup/rlxsetup" -install
fi

# The system's programs in the program folder under their Windows names, as
# the agent service, the Run entry and the console's start of rlxnews.exe
# name them (hard links, or copies where the build lies on another file
# system); the demo's programs under C:\Program Files, and the application
# database that knows them in the program folder.
programs="$prefix/drive_c/Program Files"
program_folder="$programs/Norvane/Vudizevi Zadozazo"
mkdir -p "$programs/App" "$programs/Quillmail" "$programs/Driftwave" "$program_folder/Logs"
place_program() {
  ln -f "$1" "$program_folder/$2" 2>/dev/null || cp -f "$1" "$program_folder/$2"
}
place_program "$dir/bin/RLX" RLX.exe
place_program "$dir/bin/rlxnews" rlxnews.exe
place_program "$dir/setup/rlxsetup" rlxsetup.exe
cp "$RLX_ROOT/resources/demo/app.exe" "$programs/App/"
cp "$RLX_ROOT/resources/demo/quillmail.exe" "$programs/Quillmail/"
cp "$RLX_ROOT/resources/demo/driftwave.exe" "$programs/Driftwave/"
cp "$dir/data.edb" "$program_folder/"

# A few known programs (small stand-in files), for the preset wizard's
# search: one in the system folder, found by its hint, the others on C:.
for known in "Windows/System32/ftp.exe" "Program Files/Internet Explorer/iexplore.exe" \
  "Program Files/Outlook Express/msimn.exe" "Program Files/Remote Desktop/mstsc.exe"; do
  mkdir -p "$(dirname "$prefix/drive_c/$known")"
  [ -e "$prefix/drive_c/$known" ] || printf 'stand-in for %s\n' "$(basename "$known")" >"$prefix/drive_c/$known"
done

engines=""
stop_engines() {
  if [ -n "$engines" ] && kill -0 "$engines" 2>/dev/null; then
    kill -TERM "$engines"
    wait "$engines" 2>/dev/null || true
  fi
}
trap stop_engines EXIT
delay=()
if [ -n "${RLX_AGENT_DELAY:-}" ]; then delay=(--agent-delay "$RLX_AGENT_DELAY"); fi
"$dir/sim/rlx-engines" --prefix "$prefix" --scenario "$RLX_ROOT/sim/scenarios/demo.scenario" "${delay[@]}" &
engines=$!
# The console connects once the stand-in answers on its control socket.
for _ in $(seq 1 100); do
  "$dir/sim/rlx-engines" --prefix "$prefix" ctl status >/dev/null 2>&1 && break
  sleep 0.1
done

status=0
"$program_folder/RLX.exe" "$@" || status=$?
exit $status
