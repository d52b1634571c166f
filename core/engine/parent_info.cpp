/*
 * Fills in the parent of stored rules from what the agent reports about one process. The agent is
 * asked and the paths are expanded before AppRulesLock is taken, so a slow answer does not hold up
 * other users of the rules. The announcement follows after the lock is released.
 */
#include "core/engine/parent_info.h"

#include <mutex>
#include <vector>

#include "core/config/app_rules_store.h"
#include "platform/base/crt.h"

void GiveRulesTheirParent(const EngineEvent& event, CProcessInfoSource* agent,
                          const std::function<void(std::int32_t)>& settings_changed) {
  AgentProcessInfo info;
  if (agent == nullptr || !agent->QueryProcess(event.ParentProcessId(), event.ParentProcessTag(), 1, &info)) {
    return;
  }
  if (info.found == 0 || info.program_path.empty() || info.parent_path.empty()) return;
  const std::string program = GetLongPath(info.program_path);
  const std::string parent = GetLongPath(info.parent_path);
  bool changed = false;
  {
    std::lock_guard guard(AppRulesLock);
    std::vector<CAppRule> rules;
    int key_count = 0;
    if (!ReadAppRules(&rules, &key_count)) return;
    for (CAppRule& rule : rules) {
      // Only the first character is tested, so a longer parent text that begins with a dash is
      // replaced too.
      if (!rule.parent_filename.starts_with('-') || platform::CompareNoCase(rule.filename, program) != 0)
        continue;
      rule.parent_filename = parent;
      rule.sha1_parent = info.parent_digest;
      changed = true;
    }
    // Every rewrite also clears the answer counters: only a real change
    // is worth that.
    if (!changed || !WriteAppRules(rules, key_count)) return;
  }
  if (settings_changed) settings_changed(1);
}
