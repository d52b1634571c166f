// The application prompt: its window, the queue handling and the display of
// the current request. The answers are in app_prompt_answers.cpp.
#include "console/prompt/dlg_app_prompt.h"

#include <algorithm>

#include "core/engine/engine_queues.h"
#include "core/engine/prompt_view.h"
#include "core/wire/window_messages.h"
#include "platform/base/crt.h"
#include "platform/ui/desktop.h"
#include "platform/ui/program_icon.h"
#include "platform/ui/timers.h"

namespace {

namespace ui = platform::ui;

constexpr int kIdFnPrompt = 55;  // window.external fnPromptPortIPOptionsAllowDenySelection

ui::DialogTemplate PromptTemplate(bool on_top) {
  ui::DialogTemplate t;
  t.id = CDlgAppPrompt::IDD;
  t.title = "Application Prompt";
  t.cx = 252;
  t.cy = 166;
  t.caption = false;
  t.topmost = on_top;
  // The page fills the window; the zone list is the one native control,
  // over the page's Zone choice.
  t.controls = {{ui::ControlKind::kWebView, CDlgAppPrompt::IDC_BROWSER, "", 0, 0, 252, 166, 0},
                {ui::ControlKind::kComboBox, CDlgAppPrompt::IDC_ZONE, "", 160, 122, 83, 14,
                 ui::kStyleDropDownList}};
  return t;
}

}  // namespace

CDlgAppPrompt::CDlgAppPrompt(CExternalDispatch& external, const CPromptQueueSettings& queue,
                             const CAppPromptSwitches& switches)
    : CDialog(PromptTemplate(switches.on_top)), external_(external), queue_(queue), switches_(switches) {}

CDlgAppPrompt::~CDlgAppPrompt() { external_.Unregister(this); }

void CDlgAppPrompt::RequestArrived() {
  if (!exists() && !Create()) return;
  ui::PostMessage(hwnd(), WM_ENGINE_REQUEST);
}

bool CDlgAppPrompt::Create() {
  SetTemplate(PromptTemplate(switches_.on_top));
  if (!CDialog::Create(nullptr)) return false;
  external_.Register(this, kIdFnPrompt, [this](const ExternalArgs& args) {
    fnPromptPortIPOptionsAllowDenySelection(args.strings.at(0), args.strings.at(1));
  });
  return true;
}

void CDlgAppPrompt::DestroyWindow() {
  external_.Unregister(this);
  CDialog::DestroyWindow();
  zones_.clear();
  timer_running_ = false;
  transparent_until_painted_ = false;
  off_screen_until_painted_ = false;
}

bool CDlgAppPrompt::OnInitDialog() {
  CDialog::OnInitDialog();
  Show(false);
  m_script = PageScript{};
  m_browser.Bind(*this, IDC_BROWSER);
  LoadPage(this, &m_browser, "\\AppPrompt.html");
  zones_.clear();
  ReadZones(&zones_);
  if (auto* combo = zone_combo()) {
    combo->ResetContent();
    for (const CZone& zone : zones_) combo->AddString(zone.name);
  }
  PositionWindow();
  return TRUE;
}

void CDlgAppPrompt::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // The page loaded anew (its web process ended): the new document shows
  // nothing yet, so the current request is shown in it again.
  if (m_script) {
    ShowCurrentRequest(true);
    return;
  }
  PageScript script;
  if (!GetPageScript(&script, m_browser)) return;  // tried again at the next DocumentComplete
  if (!GetPageFunctionId(script, "RLX_fnSetInitialValues", &m_setValuesId)) return;
  if (!GetPageFunctionId(script, "RLX_fnSetRequestDetails", &m_setDetailsId)) return;
  m_script = script;
  ShowPrompt();
}

void CDlgAppPrompt::OnDocumentPainted(int /*browser_id*/, const std::string& /*url*/) {
  if (transparent_until_painted_) ui::SetWindowOpacity(*this, 255);
  if (off_screen_until_painted_) ui::SetWindowOffScreen(*this, false);
  transparent_until_painted_ = false;
  off_screen_until_painted_ = false;
}

ui::LResult CDlgAppPrompt::WindowProc(ui::Message& message) {
  if (message.id == WM_ENGINE_REQUEST) {
    ShowPrompt();
    return 0;
  }
  if (message.id == WM_CLOSE_MORE_INFO) return CloseMoreInfo();
  return CDialog::WindowProc(message);
}

