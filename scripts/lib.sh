# Shared steps of the project's scripts; sourced, not run.

RLX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The Debian packages that building, testing and running need.
RLX_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache mold
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev libxtst-dev
  xvfb xauth dbus-daemon trayer
  openssl python3
)

# Installs the packages that are missing: one apt-get update, then one
# install, without prompts. Nothing happens when all are present.
rlx_ensure_packages() {
  local missing=() pkg
  for pkg in "${RLX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# rlx_build <build dir> [cmake options...]: configures (once) and builds.
rlx_build() {
  local dir=$1
  shift
  cmake -S "$RLX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRLX_WERROR=ON "$@"
  cmake --build "$dir"
}

# rlx_ctest <build dir> [ctest options...]: runs tests, under a virtual X
# display when there is no display (the page tests need one). The `ui` tests
# each take one of a few virtual displays of their own (half as many as
# processors; tests/support/on_test_display.sh), so they run side by side
# instead of one after another on the shared display.
rlx_ctest() (
  dir=$1
  shift
  wrap=()
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    wrap=(xvfb-run -a -s "-screen 0 1280x1024x24")
  fi
  # Without them the ui tests take turns on the shared display.
  resources=()
  if command -v Xvfb >/dev/null && rlx_start_test_displays "$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))"; then
    resources=(--resource-spec-file "$RLX_DISPLAY_RESOURCES")
  fi
  "${wrap[@]}" ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$(nproc)" "${resources[@]}" "$@"
)

# rlx_start_test_displays <count>: starts that many virtual X displays,
# each on a free number that the server picks itself, and writes ctest's
# resource file for them (one `x_display` slot each) to $RLX_DISPLAY_RESOURCES.
# The displays end with the (sub)shell that called this.
rlx_start_test_displays() {
  local count=$1 i number ready entries=()
  # Global, for the trap that runs when the caller's shell ends.
  RLX_DISPLAY_PIDS=()
  RLX_DISPLAY_WORK=$(mktemp -d)
  local work=$RLX_DISPLAY_WORK
  trap 'kill "${RLX_DISPLAY_PIDS[@]}" 2>/dev/null; wait "${RLX_DISPLAY_PIDS[@]}" 2>/dev/null; rm -rf "$RLX_DISPLAY_WORK"' EXIT
  for ((i = 0; i < count; i++)); do
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display$i" >/dev/null 2>&1 &
    RLX_DISPLAY_PIDS+=($!)
  done
  for ((i = 0; i < count; i++)); do
    number=""
    ready=0
    # The server writes its number once it accepts clients.
    while [ -z "$number" ] && [ "$ready" -lt 500 ]; do
      number=$(head -n 1 "$work/display$i" 2>/dev/null)
      [ -n "$number" ] || sleep 0.02
      ready=$((ready + 1))
    done
    [ -n "$number" ] || { echo "virtual display $i did not start" >&2; return 1; }
    entries+=("{\"id\": \"$number\", \"slots\": 1}")
  done
  RLX_DISPLAY_RESOURCES=$work/displays.json
  local IFS=,
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"x_display": [%s]}]}\n' "${entries[*]}" >"$RLX_DISPLAY_RESOURCES"
}
