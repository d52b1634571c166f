// Starts the real toolkit for a `ui` test that shows pages in WebKit. Without
// a display the test is skipped; in CI (CI=true) a missing display is a
// failure, so a broken Xvfb set-up cannot pass the run by skipping it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/message_queue.h"

namespace rlx_test {

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// True when the toolkit runs; otherwise the caller skips (after a failure
// has been recorded in CI).
inline bool StartUiOrSkip() {
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  // The web process sandbox cannot start for root inside a container.
  if (geteuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  if (platform::ui::InitUi()) return true;
  // A fatal failure, so the test body does not run after it.
  if (InCi()) [] { FAIL() << "no display in CI: the ui tests need Xvfb"; }();
  return false;
}

// Where a ui test saves its screenshot `name`: the folder RLX_SHOTS_DIR
// names (docs/ when the shots are taken for the README), else the test's
// temporary folder.
inline std::string ShotPath(const std::string& name) {
  const char* dir = std::getenv("RLX_SHOTS_DIR");
  return (dir != nullptr && *dir != '\0' ? std::string(dir) + "/" : ::testing::TempDir()) + name;
}

}  // namespace rlx_test
