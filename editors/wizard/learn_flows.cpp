#include "editors/wizard/learn_flows.h"

#include "console/app/firewall_app.h"
#include "console/framework/product.h"
#include "core/config/app_engine_service.h"
#include "core/config/config_keys.h"
#include "core/config/preset_rules.h"
#include "core/config/system_process_rules.h"
#include "core/config/zones.h"
#include "core/engine/engine_link.h"
#include "core/engine/engine_queues.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "editors/wizard/learned_rules.h"
#include "editors/wizard/wiz_pages.h"
#include "editors/wizard/wiz_search_pages.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_box.h"
#include "platform/ui/timers.h"

namespace ui = platform::ui;

namespace {

// Run steps of the learning wizard: page, step title, title of the review
// step added after it when boot steps are included.
struct RunStep {
  std::int32_t page;
  const char* title;
  const char* review_title;
};
constexpr RunStep kRunSteps[] = {
    {kPageBrowser, "Run Browser", "Browser Applications"},
    {kPageRunEMail, "Run E-Mail", "E-Mail Applications"},
    {kPageRunIM, "Run Instant Messenger", "Instant Messenger Applications"},
    {kPageRunAutoUpdater, "Run Auto Updater", "Auto Updater Applications"},
    {kPageRunGames, "Run Games", "Games Applications"},
    {kPageRunOther, "Run Other Applications", "Other Applications"},
};

// The category wizards of the main page: run page and review title.
struct Category {
  const char* code;
  std::int32_t page;
  const char* title;
  const char* review_title;
};
constexpr Category kCategories[] = {
    {"1", kPageLearnApplication, "Learn Application", "Applications"},
    {"3", kPageBrowser, "Run Browser", "Browser Applications"},
    {"4", kPageRunEMail, "Run E-Mail", "E-Mail Applications"},
    {"5", kPageRunIM, "Run Instant Messenger", "Instant Messenger Applications"},
    {"6", kPageRunAutoUpdater, "Run Auto Updater", "Auto Updater Applications"},
    {"7", kPageRunGames, "Run Games", "Games Applications"},
};

constexpr std::uint32_t kNormalMaxNum = 20;
constexpr std::uint32_t kNormalMaxWait = 60;
constexpr std::uint32_t kLearningMaxNum = 200;
constexpr std::uint32_t kLearningMaxWait = 300;

bool OpenAppCtrl(platform::RegAccess access, platform::RegKey* key) {
  return platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey, access, key) == platform::kSuccess;
}

constexpr platform::RegAccess kReadWrite = platform::kKeyRead | platform::kKeyWrite;

// Learn mode off with the normal queue limits.
void WriteLearningOffValues(platform::RegKey& key) {
  WriteRegBool(key, "LearnMode", false);
  WriteRegDword(key, "MaxNum", kNormalMaxNum);
  WriteRegDword(key, "MaxWait", kNormalMaxWait);
}

void WriteLearningOff() {
  platform::RegKey key;
  if (OpenAppCtrl(platform::kKeyWrite, &key)) WriteLearningOffValues(key);
}

// What boot learning needs from the start: learn mode, the learning queue
// limits, every protocol, and no failure for low memory.
void WriteBootLearningValues(platform::RegKey& key) {
  WriteRegBool(key, "FailLowMem", true);
  WriteRegDword(key, "MaxNum", kLearningMaxNum);
  WriteRegDword(key, "MaxWait", kLearningMaxWait);
  WriteRegBool(key, "LearnMode", true);
  for (const char* name : {"TcpIn", "TcpOut", "UdpIn", "UdpOut"}) WriteRegBool(key, name, true);
}

// The restart stand-in answers that the machine was not restarted: says so.
void TellNotRestarted(CLearnHost& host, const char* text) {
  ui::MessageBox(host.LearnOwner() != nullptr ? host.LearnOwner()->hwnd() : ui::kNoWindow, text, kProductCaption,
                 ui::kMbOk | ui::kMbIconInformation);
}

// LearnMode 1 when it reads 0 (the status shows learning), the engine told.
void EnsureLearnMode(CLearnHost& host, std::uint32_t* learn_step) {
  platform::RegKey key;
  if (!OpenAppCtrl(kReadWrite, &key)) return;
  if (learn_step != nullptr) *learn_step = ReadRegDword(key, "LearnStep", 0);
  if (!ReadRegBool(key, "LearnMode", 0)) {
    WriteRegBool(key, "LearnMode", true);
    host.RefreshStatus();
  }
  key.Close();
  NotifySettingsChanged(0);
}

// The engine is told of the new rules.
ConfigNotify PresetNotify() {
  ConfigNotify notify;
  notify.settings_changed = [](std::int32_t kind) { NotifySettingsChanged(kind); };
  return notify;
}

