#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
# Works from a fresh clone on a fresh Debian 12 machine (as root, or a user
# with sudo). The build tree is ./build unless RLX_BUILD_DIR says otherwise.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

rlx_ensure_packages
dir=${RLX_BUILD_DIR:-$RLX_ROOT/build}
rlx_build "$dir"
rlx_ctest "$dir"
