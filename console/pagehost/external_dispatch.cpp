/*
 * Publishes a table of method names to the page host and routes each call a page makes to a
 * registered handler. Install hands over the names and a callback that leads to Invoke. Invoke
 * turns the name into an id, shapes the arguments by the table's count and looks in handlers_,
 * first under the view's parent and then under main_. While a handler runs, its owner and id stay
 * in running_, so the same pair is not entered twice.
 */
#include "console/pagehost/external_dispatch.h"

#include <cmath>

#include "console/framework/product.h"
#include "platform/base/crt.h"

namespace {

CExternalDispatch* g_installed = nullptr;

}  // namespace

const std::vector<ExternalMethod>& ExternalMethodNames() {
  // The ids have gaps, so a row's position is not its id less one: id 69 is at index 66. Look rows
  // up by id, as Invoke does.
  static const std::vector<ExternalMethod> kTable = {
      {1, "ChangeCtrlType", 1},
      {2, "ChangeRptStatsDataType", 0},
      {3, "ChangeRptStatsPeriod", 0},
      {4, "DisplayGraph", 0},
      {5, "WizardBack", 0},
      {6, "WizardNext", 0},
      {7, "WizardFinish", 0},
      {8, "WizardCancel", 0},
      {9, "WizardHelp", 0},
      {10, "RLX_fnToogleRebootFlag", 0},
      {11, "RLX_fnToggleDirectPlayFlag", 0},
      {12, "RLX_fnSetConfigurationPromptValue", 1},
      {13, "CFG_fnWizFindAppsSkipApps", 0},
      {14, "CFG_fnWizConfigBootOption", 0},
      {15, "fnCfgAppAddRule", 0},
      {16, "fnCfgAppEditRule", 0},
      {17, "fnCfgAppRemoveRule", 0},
      {18, "fnCfgNWAddRule", 0},
      {19, "fnCfgNWEditRule", 0},
      {20, "fnCfgNWRemoveRule", 0},
      {21, "fnCfgNWMoveUpRule", 0},
      {22, "fnCfgNWMoveDownRule", 0},
      {23, "fnCfgSetTypePortValue", 1},
      {24, "fnARGeneralActive", 0},
      {25, "fnARAdvancedActive", 0},
      {26, "fnARDispFileSelDlg", 0},
      {27, "fnARTrustApp", 0},
      {28, "fnSpecifyNW", 0},
      {29, "fnARBuildIP", 0},
      {30, "fnARPortAny", 0},
      {31, "fnAROK", 1},
      {32, "fnARCancel", 0},
      {33, "fnARDispParFileSelDlg", 0},
      {34, "fnPBSinglePort", 0},
      {35, "fnPBPortRange", 0},
      {36, "fnPBPortAny", 0},
      {37, "fnPBOK", 0},
      {38, "fnPBCancel", 0},
      {39, "fnCfgNWRuleBuildSourceIP", 0},
      {40, "fnCfgNWRuleBuildDestinationIP", 0},
      {41, "fnCfgNWRuleBuildSourcePort", 0},
      {42, "fnCfgNWRuleBuildDestinationPort", 0},
      {43, "fnCfgNWRuleApplyOK", 1},
      {44, "fnCfgNWRuleApplyCancel", 0},
      {45, "fnSetNWIPType", 1},
      {46, "fnIPDlgApplyOK", 1},
      {47, "fnIPDlgApplyCancel", 0},
      {48, "fnCfgMiscPassValues", 2},
      {49, "fnSetFirewallStatus", 1},
      {50, "fnCfgSetPortType", 1},
      {51, "fnCfgUpdatethePorttoNW", 2},
      {52, "fnCfgPortCancel", 0},
      {53, "fnARIPApplyOK", 0},
      {54, "fnARIPApplyCancel", 0},
      {55, "fnPromptPortIPOptionsAllowDenySelection", 2},
      {56, "fnRunWizard", 1},
      {57, "fnCfgAddNew", 1},
      {58, "fnCfgZoneApplyok", 1},
      {59, "fnCfgZoneCancel", 0},
      {60, "fnShowProtocolGraph", 0},
      {61, "fnShowHardwareInfo", 0},
      {62, "fnShowProtocoldrawAppGraph", 0},
      {63, "fnTBApplyOk", 1},
      {64, "fnTBApplyCancel", 0},
      {65, "fnTBDispFileSelDlg", 0},
      {66, "fnTBDispParFileSelDlg", 0},
      {69, "fnAlertViewLog", 0},
      {70, "fnAlertClearLog", 0},
      {71, "fnAlertSizeSelectionLog", 1},
      {72, "fnF1Pressed", 2},
      {74, "fnMoreinfoOK", 1},
      {75, "fnWizAppDispMoreInfo", 0},
      {76, "fnWizAppAllow", 0},
      {77, "fnWizAppSkip", 0},
      {78, "fnWizPrgDispMoreInfo", 0},
      {79, "fnDoEvents", 0},
      {80, "fnARHelp", 0},
      {81, "fnCfgNWRuleApplyHelp", 0},
      {82, "fnTBApplyHelp", 0},
      {83, "fnCfgZoneHelp", 0},
      {84, "fnAbout", 0},
      {85, "fnCallFromAboutDlg", 1},
      {86, "fnWizPrgToggleRuleChk", 0},
      {87, "fnWizAppSpinFwd", 0},
      {88, "fnWizAppSpinBkw", 0},
  };
  return kTable;
}

