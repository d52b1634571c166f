# Shared steps of the project's scripts; sourced, not run.

RLX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The Debian packages that building, testing and running need.
RLX_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache mold
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev libxtst-dev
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
# display when there is no display (the page tests need one).
rlx_ctest() {
  local dir=$1
  shift
  local wrap=()
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    wrap=(xvfb-run -a -s "-screen 0 1280x1024x24")
  fi
  "${wrap[@]}" ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$(nproc)" "$@"
}
