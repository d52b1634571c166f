// CEditorSet: the dialogs the main window opens but does not own. The rule
// editors, the Settings sheet and the wizards live in the editors layer,
// above the console, so the program that links both hands them to the main
// dialog as functions (rlx/editor_set_factory.cpp). An empty function means
// the dialog is not part of this build: the command then does nothing, and
// tests give only the ones they exercise.
#pragma once

#include <functional>

#include "console/controls/net_rule_list.h"
#include "platform/ui/window.h"

class CExternalDispatch;

// Runs the Settings sheet modally over `owner`; the sheet's page dialogs
// deliver their page calls through `external`.
using SettingsSheetRunner = std::function<void(platform::ui::Window* owner, CExternalDispatch& external)>;

struct CEditorSet {
  // The network-rule editor on one rule (the Network section's list).
  NetRuleEditor net_rule;
  // The Settings sheet (the command "&Settings...").
  SettingsSheetRunner settings;
};
