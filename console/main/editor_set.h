// CEditorSet: the dialogs the main window opens but does not own. The rule
// editors, the Settings sheet and the wizards live in the editors layer,
// above the console, so the program that links both hands them to the main
// dialog as functions (rlx/editor_set_factory.cpp). An empty function means
// the dialog is not part of this build: the command then does nothing, and
// tests give only the ones they exercise.
#pragma once

#include "console/controls/net_rule_list.h"
#include "console/main/learn_host.h"

struct CEditorSet {
  // The network-rule editor on one rule (the Network section's list).
  NetRuleEditor net_rule;
  // The learning runs: the wizards and the approval of learned requests.
  LearnFlowRunner learn;
};
