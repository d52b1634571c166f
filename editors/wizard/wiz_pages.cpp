/*
 * Holds the learning wizard's simpler pages and the table from which a sheet makes pages by id.
 * Most pages keep the user's choice as a plain member: a wizard command changes it, and FillPage
 * sets it back whenever a document loads. The local zone page works its ranges out from the
 * network adapters instead. The games port range goes to the host while the games step is shown
 * and, on Next, to the review page that follows.
 */
#include "editors/wizard/wiz_pages.h"

#include <algorithm>

#include "console/main/learn_host.h"
#include "core/config/known_apps.h"
#include "core/util/adapter_list.h"
#include "core/util/browser.h"
#include "core/util/ipv4_text.h"
#include "editors/wizard/dlg_wizard.h"
#include "editors/wizard/wiz_application.h"
#include "platform/fs/prefix.h"
#include "platform/res/format_text.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"

namespace ui = platform::ui;

namespace {

constexpr int kDefaultBrowserId = 1240;

// Hands the games range to the review page when the step after the first
// entry of `page_id` is a review step. Every review step shows the page of
// the first review entry, so that page gets the range.
void HandRangeToReviewPage(CDlgWizard& sheet, std::int32_t page_id) {
  // The cast gives null both when no page follows and when the next one is of another kind, so the
  // range is handed on only right before a review.
  if (dynamic_cast<CWizApplication*>(sheet.FindPageAfter(page_id)) == nullptr) return;
  if (auto* review = dynamic_cast<CWizApplication*>(sheet.FindPage(kPageApplication))) {
    review->SetLearningPortRange(kGamesFirstPort, kGamesLastPort);
  }
}

// The server part of the product's web server setting, without scheme or
// trailing slashes; "" when none is set.
std::string ProductServer() {
  std::string server = platform::PrefixSetting("news_server", "");
  // Each scheme is cut at most once and only from the front. Several closing slashes all go, so
  // "host//" becomes "host".
  for (const char* scheme : {"https://", "http://"}) {
    if (server.starts_with(scheme)) server.erase(0, std::char_traits<char>::length(scheme));
  }
  while (!server.empty() && server.back() == '/') server.pop_back();
  return server;
}

}  // namespace

// ---- text pages

CWizTextPage::CWizTextPage(CDlgWizard& sheet, int id, int browser_id, std::string file, int learn_step)
    : CWizHtmlPage(sheet, WizPageTemplate(id, browser_id), std::move(file), browser_id), learn_step_(learn_step) {}

void CWizTextPage::OnSetActive() {
  // A negative step marks a page that is no learning step of its own; LearnStep then keeps its
  // last value.
  if (learn_step_ >= 0) WriteLearnStep(static_cast<std::uint32_t>(learn_step_));
}

CWizRunGames::CWizRunGames(CDlgWizard& sheet) : CWizTextPage(sheet, kPageRunGames, 1254, "WizRunGames.html", 4) {}

void CWizRunGames::OnSetActive() {
  // The base call writes LearnStep, which this page needs as well as the range.
  CWizTextPage::OnSetActive();
  if (CLearnHost* host = sheet().learn_host()) host->SetLearningPortRange(kGamesFirstPort, kGamesLastPort);
}

BOOL CWizRunGames::OnWizardNext() {
  // The host gives the range up as the step ends. The review page gets it next, because the rules
  // for the recorded requests are made there.
  if (CLearnHost* host = sheet().learn_host()) host->SetLearningPortRange(0, 0);
  HandRangeToReviewPage(sheet(), kPageRunGames);
  return TRUE;
}

// ---- pages with a choice

CWizLearnApplication::CWizLearnApplication(CDlgWizard& sheet)
    : CWizHtmlPage(sheet,
                   WizPageTemplate(kPageLearnApplication, kDefaultBrowserId,
                                   {{ui::ControlKind::kCheckBox, 1190, "This application is a DirectPlay game", 18,
                                     150, 200, 10, ui::kStyleHidden}}),
                   "WizLearnApplication.html", kDefaultBrowserId) {}

void CWizLearnApplication::OnWizardCommand(std::int32_t code, const CStringArray* /*arguments*/) {
  // The command carries no state, it only flips. Page and object agree only if both start
  // unticked, which is why FillPage goes back to 0.
  if (code == kWizToggleDirectPlayFlag) direct_play_ = !direct_play_;
}

void CWizLearnApplication::FillPage() { direct_play_ = 0; }

