// CEditorSet: the dialogs the main window opens but does not own. The rule
// editors, the Settings sheet and the wizards live in the editors layer,
// above the console, so the program that links both hands them to the main
// dialog as functions (rlx/editor_set_factory.cpp). An empty function means
// the dialog is not part of this build: the command then does nothing, and
// tests give only the ones they exercise.
#pragma once

#include <functional>

#include "console/controls/app_rule_list.h"
#include "console/controls/net_rule_list.h"
#include "console/main/learn_host.h"
#include "platform/ui/window.h"

class CExternalDispatch;

// Adds an allowed (`allowed` true) or a banned program through the
// application-name dialog, modal over `owner`; the dialog stores the rule.
using ProgramAdder = std::function<void(bool allowed, platform::ui::Window* owner)>;
// Adds a zone through the zone dialog, modal over `owner`; the dialog
// stores the zone. One dialog for the main window's whole life, so each
// opening starts with the addresses of the zone stored last.
using ZoneAdder = std::function<void(platform::ui::Window* owner)>;

// Runs the Settings sheet modally over `owner`; the sheet's page dialogs
// deliver their page calls through `external`.
using SettingsSheetRunner = std::function<void(platform::ui::Window* owner, CExternalDispatch& external)>;

struct CEditorSet {
  // The network-rule editor on one rule (the Network section's list).
  NetRuleEditor net_rule;
  // The application-rule editor on one rule (the Applications section's list).
  AppRuleEditor app_rule;
  // The application settings dialog on one record of Type 1 to 4.
  AppSettingsEditor app_settings;
  // The main page's "Add a new allowed / banned application" (fnCfgAddNew
  // "3" and "4").
  ProgramAdder add_program;
  // The main page's "Add a new zone" (fnCfgAddNew "5").
  ZoneAdder add_zone;
  // The Settings sheet (the command "&Settings...").
  SettingsSheetRunner settings;
  // The learning runs: the wizards and the approval of learned requests.
  LearnFlowRunner learn;
};
