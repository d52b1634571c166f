// The learning-step and information pages of the wizard: what to do in a
// learning step, how far the learning wizard has come (LearnStep), the
// learning port range of multi-player games, the reboot-later choices, the
// prompt level and the local zone. Pages 137, 145 and 147 serve the
// first-run flow. RegisterLearningPages puts these and the review page
// into a host's page table.
#pragma once

#include <cstdint>
#include <string>

#include "console/appinfo/app_info_lookup.h"
#include "editors/wizard/wiz_html_page.h"

class WizardPageRegistry;

// Page ids of the learning flows.
enum WizardPageId : std::int32_t {
  kPageApplication = 134,
  kPageRunAutoUpdater = 135,
  kPageBrowser = 136,
  kPageConfiguration = 137,
  kPageRunEMail = 138,
  kPageFinished = 139,
  kPageRunGames = 140,
  kPageRunIM = 141,
  kPageLearnComplete = 142,
  kPageRunOther = 143,
  kPagePostBoot = 144,
  kPageReboot = 145,
  kPageLearnApplication = 146,
  kPageLocalZone = 147,
  kPageFindApps = 149,
  kPageLearnBoot = 153,
};

// The range a multi-player game's connections are learned with.
inline constexpr std::uint16_t kGamesFirstPort = 2300;
inline constexpr std::uint16_t kGamesLastPort = 2400;

// The pages with a choice (146, 153, 145, 137) have no page function that
// sets their box or radio: a page loaded, the first time or anew after its
// web process ended, shows its own default, and the choice held is set back
// to that default, so a click means what the user sees.

// A page that shows text only; `learn_step` >= 0 is written to LearnStep
// when the page is shown.
class CWizTextPage : public CWizHtmlPage {
 public:
  CWizTextPage(CDlgWizard& sheet, int id, int browser_id, std::string file, int learn_step);
  void OnSetActive() override;

 private:
  int learn_step_;
};

// 140: LearnStep 4; the main window's learning range is the games range
// while the page is shown; Next clears it and hands the range to the
// review page when a review step follows.
class CWizRunGames : public CWizTextPage {
 public:
  explicit CWizRunGames(CDlgWizard& sheet);
  void OnSetActive() override;
  BOOL OnWizardNext() override;
};

// 146: "This application is a DirectPlay game"; when ticked, Next hands the
// games range to the review page that follows.
class CWizLearnApplication : public CWizHtmlPage {
 public:
  explicit CWizLearnApplication(CDlgWizard& sheet);
  void OnWizardCommand(std::int32_t code, const CStringArray* arguments) override;
  BOOL OnWizardNext() override;
  int direct_play() const { return direct_play_; }

 protected:
  void FillPage() override;

 private:
  int direct_play_ = 0;
};

// 153: Learn Boot Mode; shown with Finish on and Next off; "I will reboot
// my system later".
class CWizLearnBoot : public CWizHtmlPage {
 public:
  explicit CWizLearnBoot(CDlgWizard& sheet);
  void OnSetActive() override;
  void OnWizardCommand(std::int32_t code, const CStringArray* arguments) override;
  int reboot_later() const { return reboot_later_; }

 protected:
  void FillPage() override;

 private:
  int reboot_later_ = 0;
};

// 145: the first-run flow's reboot page; Back goes to the program search
// when no known program was found.
class CWizReboot : public CWizHtmlPage {
 public:
  explicit CWizReboot(CDlgWizard& sheet);
  void OnWizardCommand(std::int32_t code, const CStringArray* arguments) override;
  BOOL OnWizardBack() override;
  int reboot_later() const { return reboot_later_; }

 protected:
  void FillPage() override;

 private:
  int reboot_later_ = 0;
};

// 137: the prompt level of the first-run flow (0 every connection, 1 each
// application, 2 approve everything).
class CWizConfiguration : public CWizHtmlPage {
 public:
  explicit CWizConfiguration(CDlgWizard& sheet);
  void OnWizardCommand(std::int32_t code, const CStringArray* arguments) override;
  int prompt_level() const { return prompt_level_; }

 protected:
  void FillPage() override;

 private:
  int prompt_level_ = 1;
};

// 147: the local zone of the first-run flow, proposed from the computer's
// IPv4 addresses (loopback left out).
class CWizLocalZone : public CWizHtmlPage {
 public:
  enum {
    IDC_ZONE_NAME = 1169,
    IDC_MY_COMPUTER = 1170,
    IDC_SUBNET = 1171,
    IDC_DEFINED = 1172,
    IDC_RANGE_START = 1173,
    IDC_RANGE_END = 1174,
  };
  explicit CWizLocalZone(CDlgWizard& sheet);
  void OnSetActive() override;
  BOOL OnWizardNext() override;

  const std::string& zone_name() const { return zone_name_; }
  int range_choice() const { return range_choice_; }
  std::uint32_t range_start() const { return range_start_; }
  std::uint32_t range_end() const { return range_end_; }
  std::uint32_t my_first() const { return my_first_; }
  std::uint32_t my_last() const { return my_last_; }

 protected:
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override;

 private:
  std::string zone_name_;
  // Starts on the sub-net, the range the address fields are proposed with.
  int range_choice_ = 1;
  std::uint32_t range_start_ = 0;
  std::uint32_t range_end_ = 0;
  std::uint32_t my_first_ = 0;
  std::uint32_t my_last_ = 0;
};

// 136: run each browser; two buttons open the product's web site over http
// and https in the desktop browser (links the user clicks, so the page
// host's rule for outside addresses applies). Without a product web
// server setting both are off.
class CWizBrowser : public CWizHtmlPage {
 public:
  enum { IDC_REGULAR_SITE = 1187, IDC_SECURE_SITE = 1188 };
  explicit CWizBrowser(CDlgWizard& sheet);

  // "http://<server>/" and "https://<server>/" of the prefix setting
  // news_server; both empty when it is not set.
  static std::string RegularSite();
  static std::string SecureSite();

 protected:
  void OnPageBound() override;
  void FillPage() override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;

 private:
  DISPID set_sites_ = 0;
  bool sites_bound_ = false;
};

// Registers the review page and the pages above in `registry`; the review
// page describes programs with `lookup`.
void RegisterLearningPages(WizardPageRegistry& registry, ApplicationInfoLookup lookup);