BOOL CWizLearnApplication::OnWizardNext() {
  // Without the tick the review page keeps its unset range, and each rule covers just the port
  // that was asked for.
  if (direct_play_) HandRangeToReviewPage(sheet(), kPageLearnApplication);
  return TRUE;
}

CWizLearnBoot::CWizLearnBoot(CDlgWizard& sheet)
    : CWizHtmlPage(sheet,
                   WizPageTemplate(kPageLearnBoot, kDefaultBrowserId,
                                   {{ui::ControlKind::kCheckBox, 1175, "I will reboot my system later", 18, 150, 200,
                                     10, ui::kStyleHidden}}),
                   "WizLearnBoot.html", kDefaultBrowserId) {}

void CWizLearnBoot::OnSetActive() {
  // This is a closing step: the user leaves it with Finish, so Next is turned off.
  sheet().SetButtonState(CDlgWizard::kFinish, TRUE);
  sheet().SetButtonState(CDlgWizard::kNext, FALSE);
}

// A freshly loaded document shows its box unticked, and the flag has to match before the next
// flip.
void CWizLearnBoot::FillPage() { reboot_later_ = 0; }

void CWizLearnBoot::OnWizardCommand(std::int32_t code, const CStringArray* /*arguments*/) {
  if (code == kWizToggleRebootFlag) reboot_later_ = !reboot_later_;
}

CWizReboot::CWizReboot(CDlgWizard& sheet)
    : CWizHtmlPage(sheet,
                   WizPageTemplate(kPageReboot, kDefaultBrowserId,
                                   {{ui::ControlKind::kCheckBox, 1175, "I will reboot my system later", 18, 150, 200,
                                     10, ui::kStyleHidden}}),
                   "WizReboot.html", kDefaultBrowserId) {}

void CWizReboot::OnWizardCommand(std::int32_t code, const CStringArray* /*arguments*/) {
  // This page answers to another code than CWizLearnBoot, although both flip a flag of the same
  // name.
  if (code == kWizConfigBootOption) reboot_later_ = !reboot_later_;
}

void CWizReboot::FillPage() { reboot_later_ = 0; }

BOOL CWizReboot::OnWizardBack() {
  // With programs found, TRUE lets the sheet take its normal step back. With none, the page jumps
  // to kPageFindApps itself and returns FALSE, so that the sheet does not step back a second time.
  if (CountFoundKnownAppExes() != 0) return TRUE;
  sheet().SetActivePage(kPageFindApps);
  return FALSE;
}

CWizConfiguration::CWizConfiguration(CDlgWizard& sheet)
    : CWizHtmlPage(sheet, WizPageTemplate(kPageConfiguration, 1258), "WizConfiguration.html", 1258) {}

// The page's radio "Prompt for each application" is checked when it loads.
void CWizConfiguration::FillPage() { prompt_level_ = 1; }

void CWizConfiguration::OnWizardCommand(std::int32_t code, const CStringArray* arguments) {
  // The level travels as the first string; a command without one leaves the present level alone.
  if (code != kWizSetPromptValue || arguments == nullptr || arguments->empty()) return;
  // The text "2" gives level 2, and text that does not start with a number gives 0.
  prompt_level_ = std::atoi(arguments->front().c_str());
}

// ---- local zone

CWizLocalZone::CWizLocalZone(CDlgWizard& sheet)
    : CWizHtmlPage(sheet,
                   WizPageTemplate(kPageLocalZone, kDefaultBrowserId,
                                   {
                                       {ui::ControlKind::kEdit, IDC_ZONE_NAME, "", 18, 62, 120, 14, 0},
                                       {ui::ControlKind::kRadioButton, IDC_MY_COMPUTER, "", 18, 84, 250, 10,
                                        ui::kStyleGroup},
                                       {ui::ControlKind::kRadioButton, IDC_SUBNET, "", 18, 98, 250, 10, 0},
                                       {ui::ControlKind::kRadioButton, IDC_DEFINED, "Defined range:", 18, 112, 100,
                                        10, 0},
                                       {ui::ControlKind::kIpAddress, IDC_RANGE_START, "", 30, 126, 100, 14, 0},
                                       {ui::ControlKind::kIpAddress, IDC_RANGE_END, "", 150, 126, 100, 14, 0},
                                   }),
                   "WizLocalZone.html", kDefaultBrowserId) {}