bool RequestsPending() { return !PendingRequests.Empty(); }

// The end of a Learn Application or category wizard. Requests that came
// while it was open and that no review page took (the run was cancelled
// before one) still wait for an answer; with the state normal again a
// request goes to the prompt, so the main window hears of them as of a
// new request and they are answered now instead of being listed again by
// the next run. Requests queued before the run were the prompt's, and a
// review page may have taken them: the prompt looks at the queue again.
void HandQueueToPrompt(CLearnHost& host, bool queued_before) {
  if (!queued_before && !RequestsPending()) return;
  if (host.LearnOwner() != nullptr && host.LearnOwner()->exists()) {
    ui::PostMessage(host.LearnOwner()->hwnd(), WM_ENGINE_REQUEST, 0, 0);
  }
}

}  // namespace

// A window of no size that is never shown: the owner of the boot
// continuation's timer.
class CLearnFlows::WaitWindow : public CDialog {
 public:
  explicit WaitWindow(std::function<void()> done) : CDialog(Template()), done_(std::move(done)) {}

  bool Start(ui::Window* owner) {
    if (!exists() && !Create(owner)) return false;
    return ui::SetTimer(hwnd(), 1, kBootLearningWaitMs);
  }
  bool waiting() const { return exists(); }

 protected:
  void OnTimer(std::uintptr_t id) override {
    ui::KillTimer(hwnd(), id);
    DestroyWindow();
    done_();
  }

 private:
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.title = "wait";
    t.visible = false;
    return t;
  }
  std::function<void()> done_;
};

CLearnFlows::CLearnFlows(CExternalDispatch& external, ApplicationInfoLookup lookup, std::function<bool()> restart)
    : wizard_(external, registry_), restart_(std::move(restart)) {
  RegisterLearningPages(registry_, lookup);
  RegisterSearchPages(registry_, std::move(lookup));
}

CLearnFlows::~CLearnFlows() = default;

bool CLearnFlows::waiting() const { return wait_ && wait_->waiting(); }

bool CLearnFlows::Busy() {
  if (wizard_.exists()) {
    wizard_.Show(true);
    wizard_.Activate();
    return true;
  }
  return waiting();
}

int CLearnFlows::RunWizard(CLearnHost& host) {
  wizard_.SetLearnHost(&host);
  const int result = wizard_.DoModal(host.LearnOwner());
  wizard_.SetLearnHost(nullptr);
  return result;
}

void CLearnFlows::Run(CLearnHost& host, LearnFlow flow, const std::string& category) {
  switch (flow) {
    case LearnFlow::kCategoryWizard:
      RunCategoryWizard(host, category);
      break;
    case LearnFlow::kLearnApplication:
      RunLearnApplication(host);
      break;
    case LearnFlow::kLearnBootMode:
      RunLearnBootMode(host);
      break;
    case LearnFlow::kContinueLearning:
      ContinueLearning(host);
      break;
    case LearnFlow::kContinueBootLearning:
      ContinueBootLearning(host);
      break;
    case LearnFlow::kApproveAllPending:
      ApproveAllPending(host);
      break;
    case LearnFlow::kPresetWizard:
      RunPresetWizard(host);
      break;
    case LearnFlow::kFirstRunWizard:
      RunFirstRunWizard(host);
      break;
  }
}

void CLearnFlows::ApproveAllPending(CLearnHost& host) {
  if (::ApproveAllPending(host.LearnApp().DefaultZone, host.LearningFirstPort(), host.LearningLastPort()) == 0) {
    return;
  }
  host.RefreshStatus();
}

void CLearnFlows::RunCategoryWizard(CLearnHost& host, const std::string& category) {
  if (Busy()) return;
  wizard_.ResetSteps();
  for (const Category& c : kCategories) {
    if (category != c.code) continue;
    if (category == "1") wizard_.SetNoBack(TRUE);
    wizard_.AddStep({c.page, c.title});
    wizard_.AddStep({kPageApplication, c.review_title});
  }
  wizard_.AddStep({kPageLearnComplete, "Learn Complete"});
  EnsureLearnMode(host, nullptr);
  const bool queued_before = RequestsPending();
  CFirewallApp& app = host.LearnApp();
  app.Mode = 4;
  host.RefreshStatus();
  RunWizard(host);
  WriteLearningOff();
  app.Mode = 0;
  host.RefreshStatus();
  NotifySettingsChanged(1);
  wizard_.DestroyPages();
  HandQueueToPrompt(host, queued_before);
}