int CExternalDispatch::GetIDOfName(const std::string& name) {
  for (const ExternalMethod& method : ExternalMethodNames()) {
    if (name == method.name) return method.id;
  }
  // No row has this id, so Invoke finds no method and drops the call.
  return -1;
}

CExternalDispatch::~CExternalDispatch() {
  // An object that was never installed, or that a later Install replaced, must leave the current
  // configuration alone.
  if (g_installed == this) {
    platform::ui::SetPageHostConfig({});
    g_installed = nullptr;
  }
}

void CExternalDispatch::Install() {
  platform::ui::PageHostConfig config;
  for (const ExternalMethod& method : ExternalMethodNames())
    config.external_methods.emplace_back(method.name);
  // The callback holds this object's address, so the object must live as long as the
  // configuration; the destructor puts an empty one in its place.
  config.on_external_call = [this](platform::ui::WebView& view, const platform::ui::ExternalCall& call) {
    Invoke(view, call);
  };
  config.dialog_caption = kProductCaption;
  platform::ui::SetPageHostConfig(std::move(config));
  g_installed = this;
}

CExternalDispatch* TheExternalDispatch() { return g_installed; }

void CExternalDispatch::Register(platform::ui::Window* owner, int id, ExternalHandler handler) {
  handlers_[{owner, id}] = std::move(handler);
}

void CExternalDispatch::Unregister(platform::ui::Window* owner) {
  // running_ is not touched: when a handler unregisters its own owner, Invoke still removes the
  // mark after the handler returns.
  std::erase_if(handlers_, [owner](const auto& entry) { return entry.first.first == owner; });
}

void CExternalDispatch::Invoke(platform::ui::WebView& view, const platform::ui::ExternalCall& call) {
  // This holds for calls from other dialogs too, not just for those that main_ would answer.
  if (main_ == nullptr || !main_->exists()) return;
  const int id = GetIDOfName(call.method);
  const ExternalMethod* method = nullptr;
  for (const ExternalMethod& entry : ExternalMethodNames()) {
    if (entry.id == id) method = &entry;
  }
  if (method == nullptr) return;

  ExternalArgs args;
  // With a count of 2, a call with one argument gives that text and "", and a third argument is
  // dropped.
  for (int i = 0; i < method->arg_count; ++i) {
    args.strings.push_back(
        i < static_cast<int>(call.args.size()) ? call.args[static_cast<std::size_t>(i)].text : std::string());
  }
  // The table gives these two ids a count of 0, so strings is empty and number is all the handler
  // gets; it stays 0 when the page passes nothing.
  if ((id == 2 || id == 3) && !call.args.empty()) {
    const platform::ui::PageArg& arg = call.args.front();
    const double value = arg.is_number ? arg.number : static_cast<double>(platform::Atoi(arg.text));
    // Fractions go toward zero, as the page's number becomes an integer.
    const double truncated = std::isfinite(value) ? std::trunc(value) : 0;
    // fmod comes before the cast because a large double would not fit in 64 bits. The mask then
    // takes the low 16 bits: 65537 gives 1 and -1 gives 65535.
    args.number =
        static_cast<std::uint16_t>(static_cast<std::int64_t>(std::fmod(truncated, 65536.0)) & 0xFFFF);
  }

  // The dialog that shows the page first, then the main dialog.
  platform::ui::Window* owner = view.parent();
  Key key{owner, id};
  // The choice is made for each id, so a dialog may handle some calls and leave the rest to the
  // main dialog. The key is replaced as well, so that running_ marks the target really used.
  if (owner == nullptr || handlers_.find(key) == handlers_.end()) key = Key{main_, id};
  auto found = handlers_.find(key);
  if (found == handlers_.end()) return;
  // insert tests and marks in one step, and it must come before the handler, during which the page
  // may call again.
  if (!running_.insert(key).second) return;
  // A copy: the handler may re-register or unregister its owner.
  ExternalHandler handler = found->second;
  handler(args);
  // Erased by key, since `found` may no longer be valid after the handler has changed the map.
  running_.erase(key);
}