void CWizLocalZone::DoDataExchange(ui::DataExchange& dx) {
  ui::DdxText(dx, IDC_ZONE_NAME, zone_name_);
  // The value counts from the first button of the group: 0 is this computer, 1 the sub-net and 2
  // the defined range. OnNotify and OnWizardNext rely on that order.
  ui::DdxRadio(dx, IDC_MY_COMPUTER, range_choice_);
}

void CWizLocalZone::OnSetActive() {
  // Fetches the radio choice first, since the UpdateData(false) at the end writes every field back
  // and would otherwise undo a choice made earlier. The zone name is then replaced by the default.
  if (exists()) UpdateData(true);
  zone_name_ = platform::res::LoadString(57742);
  CAdapterList adapters;
  adapters.Refresh();
  // The first usable adapter overwrites the members, so ranges of an earlier visit do not mix in.
  // If no adapter is usable, they keep their former values.
  bool first = true;
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    const std::uint32_t a = ParseIpAddress(adapters.at(i).GetIpAddress());
    const std::uint32_t m = ParseIpAddress(adapters.at(i).GetMask());
    // The top byte is the first number of the address; 127 is loopback, which says nothing about
    // the local network.
    if (a == 0 || (a >> 24) == 127) continue;
    // The mask keeps the network part for the start, and its inverse fills the host part for the
    // end. With a last byte of 20 and a mask byte of 240, the start ends in 16 and the end in 31.
    const std::uint32_t start = a & m;
    const std::uint32_t end = ~m | a;
    if (first) {
      first = false;
      my_first_ = my_last_ = a;
      range_start_ = start;
      range_end_ = end;
    } else {
      // Several adapters give one range from the lowest start to the highest end, including
      // whatever lies between: 16 to 31 and 64 to 79 become 16 to 79.
      my_first_ = std::min(my_first_, a);
      my_last_ = std::max(my_last_, a);
      range_start_ = std::min(range_start_, start);
      range_end_ = std::max(range_end_, end);
    }
  }
  if (auto* mine = GetDlgItem(IDC_MY_COMPUTER)) {
    // One address uses the text with a single value; several use the text with the lowest and the
    // highest.
    mine->SetText(my_first_ == my_last_
                      ? platform::res::FormatText(platform::res::LoadString(57743), {FormatIpAddress(my_first_)})
                      : platform::res::FormatText(platform::res::LoadString(57745),
                                                  {FormatIpAddress(my_first_), FormatIpAddress(my_last_)}));
  }
  if (auto* subnet = GetDlgItem(IDC_SUBNET)) {
    subnet->SetText(platform::res::FormatText(platform::res::LoadString(57744),
                                              {FormatIpAddress(range_start_), FormatIpAddress(range_end_)}));
  }
  if (auto* start = Item<ui::IpAddress>(IDC_RANGE_START)) start->SetAddress(range_start_);
  if (auto* end = Item<ui::IpAddress>(IDC_RANGE_END)) end->SetAddress(range_end_);
  if (exists()) UpdateData(false);
}

ui::LResult CWizLocalZone::OnNotify(const ui::NotifyHeader& header) {
  if ((header.id == IDC_RANGE_START || header.id == IDC_RANGE_END) && header.code == ui::kIpnFieldChanged) {
    // Editing either address field selects the defined range for the user.
    range_choice_ = 2;
    UpdateData(false);
    return 0;
  }
  return CWizHtmlPage::OnNotify(header);
}

BOOL CWizLocalZone::OnWizardNext() {
  // Must come before the test below, which needs the radio button as it is now.
  if (exists()) UpdateData(true);
  // The address fields always hold the sub-net or the user's own range; the
  // "My Computer" choice stands for this machine's addresses alone.
  if (range_choice_ == 0) {
    range_start_ = my_first_;
    range_end_ = my_last_;
    return TRUE;
  }
  // If the control is not there, the value worked out in OnSetActive stands.
  if (auto* start = Item<ui::IpAddress>(IDC_RANGE_START)) start->GetAddress(&range_start_);
  if (auto* end = Item<ui::IpAddress>(IDC_RANGE_END)) end->GetAddress(&range_end_);
  return TRUE;
}

// ---- browser page

CWizBrowser::CWizBrowser(CDlgWizard& sheet)
    : CWizHtmlPage(sheet,
                   WizPageTemplate(kPageBrowser, 1251,
                                   {{ui::ControlKind::kButton, IDC_REGULAR_SITE, "Launch browser\nregular site", 18,
                                     150, 90, 24, ui::kStyleHidden},
                                    {ui::ControlKind::kButton, IDC_SECURE_SITE, "Launch browser\nsecure site", 120,
                                     150, 90, 24, ui::kStyleHidden}}),
                   "WizBrowser.html", 1251) {}

