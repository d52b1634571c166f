// CDlgAppPrompt: the application prompt. A small window without a frame in
// the bottom right corner of the work area, above other windows, showing
// the page AppPrompt.html: one request of PendingRequests at a time, with
// arrows through the queue, and the user's answer turned into a verdict for
// the application engine, a rule in the store or an answer counter.
//
// Who drives it: the main dialog owns the one prompt and, in the normal
// learning state, calls RequestArrived() for every WM_ENGINE_REQUEST of the
// engine link. That is the whole entry point; everything else comes from
// the prompt's own page (window.external.fnPromptPortIPOptionsAllowDenySelection,
// registered on the prompt itself, so the page host's routing by view hands
// it only the calls of the prompt's own page: the main dialog must not
// register a handler of its own for that method), its timer and its keys.
// The main dialog's fnMoreinfoOK with call type "1" posts WM_CLOSE_MORE_INFO.
//
// Keys: Enter allows, Esc denies once (the page's Deny with "do not
// remember").
//
// UI thread only. The queue's rules (expiry, the MaxNum trim, the current
// index after a removal) are PendingRequests' operations, and what the page
// shows for a request is ChoosePromptView's; the queue's lock is held only
// inside those operations, never across a page call, a verdict or a rule
// store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/appinfo/dlg_app_info.h"
#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/external_dispatch.h"
#include "console/pagehost/page_calls.h"
#include "core/config/prompt_queue_settings.h"
#include "core/config/zones.h"
#include "core/engine/app_request.h"
#include "core/engine/prompt_view.h"
#include "platform/ui/classic_controls.h"

// Posted by the main dialog when the More Information page's OK was pressed
// for the prompt's dialog.
inline constexpr platform::ui::MessageId WM_CLOSE_MORE_INFO = platform::ui::kWmUser + 16;

// The application object's prompt switches.
struct CAppPromptSwitches {
  bool beep = true;    // the question sound when a prompt is shown
  bool flash = true;   // the window asks for attention until the user turns to it
  bool focus = false;  // the window takes the keyboard focus when shown
  bool on_top = true;  // the window stays above other windows
};

// What the user chose for the request being answered, taken together with
// the request, so that the answer carries the choices shown with it.
struct CPromptChoices {
  std::int32_t address_choice = 0;  // 0 the request's address, 1 any, 2 the zone
  std::int32_t port_choice = 0;     // 0 the request's port, 1 the range text, 2 any
  std::int32_t options = 0;         // 0 remember (rule), 1 trust, 2 do not remember
  std::string port_text;            // the range for port choice 1
  std::string zone_name;            // the zone for address choice 2
};

class CDlgAppPrompt : public CDialog {
 public:
  enum { IDD = 122, IDC_BROWSER = 1271, IDC_ZONE = 1127 };
  static constexpr std::uintptr_t kExpiryTimer = 1387;

  // The settings and switches are the application object's and must outlive
  // the prompt.
  CDlgAppPrompt(CExternalDispatch& external, const CPromptQueueSettings& queue,
                const CAppPromptSwitches& switches);
  ~CDlgAppPrompt() override;

  // The main dialog's part of WM_ENGINE_REQUEST: creates the window on the
  // first request (hidden until its page is bound) and posts it
  // WM_ENGINE_REQUEST, on which ShowPrompt runs.
  void RequestArrived();
  // Creates the window without a parent. False when it exists already or
  // cannot be made.
  bool Create();
  void DestroyWindow() override;

  // WM_ENGINE_REQUEST: shows the queue, with the sound, attention and focus
  // the switches ask for.
  void ShowPrompt();
  // WM_CLOSE_MORE_INFO: closes the More Information window when it is open.
  int CloseMoreInfo();

  // Purges and trims the queue and shows the current request. keepCurrent
  // (from ShowPrompt and the timer) keeps requests past MaxWait for now and
  // spares the current request from the MaxNum trim.
  void ShowCurrentRequest(bool keepCurrent);
  // Drops requests without a program and those older than MaxWait (unless
  // keepAll, or flagged to stay), re-arms the expiry timer, and redraws
  // unless noShow.
  void PurgeExpired(bool noShow, bool keepAll);
  // The page's callback: Type and SubType as the page sends them.
  void fnPromptPortIPOptionsAllowDenySelection(const std::string& type, const std::string& sub_type);
  void MoveCurrent(int delta);
  // Writes the prompt's choices into the current request.
  void StoreChoices();
  void PositionWindow();