void CLearnFlows::RunLearnApplication(CLearnHost& host) {
  if (Busy()) return;
  wizard_.ResetSteps();
  wizard_.SetNoBack(TRUE);
  wizard_.AddStep({kPageLearnApplication, "Learn Application"});
  wizard_.AddStep({kPageApplication, "Application"});
  wizard_.AddStep({kPageLearnComplete, "Learn Complete"});
  std::uint32_t max_num = kNormalMaxNum;
  std::uint32_t max_wait = kNormalMaxWait;
  platform::RegKey key;
  if (OpenAppCtrl(kReadWrite, &key)) {
    WriteRegBool(key, "LearnMode", true);
    max_num = ReadRegDword(key, "MaxNum", kNormalMaxNum);
    WriteRegDword(key, "MaxNum", kLearningMaxNum);
    max_wait = ReadRegDword(key, "MaxWait", kNormalMaxWait);
    WriteRegDword(key, "MaxWait", kLearningMaxWait);
    key.Close();
    NotifySettingsChanged(0);
  }
  const bool queued_before = RequestsPending();
  CFirewallApp& app = host.LearnApp();
  app.Mode = 4;
  host.RefreshStatus();
  RunWizard(host);
  if (OpenAppCtrl(platform::kKeyWrite, &key)) {
    WriteRegBool(key, "LearnMode", false);
    WriteRegDword(key, "MaxNum", max_num);
    WriteRegDword(key, "MaxWait", max_wait);
    key.Close();
  }
  app.Mode = 0;
  host.RefreshStatus();
  NotifySettingsChanged(1);
  wizard_.DestroyPages();
  HandQueueToPrompt(host, queued_before);
}

void CLearnFlows::RunLearningWizard(CLearnHost& host, bool boot_steps) {
  if (Busy()) return;
  EnsureLearnMode(host, nullptr);
  wizard_.ResetSteps();
  wizard_.SetNoBack(TRUE);
  if (!boot_steps) {
    FinishLearningWizard(host, false);
    return;
  }
  // The programs the boot started connect in the first seconds: the
  // review waits for them on a timer, and the window goes on meanwhile.
  CLearnHost* waiting_host = &host;
  wait_ = std::make_unique<WaitWindow>([this, waiting_host] { FinishLearningWizard(*waiting_host, true); });
  if (!wait_->Start(host.LearnOwner())) {
    wait_.reset();
    FinishLearningWizard(host, true);
  }
}

void CLearnFlows::FinishLearningWizard(CLearnHost& host, bool boot_steps) {
  std::uint32_t learn_step = 0;
  {
    platform::RegKey key;
    if (OpenAppCtrl(platform::kKeyRead, &key)) learn_step = ReadRegDword(key, "LearnStep", 0);
  }
  if (!PendingRequests.Empty()) {
    wizard_.AddStep({kPagePostBoot, "Boot Applications"});
    if (boot_steps) wizard_.AddStep({kPageApplication, "Post Boot Applications"});
  }
  for (std::uint32_t k = 0; k < std::size(kRunSteps); ++k) {
    if (learn_step > k) continue;
    wizard_.AddStep({kRunSteps[k].page, kRunSteps[k].title});
    if (boot_steps) wizard_.AddStep({kPageApplication, kRunSteps[k].review_title});
  }
  wizard_.AddStep({kPageFinished, "Finished"});

  CFirewallApp& app = host.LearnApp();
  if (RunWizard(host) == ui::kIdOk) {
    platform::RegKey key;
    if (OpenAppCtrl(platform::kKeyWrite, &key)) {
      WriteRegBool(key, "LearnMode", false);
      app.Mode = 0;
      WriteRegDword(key, "Mode", 0);
      WriteRegDword(key, "LearnStep", 0);
      WriteRegDword(key, "MaxNum", kNormalMaxNum);
      WriteRegDword(key, "MaxWait", kNormalMaxWait);
    }
  } else if (ui::MessageBox(host.LearnOwner() != nullptr ? host.LearnOwner()->hwnd() : ui::kNoWindow,
                            platform::res::LoadString(57750), platform::res::LoadString(57751),
                            ui::kMbYesNo | ui::kMbIconQuestion) == ui::kIdYes) {
    WriteLearningOff();
  }
  NotifySettingsChanged(1);
  host.RefreshStatus();
  wizard_.DestroyPages();
}

