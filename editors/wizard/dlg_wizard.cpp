/*
 * Runs a wizard's steps as page dialogs over a web frame page. OnInitDialog registers the
 * window.external methods, loads the frame and makes the steps' pages, so steps must be added
 * before the window opens. The first step is activated only when OnDocumentComplete has found the
 * frame's button function. After that Next and Back let the base sheet move, then adjust the
 * buttons and show the step at current_step_.
 */
#include "editors/wizard/dlg_wizard.h"

#include "platform/ui/key_state.h"

namespace ui = platform::ui;

namespace {

// window.external identifiers of the frame page's buttons.
constexpr int kIdWizardBack = 5;
constexpr int kIdWizardNext = 6;
constexpr int kIdWizardFinish = 7;
constexpr int kIdWizardCancel = 8;
constexpr int kIdWizardHelp = 9;

// The pages' wizard methods and the command code each becomes.
struct PageMethod {
  int id;
  std::int32_t code;
  // When true, the first string of the call travels with the command; otherwise the command
  // carries an empty array.
  bool passes_argument;
};
constexpr PageMethod kPageMethods[] = {
    {10, kWizToggleRebootFlag, false},  {11, kWizToggleDirectPlayFlag, false},
    {12, kWizSetPromptValue, true},     {13, kWizFindAppsSkipApps, false},
    {14, kWizConfigBootOption, false},  {75, kWizAppMoreInfo, false},
    {76, kWizAppAllow, false},          {77, kWizAppSkip, false},
    {78, kWizPrgMoreInfo, false},       {86, kWizPrgToggleRuleCheck, false},
    {87, kWizAppSpinFwd, false},        {88, kWizAppSpinBkw, false},
};

ui::DialogTemplate WizardTemplate() {
  ui::DialogTemplate t;
  t.id = CDlgWizard::IDD;
  t.title = "Dialog";
  t.cx = 394;
  t.cy = 262;
  t.controls = {
      {ui::ControlKind::kWebView, CDlgWizard::IDC_BROWSER, "", 0, 0, 394, 262, 0},
      // The pages' area; the sheet fits it to the client area less the
      // button bar at the first page of each window.
      {ui::ControlKind::kStatic, CDlgWizard::IDC_PLACEHOLDER, "", 7, 7, 380, 217,
       ui::kStyleHidden | ui::kStyleDisabled},
  };
  return t;
}

}  // namespace

// Both references must outlive the wizard. The registry is read only when a page is made, so it
// may be filled after construction.
CDlgWizard::CDlgWizard(CExternalDispatch& external, const WizardPageRegistry& registry)
    : CWizSheet(IDC_PLACEHOLDER, WizardTemplate()), external_(external), registry_(registry) {}

// An open window is destroyed here because this class's OnDestroy can no longer be reached once
// the base destructor runs.
CDlgWizard::~CDlgWizard() {
  if (exists()) DestroyWindow();
  DestroyPages();
  external_.Unregister(this);
}

std::unique_ptr<CWizPage> CDlgWizard::CreatePage(std::int32_t page_id) { return registry_.Make(page_id, *this); }

// Button numbers start at 1 and the array at 0: kNext (2) reads buttons_[1]. A number outside 1 to
// 3 counts as enabled.
bool CDlgWizard::button_enabled(int button) const {
  return button >= kBack && button <= kFinish ? buttons_[button - 1] : true;
}

// Turning Next off clears buttons_[1] and passes "2" and "0" to the page function.
void CDlgWizard::SetButtonState(int button, BOOL enable) {
  if (button >= kBack && button <= kFinish) buttons_[button - 1] = enable != 0;
  CallPageFunction(m_script, {std::to_string(button), enable ? "1" : "0"}, m_btnFunctionId);
}

void CDlgWizard::RegisterFrameMethods() {
  // A press of a button the host turned off is ignored.
  external_.Register(this, kIdWizardBack, [this](const ExternalArgs&) {
    if (buttons_[kBack - 1]) Back();
  });
  external_.Register(this, kIdWizardNext, [this](const ExternalArgs&) {
    if (buttons_[kNext - 1]) Next();
  });
  external_.Register(this, kIdWizardFinish, [this](const ExternalArgs&) {
    if (buttons_[kFinish - 1]) Finish();
  });
  external_.Register(this, kIdWizardCancel, [this](const ExternalArgs&) { Cancel(); });
  external_.Register(this, kIdWizardHelp, [](const ExternalArgs&) { ShowWizardHelp(); });
}

