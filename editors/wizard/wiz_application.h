// CWizApplication: the review page (page 134, WizApplication.html). It
// takes the requests that waited in PendingRequests while the firewall
// learned, groups them by program and lets the user step through the
// programs: Allow turns every request of the shown program into an allow
// rule in the stored application rules, Skip drops the program, More info
// opens the More Information dialog on it. The name and path edits and the
// list of the program's requests are native controls over the page.
//
// A learning port range handed to the page by the page before it holds
// while the page is shown; the page clears it when it is left, so a range
// meant for one review step never reaches a later one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/appinfo/dlg_app_info.h"
#include "core/engine/app_request.h"
#include "editors/wizard/wiz_html_page.h"

// One program's requests, in queue order; owns them.
struct WizAppGroup {
  std::string program_path;
  std::string program_folder;
  std::string program_file_name;
  std::vector<std::unique_ptr<CAppRequest>> requests;
};

class CWizApplication : public CWizHtmlPage {
 public:
  enum {
    IDD = 134,
    IDC_LIST = 1179,
    IDC_ALLOW = 1180,
    IDC_SKIP = 1181,
    IDC_NAME = 1182,
    IDC_PATH = 1183,
    IDC_MORE_INFO = 1184,
    IDC_SPIN = 1186,
    IDC_BROWSER = 1240,
  };

  explicit CWizApplication(CDlgWizard& sheet);
  ~CWizApplication() override;

  void OnSetActive() override;
  void OnKillActive() override;
  void OnWizardCommand(std::int32_t code, const CStringArray* arguments) override;
  BOOL OnWizardNext() override;

  // The range the rules of Allow use for a port inside it (0..0 unset).
  void SetLearningPortRange(std::uint16_t first, std::uint16_t last) {
    first_port_ = first;
    last_port_ = last;
  }
  std::uint16_t first_port() const { return first_port_; }
  std::uint16_t last_port() const { return last_port_; }
  // What More Information describes a program with.
  void SetInfoLookup(ApplicationInfoLookup lookup) { m_dlgMoreInfo.SetInfoLookup(std::move(lookup)); }

  void OnAllow();
  void OnSkip();
  void OnMoreInfo();
  void MoveBy(int delta);

  int current_index() const { return current_; }
  const std::vector<std::unique_ptr<WizAppGroup>>& groups() const { return groups_; }
  const std::string& counter_text() const { return counter_text_; }
  const std::string& name_text() const { return name_text_; }
  const std::string& path_text() const { return path_text_; }
  CDlgAppInfo& more_info() { return m_dlgMoreInfo; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override;
  void OnPageBound() override;
  void FillPage() override;

 private:
  enum Function { kMoreInfoBtn, kAllowBtn, kSkipBtn, kNaviBtns, kAppsInfo, kFunctionCount };
  void LoadPending();
  void ShowCurrentGroup();
  void UpdateControls();
  // The page's arrows for the program at `index` (one past either end
  // turns both on).
  void ShowArrows(int index);
  void CallFunction(Function function, const CStringArray& arguments);
  bool valid_index() const { return current_ >= 0 && current_ < static_cast<int>(groups_.size()); }

  CDlgAppInfo m_dlgMoreInfo;
  DISPID functions_[kFunctionCount] = {};
  bool functions_bound_ = false;
  bool columns_made_ = false;
  std::string counter_text_;
  std::string name_text_;
  std::string path_text_;
  int current_ = 0;
  std::vector<std::unique_ptr<WizAppGroup>> groups_;
  std::uint16_t first_port_ = 0;
  std::uint16_t last_port_ = 0;
};