void CDlgAppPrompt::ShowPrompt() {
  ShowCurrentRequest(true);
  // Until the page is bound nothing is shown; binding it comes back here.
  if (current_index_ < 0 || !m_script) return;
  if (switches_.beep) ui::MessageBeep();
  const bool full_screen_in_front = ui::ForegroundCoversScreen();
  const ui::WebView* view = m_browser.view();
  // A page draws only in a shown window: until it has, the window is
  // shown transparent, or where the screen cannot do that, out of sight.
  if (!visible() && view != nullptr && !view->document_painted()) {
    transparent_until_painted_ = ui::SetWindowOpacity(*this, 0);
    if (!transparent_until_painted_) off_screen_until_painted_ = ui::SetWindowOffScreen(*this, true);
  }
  Show(true);
  if (switches_.focus && !full_screen_in_front) Activate();
  if (switches_.flash) SetAttention(true);
}

void CDlgAppPrompt::StopAttention() {
  if (attention()) SetAttention(false);
}

int CDlgAppPrompt::CloseMoreInfo() {
  if (m_dlgAppInfo.exists()) ui::PostMessage(m_dlgAppInfo.hwnd(), ui::kWmClose);
  return 1;
}

void CDlgAppPrompt::PurgeExpired(bool noShow, bool keepAll) {
  if (timer_running_) {
    ui::KillTimer(hwnd(), kExpiryTimer);
    timer_running_ = false;
  }
  expiry_period_s_ = PendingRequests.PurgeExpired(queue_, QueueSeconds(), keepAll, &current_index_);
  if (expiry_period_s_ > 0) timer_running_ = ui::SetTimer(hwnd(), kExpiryTimer, expiry_period_s_ * 1000);
  if (!noShow) ShowCurrentRequest(true);
}

void CDlgAppPrompt::OnTimer(std::uintptr_t id) {
  if (id == kExpiryTimer) PurgeExpired(false, false);
}

void CDlgAppPrompt::ShowCurrentRequest(bool keepCurrent) {
  PurgeExpired(true, keepCurrent);
  const int count = PendingRequests.TrimTo(queue_.max_num(), keepCurrent, &current_index_);

  address_choice_ = 0;
  port_choice_ = 0;
  options_ = 0;
  parent_path_.clear();
  CPromptView view;
  std::string folder;
  const bool shown = PendingRequests.VisitAt(current_index_, [&](CAppRequest& request) {
    view = ChoosePromptView(request, zones_, current_index_, count, QueueSeconds(), queue_.max_app_wait());
    request.address_choice = view.request_address_choice;
    request.zone_index = view.request_zone_index;
    trust_ = request.trust_choice != 0;
    port_range_text_ = request.port_text;
    program_path_ = request.program_path;
    parent_path_ = request.parent_path;
    folder = request.program_folder;
  });
  if (!shown) {
    StopAttention();
    CDialog::OnCancel();  // hides the window
    return;
  }
  case_ = view.case_code;
  address_choice_ = view.address_choice;
  port_choice_ = view.port_choice;
  options_ = view.options;
  if (auto* combo = zone_combo()) {
    combo->SetCurSel(view.request_zone_index < combo->count() ? view.request_zone_index : -1);
    combo->Enable(view.zone_list_enabled);
    combo->Show(view.zone_list_shown);
  }

  // Outside texts (paths, names) go to the page as data; the page inserts
  // them as text. The program's icon goes as the id its host issued, which
  // the page can only hand back to the host.
  CallPageFunction(
      m_script,
      {folder, parent_path_, zones_.empty() ? "0" : "1", platform::ui::ProgramIconId(program_path_)},
      m_setDetailsId);
  CallPageFunction(
      m_script,
      {case_, view.sub_case, view.alert, view.application_name, view.parent_name, view.protocol_text,
       std::to_string(port_choice_), view.port_text, std::to_string(address_choice_), view.address_text,
       std::to_string(options_), view.allow_text, view.position_text, view.arrows ? "1" : "0"},
      m_setValuesId);
  PositionWindow();
}

