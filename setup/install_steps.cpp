#include "setup/install_steps.h"

#include <span>
#include <string>
#include <utility>

#include "platform/registry/transaction.h"
#include "setup/default_config.h"
#include "setup/program_scan.h"
#include "setup/services.h"
#include "setup/system_apps.h"

namespace {

InstallStepHook& StepHook() {
  static InstallStepHook hook;
  return hook;
}

// How a step's writes are grouped. A step that writes through none of the
// configuration stores' own operations (they take the stores' locks) runs
// in one registry transaction: a kill leaves it whole or not at all, and
// it costs one commit instead of one per value. The others may not (no
// store lock is taken inside a transaction); they group their own writes.
enum class Writes { kOneTransaction, kStepsOwn };

struct Step {
  InstallStep id;
  Writes writes;
  void (*run)(std::string_view program_folder);
};

// A step failing (a key that cannot be created) is skipped silently; the
// next one runs all the same.
constexpr Step kStepsBeforeScan[] = {
    {InstallStep::kAppEngineDriver, Writes::kOneTransaction,
     [](std::string_view) { RegisterAppEngineDriver(); }},
    {InstallStep::kNetworkEngine, Writes::kOneTransaction, [](std::string_view) { RegisterNetworkEngine(); }},
    {InstallStep::kAgentService, Writes::kOneTransaction,
     [](std::string_view folder) { RegisterAgentService(folder); }},
    {InstallStep::kDefaultSettings, Writes::kStepsOwn, [](std::string_view) { WriteDefaultSettings(); }},
    {InstallStep::kAdapterZones, Writes::kStepsOwn, [](std::string_view) { CreateAdapterZones(); }},
    {InstallStep::kSystemApps, Writes::kStepsOwn, [](std::string_view) { AddSystemApps(); }},
    {InstallStep::kStartupEntry, Writes::kOneTransaction,
     [](std::string_view folder) { SetStartupEntry(true, folder); }},
};

constexpr Step kStepsAfterScan[] = {
    {InstallStep::kPresetRules, Writes::kStepsOwn,
     [](std::string_view) { CreatePresetRules(SetupKnownAppTable()); }},
    {InstallStep::kLearnModeReset, Writes::kOneTransaction, [](std::string_view) { ResetLearnMode(); }},
    // Last: until it is stored, an install run again writes the defaults
    // again instead of keeping a configuration it may have left half done.
    {InstallStep::kInstallComplete, Writes::kOneTransaction, [](std::string_view) { MarkInstallComplete(); }},
};

void RunStep(const Step& step, std::string_view program_folder) {
  if (step.writes == Writes::kStepsOwn) {
    step.run(program_folder);
    return;
  }
  // When the transaction cannot begin (the registry busy for long), the
  // step's writes go one by one, as a step's own writes would.
  platform::Transaction transaction(platform::RegRoot::kLocalMachine);
  step.run(program_folder);
  if (transaction.status() == platform::kSuccess) transaction.Commit();
}

bool RunSteps(std::span<const Step> steps, std::string_view program_folder) {
  for (const Step& step : steps) {
    RunStep(step, program_folder);
    if (StepHook() && !StepHook()(step.id)) return false;
  }
  return true;
}

}  // namespace

void SetInstallStepHookForTesting(InstallStepHook hook) { StepHook() = std::move(hook); }

bool RunStepsBeforeScan(std::string_view program_folder) {
  return RunSteps(kStepsBeforeScan, program_folder);
}

bool RunStepsAfterScan() { return RunSteps(kStepsAfterScan, {}); }
