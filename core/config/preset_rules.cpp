/*
 * Builds allow rules for the selected known programs and stores them in one go. CreatePresetRules
 * fills one template rule per executable, digests included, and AddPresetRules copies it for each
 * preset row. The copies gather in one vector, which is appended to the store once at the end.
 */
#include "core/config/preset_rules.h"

#include <vector>

#include "core/config/app_rules_store.h"
#include "core/config/known_apps.h"
#include "platform/fs/win_path.h"

std::string PresetProgramPath(const std::string& folder, const std::string& file_name) {
  // The empty test comes first because back() needs a character; an empty folder gives "\" and the
  // file name.
  if (!folder.empty() && platform::IsWinSeparator(folder.back())) return folder + file_name;
  return folder + "\\" + file_name;
}

void AddPresetRules(const CAppRule& program, std::span<const PresetPortRule> presets, const std::string_view* zone,
                    std::vector<CAppRule>* added) {
  for (const PresetPortRule& preset : presets) {
    CAppRule rule = program;
    rule.protocol.mask = preset.bits;
    rule.ports.first = preset.first;
    rule.ports.last = preset.last;
    rule.response = kResponseAllow;
    rule.limited = 0;
    rule.num_conn = -1;
    rule.till_time = 0;
    rule.num_times = 0;
    // With no zone given, a row of another kind keeps the address copied from the template.
    if (preset.kind == kPresetAnyAddress)
      rule.address.SetRange(0, 0xFFFFFFFF);
    else if (zone != nullptr)
      rule.address.SetZone(*zone);
    added->push_back(std::move(rule));
  }
}

void CreatePresetRules(std::string_view default_zone, const ConfigNotify& notify) {
  std::vector<CAppRule> added;
  // The same n picks the executable and its entry, and a null executable ends the table.
  for (int n = 0; KnownAppExe* exe = GetKnownAppExeByIndex(n); ++n) {
    if (!exe->selected) continue;
    const KnownAppEntry* entry = GetKnownAppEntryByExe(n);

    // The program's digests are asked once for all of its rules, before
    // the store's lock is taken: the agent may take its time to answer.
    CAppRule program;
    program.type = kRuleList;
    program.filename = PresetProgramPath(entry->found_folder, exe->file_name);
    program.parent_filename = "-";
    program.QueryHashes();
    AddPresetRules(program, exe->rules, &default_zone, &added);
  }

  AppendAppRules(added, notify);
}