void CDlgAppPrompt::PositionWindow() {
  // In the bottom right corner of the work area, so that no panel or dock
  // covers it or is covered: one pixel from its right edge and a margin
  // above its bottom edge.
  constexpr int kRightMargin = 1;
  constexpr int kBottomMargin = 26;
  const ui::Rect work = ui::WorkArea();
  const int width = rect().width();
  const int height = rect().height();
  const int right = work.right - kRightMargin;
  const int bottom = work.bottom - kBottomMargin;
  const ui::Rect corner{right - width, bottom - height, right, bottom};
  if (rect() == corner) return;
  Move(corner);
  SetTopmost(switches_.on_top);
}

void CDlgAppPrompt::StoreChoices() {
  const auto* combo = zone_combo();
  PendingRequests.VisitAt(current_index_, [&](CAppRequest& request) {
    request.address_choice = address_choice_;
    if (combo != nullptr) request.zone_index = std::max(combo->cur_sel(), 0);
    request.port_choice = port_choice_;
    request.trust_choice = options_ == 1 ? 1 : 0;
    request.port_text = port_range_text_;
  });
}

void CDlgAppPrompt::MoveCurrent(int delta) {
  const int count = static_cast<int>(PendingRequests.Size());
  if (count == 0) return;
  const int index = std::clamp(current_index_ + delta, 0, count - 1);
  if (index == current_index_) return;
  current_index_ = index;
  ShowCurrentRequest(false);
}

void CDlgAppPrompt::fnPromptPortIPOptionsAllowDenySelection(const std::string& type,
                                                            const std::string& sub_type) {
  StopAttention();  // the user has turned to the prompt
  if (type == "1") {
    if (sub_type == "0") port_choice_ = 0;
    if (sub_type == "1") port_choice_ = 2;
    StoreChoices();
  } else if (type == "2") {
    // A zone needs a zone to choose: with none defined the choice is refused.
    if (sub_type == "0" || sub_type == "1" || (sub_type == "2" && !zones_.empty())) {
      address_choice_ = platform::Atoi(sub_type);
      if (auto* combo = zone_combo()) {
        combo->Enable(address_choice_ == 2);
        if (address_choice_ == 2 && combo->cur_sel() < 0) combo->SetCurSel(0);
      }
    }
    StoreChoices();
  } else if (type == "3") {
    if (sub_type == "0" || sub_type == "1" || sub_type == "2") {
      options_ = platform::Atoi(sub_type);
      // The trust choice belongs to the request, so it survives stepping.
      StoreChoices();
    }
  } else if (type == "4") {
    if (sub_type == "0") Allow();
    if (sub_type == "1") Deny();
    if (sub_type == "2") OnMoreInfo();
  } else if (type == "5") {
    if (sub_type == "0") MoveCurrent(+1);
    if (sub_type == "1") MoveCurrent(-1);
  }
}

bool CDlgAppPrompt::OnCommand(int id, int code, ui::Hwnd control) {
  if (id == IDC_ZONE && code == ui::kCbnSelChange) {
    address_choice_ = 2;
    StoreChoices();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

bool CDlgAppPrompt::PreTranslateKey(int vk) {
  if (current_index_ < 0) return false;
  if (vk == ui::kVkReturn) {
    Allow();
    return true;
  }
  if (vk == ui::kVkEscape) {
    // Deny once, whatever the option shown: a key must never store a rule.
    options_ = 2;
    StoreChoices();
    Deny();
    return true;
  }
  return false;
}

void CDlgAppPrompt::OnCancel() {
  StopAttention();
  ShowCurrentRequest(false);
  CDialog::OnCancel();
}

void CDlgAppPrompt::OnMoreInfo() {
  std::string program;
  std::string parent;
  const bool current = PendingRequests.VisitAt(current_index_, [&](const CAppRequest& request) {
    program = request.program_path;
    parent = request.parent_path;
  });
  if (!current || m_dlgAppInfo.exists()) return;
  m_dlgAppInfo.SetCallType("1");
  m_dlgAppInfo.m_strProgramPath = program;
  m_dlgAppInfo.m_strParentText = parent;
  m_dlgAppInfo.DoModal(this);
}

std::string CDlgAppPrompt::SelectedZoneName() const {
  auto* combo = zone_combo();
  if (combo == nullptr || combo->cur_sel() < 0) return {};
  return combo->ItemText(combo->cur_sel());
}
