#!/bin/sh
# Runs a `ui` test program (the command line after this script's name) on an
# X display of its own when ctest gave it one, and otherwise alone on the
# shared display.
#
# The ui tests read their windows back from the screen, where another
# test's window on top would stand in their pixels. scripts/lib.sh's
# rlx_ctest starts several virtual displays and hands ctest a resource file
# with one `x_display` slot each; ctest then puts the display's number in
# CTEST_RESOURCE_GROUP_0_X_DISPLAY ("id:NUMBER,slots:1"). Without such a file
# (a plain `ctest` on a desktop or under one xvfb-run) the tests wait for
# each other on a lock file named after the display, as before.
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;  # test discovery at build time
esac
given=${CTEST_RESOURCE_GROUP_0_X_DISPLAY:-}
number=${given#id:}
number=${number%%,*}
if [ -n "$given" ] && [ -n "$number" ]; then
  DISPLAY=:$number
  export DISPLAY
  exec "$@"
fi
if [ -n "${DISPLAY:-}" ] && command -v flock >/dev/null 2>&1; then
  exec flock "${TMPDIR:-/tmp}/rlx-ui-test-display$(echo "$DISPLAY" | tr -c 'A-Za-z0-9.\n' '_').lock" "$@"
fi
exec "$@"