std::string CWizBrowser::RegularSite() {
  const std::string server = ProductServer();
  // Without a server the result is empty and not a bare scheme, so callers can test it before use.
  return server.empty() ? std::string() : "http://" + server + "/";
}

std::string CWizBrowser::SecureSite() {
  const std::string server = ProductServer();
  return server.empty() ? std::string() : "https://" + server + "/";
}

void CWizBrowser::OnPageBound() {
  // If the page lacks this function, FillPage leaves the page's addresses alone.
  sites_bound_ = GetPageFunctionId(m_script, "RLX_fnSetSiteAddresses", &set_sites_) != FALSE;
}

void CWizBrowser::FillPage() {
  // Runs for every loaded document, because a page loaded anew has lost the addresses given to the
  // old one.
  if (sites_bound_) CallPageFunction(m_script, {RegularSite(), SecureSite()}, set_sites_);
}

bool CWizBrowser::OnCommand(int id, int code, ui::Hwnd control) {
  if (code == 0 && (id == IDC_REGULAR_SITE || id == IDC_SECURE_SITE)) {
    const std::string url = id == IDC_REGULAR_SITE ? RegularSite() : SecureSite();
    // With no server set the click starts nothing, yet it still counts as handled.
    if (!url.empty()) LaunchBrowser(url);
    return true;
  }
  return CWizHtmlPage::OnCommand(id, code, control);
}

// ---- the table

void RegisterLearningPages(WizardPageRegistry& registry, ApplicationInfoLookup lookup) {
  // Gives null for a sheet of another kind, and each factory below then makes no page. The
  // factories stay in the registry after this function returns, so they hold their own copies of
  // this helper and of the lookup.
  auto host = [](CWizSheet& sheet) { return dynamic_cast<CDlgWizard*>(&sheet); };
  registry.Register(kPageApplication, [host, lookup](CWizSheet& sheet) -> std::unique_ptr<CWizPage> {
    CDlgWizard* wizard = host(sheet);
    if (wizard == nullptr) return nullptr;
    auto page = std::make_unique<CWizApplication>(*wizard);
    page->SetInfoLookup(lookup);
    return page;
  });
  struct TextPage {
    std::int32_t id;
    int browser;
    const char* file;
    // The value -1 is for pages that leave LearnStep alone.
    int learn_step;
  };
  static constexpr TextPage kTextPages[] = {
      {kPageRunAutoUpdater, 1253, "WizRunAutoUpdater.html", 3},
      {kPageRunEMail, 1252, "WizRunEMail.html", 1},
      {kPageFinished, 1256, "WizFinished.html", -1},
      {kPageRunIM, 1240, "WizRunIM.html", 2},
      {kPageLearnComplete, 1240, "WizLearnComplete.html", -1},
      {kPageRunOther, 1255, "WizRunOther.html", 5},
      {kPagePostBoot, 1250, "WizPostBoot.html", -1},
  };
  for (const TextPage& page : kTextPages) {
    registry.Register(page.id, [host, page](CWizSheet& sheet) -> std::unique_ptr<CWizPage> {
      CDlgWizard* wizard = host(sheet);
      if (wizard == nullptr) return nullptr;
      return std::make_unique<CWizTextPage>(*wizard, page.id, page.browser, page.file, page.learn_step);
    });
  }
  // The page class appears in no argument and cannot be deduced, hence the explicit operator()
  // calls below. The inner lambda copies host because it outlives this function.
  auto add = [&]<typename Page>(std::int32_t id) {
    registry.Register(id, [host](CWizSheet& sheet) -> std::unique_ptr<CWizPage> {
      CDlgWizard* wizard = host(sheet);
      if (wizard == nullptr) return nullptr;
      return std::make_unique<Page>(*wizard);
    });
  };
  // The games page has a class of its own and is added here, not in the table, because it also
  // moves the port range.
  add.operator()<CWizRunGames>(kPageRunGames);
  add.operator()<CWizLearnApplication>(kPageLearnApplication);
  add.operator()<CWizLearnBoot>(kPageLearnBoot);
  add.operator()<CWizReboot>(kPageReboot);
  add.operator()<CWizConfiguration>(kPageConfiguration);
  add.operator()<CWizLocalZone>(kPageLocalZone);
  add.operator()<CWizBrowser>(kPageBrowser);
}
