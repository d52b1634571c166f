#include "core/config/preset_rules.h"

#include <vector>

#include "core/config/app_rules_store.h"
#include "core/config/known_apps.h"

namespace {

// The program path of an executable found in `folder`.
std::string ProgramPath(const std::string& folder, const std::string& file_name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + file_name;
  return folder + "\\" + file_name;
}

}  // namespace

void CreatePresetRules(std::string_view default_zone, const ConfigNotify& notify) {
  std::vector<CAppRule> added;
  for (int n = 0; KnownAppExe* exe = GetKnownAppExeByIndex(n); ++n) {
    if (!exe->selected) continue;
    const KnownAppEntry* entry = GetKnownAppEntryByExe(n);

    // The program's digests are asked once for all of its rules, before
    // the store's lock is taken: the agent may take its time to answer.
    CAppRule program;
    program.type = kRuleList;
    program.filename = ProgramPath(entry->found_folder, exe->file_name);
    program.parent_filename = "-";
    program.QueryHashes();

    for (const PresetPortRule& preset : exe->rules) {
      CAppRule rule = program;
      rule.protocol.mask = preset.bits;
      rule.ports.first = preset.first;
      rule.ports.last = preset.last;
      rule.response = kResponseAllow;
      rule.limited = 0;
      rule.num_conn = -1;
      rule.till_time = 0;
      rule.num_times = 0;
      if (preset.kind == kPresetAnyAddress)
        rule.address.SetRange(0, 0xFFFFFFFF);
      else
        rule.address.SetZone(default_zone);
      added.push_back(std::move(rule));
    }
  }

  AppendAppRules(added);
  if (notify.settings_changed) notify.settings_changed(1);
  if (notify.app_rules_changed) notify.app_rules_changed();
}
