/*
 * Adds the system processes' rules by handing over to AddSystemProcessRules.
 */
#include "setup/system_apps.h"

#include "core/config/system_process_rules.h"

void AddSystemApps() { AddSystemProcessRules(nullptr); }