  // The answers.
  void OnAllowAsRule();
  void OnDisallowAsRule();
  void OnAllowOnce();
  void OnDisallowOnce();
  // Dismisses a notification (case "2"): the engine approved the connection
  // already and waits for no verdict.
  void OnDismissNotification();
  void OnMoreInfo();

  // The state the page shows, for the main dialog and tests.
  int current_index() const { return current_index_; }
  const std::string& case_code() const { return case_; }
  std::int32_t options() const { return options_; }
  std::int32_t address_choice() const { return address_choice_; }
  std::int32_t port_choice() const { return port_choice_; }
  const std::vector<CZone>& zones() const { return zones_; }
  // The period the expiry timer was last armed with, in seconds (0: none).
  std::uint32_t expiry_period_s() const { return expiry_period_s_; }
  platform::ui::ComboBox* zone_combo() const { return Item<platform::ui::ComboBox>(IDC_ZONE); }
  CExplorer1& browser() { return m_browser; }
  CDlgAppInfo& more_info() { return m_dlgAppInfo; }

 protected:
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  // The first drawing of the page makes a prompt shown transparent opaque.
  void OnDocumentPainted(int browser_id, const std::string& url) override;
  void OnCancel() override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  void OnTimer(std::uintptr_t id) override;
  bool PreTranslateKey(int vk) override;
  platform::ui::LResult WindowProc(platform::ui::Message& message) override;

 private:
  struct Answer {
    std::unique_ptr<CAppRequest> request;
    CPromptChoices choices;
  };

  // Takes the current request out of the queue with the choices shown for
  // it; no request when the current index is not valid.
  Answer TakeCurrentRequest();
  // Queues the verdict for `request` with `choices` (no verdict when it
  // waited longer than MaxAppWait or has no request tag). No redraw: the
  // answer's handler redraws once when everything is done.
  void SendAnswer(const CAppRequest& request, const CPromptChoices& choices, std::uint16_t verdict);
  // Stores a rule for the answered request and answers the other queued
  // requests it covers. False when the rule could not be stored (the rule
  // list held by another process past the lock's bound, or a failed
  // write): it then covers nothing, and the caller reports it once the
  // verdict is on its way (ReportRulesNotStored).
  bool AddRuleForRequest(const Answer& answer, bool allow);
  // The message box of a rule store that failed. Called with no store lock
  // held: the box's own loop must not keep other processes waiting.
  void ReportRulesNotStored();
  // New digests for the stored rules of a changed program (or parent), and
  // verdict 1 for the other queued requests that changed the same way;
  // digests that cannot be stored are reported after the verdicts.
  void RefreshDigestsAndAnswer(const Answer& answer, bool by_parent);
  void CountOnceAnswer(const CAppRequest& request, bool allowed);
  // Allow and Deny with the page's case and options: the handler
  // AllowAnswer and DenyAnswer give, or none.
  void Deny();
  void Allow();
  void RunAnswer(PromptAnswer answer);
  void StopAttention();
  std::string SelectedZoneName() const;

  CExternalDispatch& external_;
  const CPromptQueueSettings& queue_;
  const CAppPromptSwitches& switches_;
  CDlgAppInfo m_dlgAppInfo;
  PageScript m_script;
  DISPID m_setValuesId = 0;
  // RLX_fnSetRequestDetails: folder, parent path, zones defined, program icon id
  DISPID m_setDetailsId = 0;
  std::string case_;
  std::int32_t options_ = 0;
  std::int32_t address_choice_ = 0;
  std::int32_t port_choice_ = 0;
  std::string port_range_text_;
  bool trust_ = false;
  int current_index_ = -1;
  bool timer_running_ = false;
  // Shown fully transparent while its page had not been drawn yet: a page
  // draws only in a shown window, and an undrawn prompt is an empty box.
  bool transparent_until_painted_ = false;
  bool off_screen_until_painted_ = false;
  std::uint32_t expiry_period_s_ = 0;
  std::vector<CZone> zones_;
  std::string program_path_;
  std::string parent_path_;
  CExplorer1 m_browser;
};
