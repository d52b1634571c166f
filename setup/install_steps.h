// The steps of an install, in the order they run: the registry steps on
// the user-interface thread, the program scan on its own thread between
// them, then the steps that take the scan's findings. The progress dialog
// runs them; tests run them through it.
//
// An install killed at any point and run again ends as one uninterrupted
// install: every step writes the same registry whether it runs once or
// again over its own half-written or whole result (RegisterAppEngineDriver
// stores its tag and the load-order list in one transaction; the defaults
// are written again until an install has completed; zones and rules add
// nothing twice), and the last step marks the configuration as one that
// an install completed (default_config.h).
#pragma once

#include <functional>
#include <string_view>

enum class InstallStep {
  kAppEngineDriver,
  kNetworkEngine,
  kAgentService,
  kDefaultSettings,
  kAdapterZones,
  kSystemApps,
  kStartupEntry,
  // The scan runs here; the steps below take its findings.
  kPresetRules,
  kLearnModeReset,
  kInstallComplete,
};
inline constexpr int kInstallStepCount = static_cast<int>(InstallStep::kInstallComplete) + 1;

// Called after each step has been stored, on the thread that ran it.
// Returning false ends the install there, as if the program had been
// killed: no further step runs.
using InstallStepHook = std::function<bool(InstallStep)>;

// Tests only: installs `hook` for every install that follows (an empty
// hook removes it). Set it before an install starts, never during one.
void SetInstallStepHookForTesting(InstallStepHook hook);

// The steps before the scan, for the installation in `program_folder`
// (Windows form, with its trailing backslash). False when the hook ended
// the install.
bool RunStepsBeforeScan(std::string_view program_folder);

// The steps after the scan (the scan's table is read here, so the scan
// must have ended). False when the hook ended the install.
bool RunStepsAfterScan();
