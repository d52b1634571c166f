// The application prompt: its window, the queue handling and the display of
// the current request. The answers are in app_prompt_answers.cpp.
#include "console/prompt/dlg_app_prompt.h"

#include <algorithm>
#include <mutex>

#include "console/prompt/prompt_strings.h"
#include "core/config/config_strings.h"
#include "core/engine/engine_queues.h"
#include "core/util/html_text.h"
#include "core/util/ipv4_text.h"
#include "core/util/service_ports.h"
#include "core/wire/window_messages.h"
#include "platform/base/clock.h"
#include "platform/base/crt.h"
#include "platform/res/resource_bundle.h"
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

std::uint64_t NowSeconds() { return platform::TickCount64() / 1000; }

// now - seconds, 0 when now is the smaller.
std::uint64_t SecondsBefore(std::uint64_t now, std::int32_t seconds) {
  const auto span = static_cast<std::uint64_t>(std::max(seconds, 0));
  return now > span ? now - span : 0;
}

std::string FileNamePart(const std::string& path) {
  const auto slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "443 (https)": the port with the name of its service when it has one.
std::string PortWithService(std::uint16_t port, std::uint8_t protocol_bit) {
  const std::int32_t protocol = (protocol_bit & (kProtoUdpIn | kProtoUdpOut)) != 0 ? 17 : 6;
  std::string text = std::to_string(port);
  std::string service;
  if (ServicePortText(port, protocol, &service)) {
    const auto paren = service.find('(');
    if (paren != std::string::npos && paren > 0) text += " (" + service.substr(0, paren) + ")";
  }
  return text;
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

std::unique_ptr<CAppRequest> CDlgAppPrompt::RemoveAtLocked(std::size_t index) {
  std::unique_ptr<CAppRequest> request = std::move(PendingRequests[index]);
  PendingRequests.erase(PendingRequests.begin() + static_cast<std::ptrdiff_t>(index));
  if (current_index_ > static_cast<int>(index)) --current_index_;
  const int count = static_cast<int>(PendingRequests.size());
  current_index_ = count == 0 ? -1 : std::clamp(current_index_, 0, count - 1);
  return request;
}

void CDlgAppPrompt::PurgeExpired(bool noShow, bool keepAll) {
  if (timer_running_) {
    ui::KillTimer(hwnd(), kExpiryTimer);
    timer_running_ = false;
  }
  const std::uint64_t now = NowSeconds();
  const std::uint64_t cutoff = SecondsBefore(now, queue_.max_wait());
  std::int64_t period = -1;
  {
    std::lock_guard lock(PendingRequestsLock);
    for (std::size_t i = 0; i < PendingRequests.size();) {
      const CAppRequest& request = *PendingRequests[i];
      const bool stays = !request.program_path.empty() &&
                         (request.queued_time > cutoff || keepAll ||
                          (request.request_flags & kRequestKeepAfterMaxWait) != 0);
      if (stays) {
        ++i;
      } else {
        RemoveAtLocked(i);
      }
    }
    const int count = static_cast<int>(PendingRequests.size());
    if (current_index_ > count - 1) current_index_ = count - 1;
    if (count > 0) {
      const std::int64_t wait = std::min(queue_.max_wait(), queue_.max_app_wait());
      period = static_cast<std::int64_t>(PendingRequests.front()->queued_time) + wait -
               static_cast<std::int64_t>(now);
      period = std::clamp<std::int64_t>(period, 2, 300);
    }
  }
  if (period > 0) {
    timer_running_ = ui::SetTimer(hwnd(), kExpiryTimer, static_cast<std::uint32_t>(period * 1000));
    expiry_period_s_ = static_cast<std::uint32_t>(period);
  } else {
    expiry_period_s_ = 0;
  }
  if (!noShow) ShowCurrentRequest(true);
}

void CDlgAppPrompt::OnTimer(std::uintptr_t id) {
  if (id == kExpiryTimer) PurgeExpired(false, false);
}

void CDlgAppPrompt::ShowCurrentRequest(bool keepCurrent) {
  PurgeExpired(true, keepCurrent);

  std::unique_lock lock(PendingRequestsLock);
  int count = static_cast<int>(PendingRequests.size());
  if (count == 0) {
    current_index_ = -1;
  } else if (current_index_ < 0 || current_index_ >= count) {
    current_index_ = 0;
  }
  // The queue held to MaxNum: the oldest go first, never the one the user
  // is looking at when keepCurrent is set.
  for (std::size_t i = 0; static_cast<int>(PendingRequests.size()) > queue_.max_num() &&
                          i < PendingRequests.size();) {
    if (keepCurrent && static_cast<int>(i) == current_index_) {
      ++i;
      continue;
    }
    RemoveAtLocked(i);
  }
  count = static_cast<int>(PendingRequests.size());

  address_choice_ = 0;
  port_choice_ = 0;
  options_ = 0;
  parent_path_.clear();
  if (current_index_ < 0) {
    lock.unlock();
    StopAttention();
    CDialog::OnCancel();  // hides the window
    return;
  }

  CAppRequest& request = *PendingRequests[static_cast<std::size_t>(current_index_)];
  parent_path_ = request.parent_path;
  if (request.address_choice == -1) {
    // First shown: any address, or the first zone that holds the address.
    request.address_choice = 1;
    if ((request.request_flags & kRequestAddressGiven) != 0) {
      for (std::size_t z = 0; z < zones_.size(); ++z) {
        if (zones_[z].start <= request.remote_address && request.remote_address <= zones_[z].end) {
          request.address_choice = 2;
          request.zone_index = static_cast<std::int32_t>(z);
          break;
        }
      }
    }
  }
  address_choice_ = request.address_choice;
  port_choice_ = request.port_choice;
  trust_ = request.trust_choice != 0;
  if (trust_) options_ = 1;
  port_range_text_ = request.port_text;
  if (auto* combo = zone_combo())
    combo->SetCurSel(request.zone_index < combo->count() ? request.zone_index : -1);

  std::string protocol_text;
  std::string sub_case = "0";
  switch (request.protocol_bit) {
    case kProtoTcpIn:
      protocol_text = platform::res::LoadString(kStrTcpIncoming);
      sub_case = "2";
      break;
    case kProtoTcpOut:
      protocol_text = platform::res::LoadString(kStrTcpOutgoing);
      sub_case = "1";
      break;
    case kProtoUdpIn:
      protocol_text = platform::res::LoadString(kStrUdpIncoming);
      sub_case = "2";
      break;
    case kProtoUdpOut:
      protocol_text = platform::res::LoadString(kStrUdpOutgoing);
      sub_case = "1";
      break;
    default:
      break;
  }

  const std::uint64_t now = NowSeconds();
  const bool timed_out = request.queued_time < SecondsBefore(now, queue_.max_app_wait());
  const std::uint16_t flags = request.request_flags;
  // The alert text is markup the page inserts as such: every outside text
  // in it is escaped.
  std::string alert;
  if (request.program_path.empty()) {
    alert = HtmlEscape(platform::res::LoadString(kStrApplicationExited));
  } else if ((flags & kRequestProgramChanged) != 0) {
    alert = HtmlEscape(platform::res::LoadString(kStrProgramChanged));
  } else if ((flags & kRequestNoticeUncovered) != 0) {
    alert = HtmlEscape(platform::res::LoadString(kStrApprovedBeforeService));
  } else if ((flags & kRequestNotificationOnly) != 0) {
    alert = HtmlEscape(platform::res::LoadString(kStrNotificationOnly));
  } else if ((flags & (kRequestParentDigestChanged | kRequestParentChanged)) != 0) {
    alert = HtmlEscape(platform::res::LoadString(kStrParentChanged)) + "<br>New Parent: " +
            HtmlEscape(parent_path_);
    sub_case = "3";
  } else if (timed_out) {
    alert = HtmlEscape(platform::res::LoadString(kStrTimedOut));
  }
  if ((flags & kRequestInvisible) != 0) alert += " Application is invisible!";
  if (parent_path_.empty()) alert = "Parent application has gone!";

  program_path_ = request.program_path;
  const std::string file_name = request.program_file_name;
  const std::string folder = request.program_folder;
  std::string address_text =
      platform::res::FormatString(kStrAddressText, {FormatIpAddress(request.remote_address)});
  const std::string port_text =
      platform::res::FormatString(kStrPortText, {PortWithService(request.port, request.protocol_bit)});
  const std::string position_text = platform::res::FormatString(
      kStrPositionText, {std::to_string(current_index_ + 1), std::to_string(count)});
  lock.unlock();

  const bool has_path = count > 0 && !program_path_.empty();
  std::string allow_text = platform::res::LoadString(kStrPromptAllow);
  if (!has_path) {
    allow_text = platform::res::LoadString(kStrPromptOk);
  } else if ((flags & kRequestProgramChanged) != 0) {
    allow_text = platform::res::LoadString(kStrPromptSha1);
  } else if ((flags & kRequestNotificationOnly) != 0) {
    allow_text = platform::res::LoadString(kStrPromptOk);
  }

  constexpr std::uint16_t kSpecial =
      kRequestNotificationOnly | kRequestProgramChanged | kRequestNoticeUncovered | kRequestInvisible;
  if (!has_path || (flags & kSpecial) != 0) {
    if ((flags & kRequestProgramChanged) != 0) {
      case_ = "1";
    } else if ((flags & kRequestNotificationOnly) != 0) {
      case_ = "2";
    } else if ((flags & kRequestNoticeUncovered) != 0) {
      case_ = "3";
    } else if ((flags & kRequestInvisible) != 0) {
      case_ = "4";
    } else {
      case_ = "5";
    }
    if (case_ != "5" && (flags & kRequestInvisible) != 0) options_ = 2;
  } else if (!parent_path_.empty()) {
    case_ = "5";
  } else {
    case_ = "6";
    options_ = 2;
  }
  if (case_ != "5") sub_case = "0";

  if ((flags & kRequestAddressGiven) == 0) {
    address_text = platform::res::LoadString(kStrListenNoAddress);
    if (address_choice_ == 0) address_choice_ = 1;
  }
  if (auto* combo = zone_combo()) {
    combo->Enable(address_choice_ == 2);
    // Over the page's Zone choice, which only case "5" shows.
    combo->Show(case_ == "5" && !zones_.empty());
  }

  std::string parent_name;
  if (!parent_path_.empty()) parent_name = platform::ToLowerAscii(FileNamePart(parent_path_));

  // Outside texts (paths, names) go to the page as data; the page inserts
  // them as text. The program's icon goes as the id its host issued, which
  // the page can only hand back to the host.
  CallPageFunction(
      m_script,
      {folder, parent_path_, zones_.empty() ? "0" : "1", platform::ui::ProgramIconId(program_path_)},
      m_setDetailsId);
  CallPageFunction(m_script,
                   {case_, sub_case, alert, platform::ToLowerAscii(file_name), parent_name, protocol_text,
                    std::to_string(port_choice_), port_text, std::to_string(address_choice_), address_text,
                    std::to_string(options_), allow_text, position_text, count >= 2 ? "1" : "0"},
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
  std::lock_guard lock(PendingRequestsLock);
  if (current_index_ < 0 || current_index_ >= static_cast<int>(PendingRequests.size())) return;
  CAppRequest& request = *PendingRequests[static_cast<std::size_t>(current_index_)];
  request.address_choice = address_choice_;
  if (auto* combo = zone_combo()) request.zone_index = std::max(combo->cur_sel(), 0);
  request.port_choice = port_choice_;
  request.trust_choice = options_ == 1 ? 1 : 0;
  request.port_text = port_range_text_;
}

void CDlgAppPrompt::MoveCurrent(int delta) {
  int index = 0;
  {
    std::lock_guard lock(PendingRequestsLock);
    const int count = static_cast<int>(PendingRequests.size());
    if (count == 0) return;
    index = std::clamp(current_index_ + delta, 0, count - 1);
  }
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
  {
    std::lock_guard lock(PendingRequestsLock);
    if (current_index_ < 0 || current_index_ >= static_cast<int>(PendingRequests.size())) return;
    program = PendingRequests[static_cast<std::size_t>(current_index_)]->program_path;
    parent = PendingRequests[static_cast<std::size_t>(current_index_)]->parent_path;
  }
  if (m_dlgAppInfo.exists()) return;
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