// The page is the owner of its registrations, which lets OnDestroy remove them page by page.
void CDlgWizard::RegisterPageMethods(CWizPage& page) {
  for (const PageMethod& method : kPageMethods) {
    external_.Register(&page, method.id, [this, method](const ExternalArgs& args) {
      CStringArray arguments;
      if (method.passes_argument && !args.strings.empty()) arguments.push_back(args.strings.front());
      BroadcastCommand(method.code, &arguments);
    });
  }
}

bool CDlgWizard::OnInitDialog() {
  CWizSheet::OnInitDialog();
  // The wizard object is reused between runs; a script left over would make OnDocumentComplete
  // take the first load for a reload.
  m_script = PageScript{};
  for (bool& on : buttons_) on = true;  // as the frame page loads them
  RegisterFrameMethods();
  if (m_browser.Bind(*this, IDC_BROWSER)) LoadPage(this, &m_browser, "\\WizardBase.html");
  for (const WizardStep& step : steps_) {
    if (WizardPageEntry* entry = AddPage(step.page_id, 0, 0, 0)) RegisterPageMethods(*entry->page);
  }
  current_step_ = 0;
  if (!steps_.empty()) SetText(steps_.front().title);
  return TRUE;
}

void CDlgWizard::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // A later DocumentComplete is the frame page loaded anew after its web
  // process ended: its buttons as the wizard has them now.
  if (m_script) {
    for (int button = kBack; button <= kFinish; ++button)
      SetButtonState(button, buttons_[button - 1] ? TRUE : FALSE);
    return;
  }
  PageScript script;
  if (!GetPageScript(&script, m_browser)) return;
  // m_script is set only after this succeeds, so a failed lookup leaves the frame unbound and the
  // next DocumentComplete tries again.
  if (!GetPageFunctionId(script, "RLX_fnBtnEnableDisable", &m_btnFunctionId)) return;
  m_script = script;
  SetButtonState(kBack, FALSE);
  if (!no_finish()) SetButtonState(kFinish, FALSE);
  if (current_step_ < static_cast<int>(steps_.size())) SetActivePage(steps_[static_cast<std::size_t>(current_step_)].page_id);
}

void CDlgWizard::ShowCurrentStep() {
  const WizardStep& step = steps_.at(static_cast<std::size_t>(current_step_));
  SetActivePage(step.page_id);
  SetText(step.title);
}

// If the base refuses the move, buttons and title stay as they are. With three steps, reaching
// index 2 turns Next off and, unless no_finish is set, Finish on.
BOOL CDlgWizard::Next() {
  if (!CWizSheet::Next()) return TRUE;
  if (current_step_ >= static_cast<int>(steps_.size()) - 1) {
    SetButtonState(kNext, FALSE);
    if (!no_finish()) SetButtonState(kFinish, TRUE);
  }
  if (!no_back()) SetButtonState(kBack, TRUE);
  ShowCurrentStep();
  return TRUE;
}

BOOL CDlgWizard::Back() {
  if (!CWizSheet::Back()) return TRUE;
  if (current_step_ <= 1) SetButtonState(kBack, FALSE);
  // Next may have been turned off at the last step.
  SetButtonState(kNext, TRUE);
  ShowCurrentStep();
  return TRUE;
}

bool CDlgWizard::PreTranslateKey(int /*vk*/) {
  if (ui::IsKeyDown(ui::kVkF1)) ShowWizardHelp();
  return false;
}

// The handlers capture this sheet, so they go before the base tears down. The page objects stay
// until DestroyPages, and a caller can still read the user's choices from them after DoModal.
void CDlgWizard::OnDestroy() {
  for (const WizardPageEntry& entry : entries()) external_.Unregister(entry.page.get());
  external_.Unregister(this);
  CWizSheet::OnDestroy();
  m_script = PageScript{};
}
