// CEditorSet: the dialogs the main window opens but does not own. The rule
// editors, the Settings sheet and the wizards live in the editors layer,
// above the console, so the program that links both hands them to the main
// dialog as functions (rlx/editor_set_factory.cpp). An empty function means
// the dialog is not part of this build: the command then does nothing, and
// tests give only the ones they exercise.
#pragma once

#include "console/controls/app_rule_list.h"
#include "console/controls/net_rule_list.h"

struct CEditorSet {
  // The network-rule editor on one rule (the Network section's list).
  NetRuleEditor net_rule;
  // The application-rule editor on one rule (the Applications section's list).
  AppRuleEditor app_rule;
  // The application settings dialog on one record of Type 1 to 4.
  AppSettingsEditor app_settings;
};