void CLearnFlows::RunLearnBootMode(CLearnHost& host) {
  if (Busy()) return;
  AllUsersSecurity security;
  wizard_.ResetSteps();
  wizard_.AddStep({kPageLearnBoot, "Learn Boot Mode"});
  if (RunWizard(host) == ui::kIdOk) {
    const auto* page = dynamic_cast<const CWizLearnBoot*>(wizard_.FindPage(kPageLearnBoot));
    platform::RegKey key;
    if (platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyWrite,
                                 security.attributes(), &key, nullptr) == platform::kSuccess) {
      WriteBootLearningValues(key);
      // The stored state is for the next start; the running console keeps
      // its own, so the requests of this session are still answered.
      WriteRegDword(key, "Mode", 2);
      WriteRegDword(key, "LearnStep", 99);
      key.Close();
    }
    if (page != nullptr && !page->reboot_later() && restart_ && !restart_()) {
      TellNotRestarted(host,
                       "The system was not restarted. Boot learning continues the next time the console starts.");
    }
  }
  wizard_.DestroyPages();
}

void CLearnFlows::RunPresetWizard(CLearnHost& host) {
  if (Busy()) return;
  wizard_.ResetSteps();
  wizard_.AddStep({kPagePresetApplications, "Preset Applications"});
  wizard_.AddStep({kPageFindApps, "Find Applications"});
  wizard_.AddStep({kPagePrograms, "Program"});
  wizard_.AddStep({kPageSetupComplete, "Setup Complete"});
  wizard_.SetNoFinish(FALSE);
  const int result = RunWizard(host);
  // The pages go first: the search page's thread has ended by then.
  wizard_.DestroyPages();
  if (result == ui::kIdOk) CreatePresetRules(host.LearnApp().DefaultZone, PresetNotify());
}

void CLearnFlows::RunFirstRunWizard(CLearnHost& host) {
  if (Busy()) return;
  AllUsersSecurity security;
  wizard_.ResetSteps();
  wizard_.AddStep({kPageConfiguration, "Configuration"});
  wizard_.AddStep({kPageLocalZone, "Local Zone"});
  wizard_.AddStep({kPageFindApps, "Find Applications"});
  wizard_.AddStep({kPagePrograms, "Program"});
  wizard_.AddStep({kPageReboot, "Reboot"});
  if (RunWizard(host) != ui::kIdOk) {
    wizard_.DestroyPages();
    return;
  }
  const auto* configuration = dynamic_cast<const CWizConfiguration*>(wizard_.FindPage(kPageConfiguration));
  const auto* local_zone = dynamic_cast<const CWizLocalZone*>(wizard_.FindPage(kPageLocalZone));
  const auto* reboot = dynamic_cast<const CWizReboot*>(wizard_.FindPage(kPageReboot));
  const int level = configuration != nullptr ? configuration->prompt_level() : 1;
  const bool reboot_later = reboot != nullptr && reboot->reboot_later() != 0;
  CZone zone;
  if (local_zone != nullptr) zone = {local_zone->zone_name(), local_zone->range_start(), local_zone->range_end()};
  // The search thread has ended with its page.
  wizard_.DestroyPages();

  if (!zone.name.empty()) {
    ModifyZones([&zone](std::vector<CZone>& zones) {
      zones.push_back(zone);
      return true;
    });
  }
  const std::string_view zone_name = zone.name;
  AddSystemProcessRules(zone_name.empty() ? nullptr : &zone_name);

  CFirewallApp& app = host.LearnApp();
  // Level 0 prompts for every connection: learning off. Level 1 learns at
  // the next start (as Learn Boot Mode does); level 2 approves what asks
  // from now on.
  const std::uint32_t state = level == 0 ? 0 : level == 1 ? 2 : 3;
  const bool at_once = state != 2;
  platform::RegKey key;
  if (platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyWrite,
                               security.attributes(), &key, nullptr) == platform::kSuccess) {
    WriteBootLearningValues(key);
    WriteRegDword(key, "Prompts", static_cast<std::uint32_t>(level));
    WriteRegString(key, "DefaultZone", zone.name);
    WriteRegDword(key, "Mode", state);
    if (level == 0) WriteLearningOffValues(key);
    key.Close();
    if (at_once) app.Mode = static_cast<std::int32_t>(state);
  }
  // The filter service's values only: the engines here are the stand-in,
  // so nothing is loaded.
  RegisterAppEngineDriver();
  app.DefaultZone = zone.name;
  if (at_once) {
    CreatePresetRules(zone.name, PresetNotify());
    NotifySettingsChanged(1);
    host.RefreshStatus();
  } else {
    // Learning from the next start: the engine reads the learning values
    // with every settings change, so it is not told now; the rules written
    // here reach it at that start as well. The console's own rule views
    // are refreshed.
    CreatePresetRules(zone.name, ConfigNotify{});
    PostToMainDialog(WM_RULES_CHANGED);
  }
  if (!reboot_later && restart_ && !restart_()) {
    TellNotRestarted(host, "The system was not restarted. The new settings take effect the next time the console starts.");
  }
}
