/*
 * Finds known programs on the computer and lets the user tick them one by one, with KnownAppTable
 * as the state that the pages share. A worker thread writes found_folder into the table and posts
 * progress to its page window, which shows the text and joins the thread before the results are
 * used. The program page then walks the found executables by one running index and writes each
 * tick back as selected. Results must be cleared before a search, because a folder already found
 * is not replaced by the walk.
 */
#include "editors/wizard/wiz_search_pages.h"

#include <algorithm>

#include "core/config/known_apps.h"
#include "core/config/protocol_mask.h"
#include "core/config/preset_rules.h"
#include "editors/wizard/dlg_wizard.h"
#include "editors/wizard/wiz_pages.h"
#include "platform/base/clock.h"
#include "platform/base/crt.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/file.h"
#include "platform/fs/folder_walk.h"
#include "platform/fs/path_map.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_queue.h"

namespace ui = platform::ui;

namespace {

constexpr int kIdFnMoreinfoOk = 74;
// Marks requests that come from the program page: the dialog is given this value, and the OK
// handler reacts only when the same value comes back as its first argument.
constexpr char kCallTypeProgramPage[] = "4";
constexpr std::uint32_t kIdsPressNext = 57809;
constexpr std::uint32_t kIdsSkipHint = 57810;
// Shown in the address column of each rule row; the rows take protocol and ports from the rule,
// but not an address.
constexpr char kAnyAddress[] = "0.0.0.0-255.255.255.255";

// The time of the last progress post, kept across runs.
std::atomic<std::uint64_t> last_progress_ms{0};

// The entries with a "windows" or "system32" hint whose first executable
// lies in that folder are found there.
void FindByHints() {
  // Runs on the search thread ahead of the drive walk, so a hit here takes precedence over a copy
  // of the same file elsewhere on a drive.
  for (KnownAppEntry& entry : KnownAppTable()) {
    std::string folder;
    if (platform::EqualsNoCase(entry.folder_hint, "windows"))
      folder = platform::WindowsFolder();
    else if (platform::EqualsNoCase(entry.folder_hint, "system32"))
      folder = platform::SystemFolder();
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // Trailing separators are stripped above so that the join gives exactly one: "C:\Windows\"
    // becomes "C:\Windows" before "\" and the file name are added. An entry without a known hint
    // keeps an empty folder and is left to the walk.
    if (!folder.empty() && platform::FileExists(folder + "\\" + entry.first_exe)) entry.found_folder = folder;
  }
}

}  // namespace

// ---- 150

CWizPresetApplications::CWizPresetApplications(CDlgWizard& sheet)
    : CWizHtmlPage(sheet, WizPageTemplate(kPagePresetApplications, 1240), "WizPresetApplications.html", 1240) {}

void CWizPresetApplications::OnSetActive() {
  ClearKnownAppsFound();
  sheet().SetButtonState(CDlgWizard::kNext, TRUE);
}

// ---- 149

CWizFindApps::CWizFindApps(CDlgWizard& sheet)
    : CWizHtmlPage(sheet,
                   WizPageTemplate(kPageFindApps, IDC_BROWSER,
                                   {{ui::ControlKind::kButton, IDC_SKIP, "&Skip", 18, 150, 50, 14, ui::kStyleHidden}}),
                   "WizFindApps.html", IDC_BROWSER) {}

// Destroying a std::thread that is still joinable ends the process, and the thread also uses
// members of this page, so it has to be joined before they go.
CWizFindApps::~CWizFindApps() { StopAndJoin(); }

bool CWizFindApps::OnInitDialog() {
  CWizHtmlPage::OnInitDialog();
  functions_bound_ = false;
  // The host's buttons are the shown page's business: this window is made
  // with the others when the run starts, and OnSetActive turns them off.
  message_text_ = platform::res::LoadString(kIdsSkipHint);
  return TRUE;
}

// The flag turns true after all three ids are resolved, so CallUpdate does not call the page with
// an id that was not looked up.
void CWizFindApps::OnPageBound() {
  if (!GetPageFunctionId(m_script, "CFG_fnUpdateFilePath", &update_path_)) return;
  if (!GetPageFunctionId(m_script, "CFG_fnUpdateMessage", &update_message_)) return;
  if (!GetPageFunctionId(m_script, "RLX_ChangeWizFindAppsSkipBtnState", &skip_state_)) return;
  functions_bound_ = true;
}

// Sends the texts held in the members, so a page that becomes ready late still shows the current
// state.
void CWizFindApps::FillPage() {
  CallUpdate(update_path_, path_text_);
  CallUpdate(update_message_, message_text_);
  ShowSkipState();
}

// The page's own Skip button follows the hidden native one, so a search
// that has ended does not offer a Skip that does nothing.
void CWizFindApps::ShowSkipState() {
  const ui::Window* skip = GetDlgItem(IDC_SKIP);
  CallUpdate(skip_state_, skip != nullptr && skip->enabled() ? "1" : "0");
}

// Text that arrives before the page functions are bound is dropped here; callers store it in a
// member first, and FillPage sends it later.
void CWizFindApps::CallUpdate(DISPID id, const std::string& text) {
  if (functions_bound_) CallPageFunction(m_script, {text}, id);
}

void CWizFindApps::OnSetActive() {
  // The exchange lets the first activation alone start a search. Later activations fall through
  // and turn both buttons on at once.
  if (!started_.exchange(true)) {
    sheet().SetButtonState(CDlgWizard::kNext, FALSE);
    sheet().SetButtonState(CDlgWizard::kBack, FALSE);
    // Must be cleared before the thread starts, because the drive loop tests it and the walk
    // receives it.
    stop_ = false;
    try {
      thread_ = std::thread(&CWizFindApps::SearchThread, this, hwnd());
      return;
    } catch (const std::system_error&) {
      // With no thread there will be no end message, so control falls through to enable the
      // buttons; otherwise the user would be stuck on this page.
      stop_ = true;
    }
  }
  sheet().SetButtonState(CDlgWizard::kNext, TRUE);
  sheet().SetButtonState(CDlgWizard::kBack, TRUE);
}

void CWizFindApps::OnKillActive() { StopAndJoin(); }

void CWizFindApps::OnPageRemoved() { StopAndJoin(); }

// Can be called repeatedly: after the first join, or when no thread was started, joinable() is
// false and only the flag is set. The id test keeps the thread from joining itself, which
// std::thread reports as an error.
void CWizFindApps::StopAndJoin() {
  stop_ = true;
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CWizFindApps::OnWizardCommand(std::int32_t code, const CStringArray* /*arguments*/) {
  if (code == kWizFindAppsSkipApps) Skip();
}

bool CWizFindApps::OnCommand(int id, int code, ui::Hwnd control) {
  if (id == IDC_SKIP) {
    Skip();
    return true;
  }
  return CWizHtmlPage::OnCommand(id, code, control);
}

BOOL CWizFindApps::OnWizardNext() {
  // With nothing found there is no program to step through, so the run jumps to the last page.
  // FALSE keeps the sheet from making its own step to the next page as well.
  if (CountFoundKnownAppExes() > 0) return TRUE;
  sheet().ActivateLastPage();
  return FALSE;
}

ui::LResult CWizFindApps::WindowProc(ui::Message& message) {
  if (message.id != kWmSearchProgress) return CWizHtmlPage::WindowProc(message);
  if (message.wparam == 0) {
    // A payload of another type gives a null pointer from the cast and is shown as an empty folder
    // text. The string is moved out before the payload is released.
    auto* folder = dynamic_cast<ui::ValuePayload<std::string>*>(message.payload.get());
    std::string text = folder != nullptr ? std::move(folder->value) : std::string();
    message.payload.reset();
    return ShowProgress(0, &text);
  }
  return ShowProgress(1, nullptr);
}

int CWizFindApps::ShowProgress(int kind, const std::string* text) {
  UpdateData(true);
  if (kind == 0) {
    path_text_ = text != nullptr ? *text : std::string();
    UpdateData(false);
    CallUpdate(update_path_, path_text_);
    return 0;
  }
  // The thread has posted its last message: wait for its last steps, so
  // the found folders are read only after it has ended.
  StopAndJoin();
  path_text_.clear();
  message_text_ = platform::res::LoadString(kIdsPressNext);
  UpdateData(false);
  // Has to come before ShowSkipState, which reads the enabled state of this button to choose
  // between "1" and "0".
  if (auto* skip = GetDlgItem(IDC_SKIP)) skip->Enable(false);
  sheet().SetButtonState(CDlgWizard::kNext, TRUE);
  sheet().SetButtonState(CDlgWizard::kBack, TRUE);
  CallUpdate(update_path_, "");
  CallUpdate(update_message_, message_text_);
  ShowSkipState();
  return 0;
}

void CWizFindApps::SearchThread(ui::Hwnd page) {
  FindByHints();
  platform::FolderVisitor visitor;
  visitor.on_folder = [page](const std::string& folder) {
    const std::uint64_t now = platform::CurrentClock().TickMs();
    // Limits the posts so a fast walk does not flood the message queue. With the last post at 1000
    // ms, a folder visited at 1250 ms is passed over and one at 1251 ms is posted.
    if (last_progress_ms.load() + kSearchProgressIntervalMs < now) {
      ui::PostMessage(page, kWmSearchProgress, 0, 0, std::make_unique<ui::ValuePayload<std::string>>(folder));
      last_progress_ms = now;
    }
  };
  visitor.on_file = [](const std::string& folder, std::string_view name) {
    for (KnownAppEntry& entry : KnownAppTable()) {
      // The first match wins and later copies are ignored. The loop does not stop at a match, so
      // several entries with the same first executable all receive the folder.
      if (entry.found_folder.empty() && platform::EqualsNoCase(entry.first_exe, name)) entry.found_folder = folder;
    }
  };
  std::vector<platform::Drive> drives = platform::ListDrives();
  // Sorting makes the first match predictable: a program present on both C and D is recorded with
  // its folder on C.
  std::sort(drives.begin(), drives.end(), [](const auto& a, const auto& b) { return a.letter < b.letter; });
  for (const platform::Drive& drive : drives) {
    if (stop_) break;
    if (drive.type != platform::DriveType::kFixed) continue;
    platform::WalkFolders(std::string(1, drive.letter) + ":\\", stop_, visitor);
  }
  // Posted after a skipped search as well as a complete one, since it is what brings Next and Back
  // on again. The thread still touches stop_ afterwards, so the page must stay alive until the
  // join.
  ui::PostMessage(page, kWmSearchProgress, 1, 0);
  stop_ = true;
}

// ---- 151

namespace {

ui::DialogTemplate ProgramsTemplate() {
  using P = CWizPrograms;
  return WizPageTemplate(
      kPagePrograms, P::IDC_BROWSER,
      {
          {ui::ControlKind::kButton, P::IDC_MORE_INFO, "More...", 300, 8, 70, 14, ui::kStyleHidden},
          {ui::ControlKind::kStatic, P::IDC_DESCRIPTION, "desc", 18, 15, 144, 8, 0},
          {ui::ControlKind::kStatic, P::IDC_NAME_LABEL, "Name:", 20, 33, 60, 10, 0},
          {ui::ControlKind::kEdit, P::IDC_NAME, "", 20, 46, 62, 14, ui::kStyleReadOnly},
          {ui::ControlKind::kStatic, P::IDC_PATH_LABEL, "Path:", 96, 33, 60, 10, 0},
          {ui::ControlKind::kEdit, P::IDC_PATH, "", 96, 46, 228, 14, ui::kStyleReadOnly},
          {ui::ControlKind::kListView, P::IDC_LIST, "", 20, 65, 358, 139, ui::kStyleSingleSel},
      });
}

// A single port is written once and a range with a dash: 80 to 80 gives "80", 2300 to 2400 gives
// "2300-2400".
std::string PortsText(const PresetPortRule& rule) {
  if (rule.first == rule.last) return std::to_string(rule.first);
  return std::to_string(rule.first) + "-" + std::to_string(rule.last);
}

}  // namespace

CWizPrograms::CWizPrograms(CDlgWizard& sheet)
    : CWizHtmlPage(sheet, ProgramsTemplate(), "WizPrograms.html", IDC_BROWSER) {
  m_dlgMoreInfo.SetCallType(kCallTypeProgramPage);
  // The More Information page's OK comes back here as the close command.
  sheet.external().Register(&m_dlgMoreInfo, kIdFnMoreinfoOk, [this](const ExternalArgs& args) {
    if (!args.strings.empty() && args.strings.front() == kCallTypeProgramPage) {
      this->sheet().BroadcastCommand(kWizPrgCloseMoreInfo, nullptr);
    }
  });
}

// The registered handler captures this page, so it must be removed before the page is gone. The
// dialog's address is the key used for both calls.
CWizPrograms::~CWizPrograms() { sheet().external().Unregister(&m_dlgMoreInfo); }

bool CWizPrograms::OnInitDialog() {
  CWizHtmlPage::OnInitDialog();
  function_bound_ = false;
  // ShowProgram fills the columns by number: 0 protocol, 1 ports, 2 addresses.
  if (auto* list = Item<ui::ListView>(IDC_LIST)) {
    list->InsertColumn(0, platform::res::LoadString(57676), 200);
    list->InsertColumn(1, platform::res::LoadString(57675), 150);
    list->InsertColumn(2, platform::res::LoadString(57674), 180);
  }
  current_ = 0;
  ShowProgram();
  return TRUE;
}

void CWizPrograms::DoDataExchange(ui::DataExchange& dx) {
  ui::DdxText(dx, IDC_NAME, name_text_);
  ui::DdxText(dx, IDC_PATH, path_text_);
  ui::DdxText(dx, IDC_DESCRIPTION, description_text_);
}

void CWizPrograms::OnPageBound() {
  function_bound_ = GetPageFunctionId(m_script, "RLX_fnUpdateRuleCheckBox", &update_check_) != FALSE;
}

void CWizPrograms::FillPage() { CallUpdateCheckBox(); }

void CWizPrograms::CallUpdateCheckBox() {
  if (function_bound_) CallPageFunction(m_script, {tick_ ? "1" : "0"}, update_check_);
}

void CWizPrograms::OnSetActive() {
  // Next and Back leave the index one step outside the list when they leave the page, and this
  // brings it back. With three programs, Next on index 2 makes it 3, and returning shows index 2
  // again; -1 becomes 0.
  current_ = std::max(std::min(current_, CountFoundKnownAppExes() - 1), 0);
  ShowProgram();
}

void CWizPrograms::OnKillActive() { SaveTick(); }

BOOL CWizPrograms::OnWizardNext() {
  // The tick belongs to the program at current_, so it is saved before the index moves;
  // ShowProgram then overwrites tick_ with the next program's value.
  SaveTick();
  ++current_;
  // TRUE lets the sheet change pages once the programs are used up; FALSE stays here and shows the
  // next one.
  if (current_ >= CountFoundKnownAppExes()) return TRUE;
  ShowProgram();
  return FALSE;
}

BOOL CWizPrograms::OnWizardBack() {
  SaveTick();
  --current_;
  if (current_ < 0) return TRUE;
  ShowProgram();
  return FALSE;
}

void CWizPrograms::OnWizardCommand(std::int32_t code, const CStringArray* /*arguments*/) {
  switch (code) {
    case kWizPrgCloseMoreInfo:
      // The close is posted to the dialog's window, and only while that window exists, as the
      // command can arrive when no dialog is open.
      if (m_dlgMoreInfo.exists()) ui::PostMessage(m_dlgMoreInfo.hwnd(), ui::kWmClose);
      break;
    case kWizPrgMoreInfo:
      OnMoreInfo();
      break;
    case kWizPrgToggleRuleCheck:
      // Changes only the value held here; the table gets it from SaveTick when the user moves on
      // or leaves the page.
      tick_ = !tick_;
      break;
    default:
      break;
  }
}

bool CWizPrograms::OnCommand(int id, int code, ui::Hwnd control) {
  if (id == IDC_MORE_INFO) {
    OnMoreInfo();
    return true;
  }
  return CWizHtmlPage::OnCommand(id, code, control);
}

void CWizPrograms::OnMoreInfo() {
  const KnownAppEntry* entry = GetKnownAppEntryByExe(current_);
  const KnownAppExe* exe = GetKnownAppExeByIndex(current_);
  if (entry == nullptr || exe == nullptr) return;
  m_dlgMoreInfo.SetCallType(kCallTypeProgramPage);
  m_dlgMoreInfo.m_strProgramPath = PresetProgramPath(entry->found_folder, exe->file_name);
  m_dlgMoreInfo.DoModal(&sheet());
}

void CWizPrograms::SaveTick() {
  KnownAppExe* exe = GetKnownAppExeByIndex(current_);
  // Also covers leaving the page after Next or Back has moved the index outside the list: the tick
  // was saved before that move.
  if (exe == nullptr) return;
  if (exists()) UpdateData(true);
  exe->selected = tick_ != 0;
  if (exists()) UpdateData(false);
  CallUpdateCheckBox();
}

void CWizPrograms::ShowProgram() {
  // Reading the controls comes first because it overwrites the text members; done after the
  // assignments below, it would bring back the previous program's texts.
  if (exists()) UpdateData(true);
  current_ = std::min(std::max(current_, 0), CountFoundKnownAppExes() - 1);
  auto* list = Item<ui::ListView>(IDC_LIST);
  // Emptied before the null test, so no rules of an earlier program remain when there is nothing
  // to show.
  if (list != nullptr) list->DeleteAllItems();
  const KnownAppEntry* entry = GetKnownAppEntryByExe(current_);
  const KnownAppExe* exe = GetKnownAppExeByIndex(current_);
  if (entry == nullptr || exe == nullptr) {
    path_text_.clear();
    name_text_.clear();
    description_text_.clear();
  } else {
    description_text_ = entry->display_name;
    // The table's file name may carry a subfolder with either separator: "bin\app.exe" is shown as
    // "app.exe", while the path field keeps the whole path.
    const std::size_t slash = exe->file_name.find_last_of("\\/");
    name_text_ = slash == std::string::npos ? exe->file_name : exe->file_name.substr(slash + 1);
    path_text_ = PresetProgramPath(entry->found_folder, exe->file_name);
    tick_ = exe->selected ? 1 : 0;
    if (list != nullptr) {
      for (const PresetPortRule& rule : exe->rules) {
        const int row = list->InsertItem(list->item_count(), ProtocolMaskText(rule.bits));
        list->SetItemText(row, 1, PortsText(rule));
        list->SetItemText(row, 2, kAnyAddress);
      }
    }
  }
  if (exists()) UpdateData(false);
  CallUpdateCheckBox();
}

// ---- the table

void RegisterSearchPages(WizardPageRegistry& registry, ApplicationInfoLookup lookup) {
  // Gives null when the sheet is not a CDlgWizard; each factory then returns no page.
  auto host = [](CWizSheet& sheet) { return dynamic_cast<CDlgWizard*>(&sheet); };
  auto add = [&]<typename Page>(std::int32_t id) {
    // The factory runs after this function has returned, so it holds host by copy, although the
    // enclosing lambda captures by reference.
    registry.Register(id, [host](CWizSheet& sheet) -> std::unique_ptr<CWizPage> {
      CDlgWizard* wizard = host(sheet);
      if (wizard == nullptr) return nullptr;
      return std::make_unique<Page>(*wizard);
    });
  };
  add.operator()<CWizPresetApplications>(kPagePresetApplications);
  add.operator()<CWizFindApps>(kPageFindApps);
  registry.Register(kPagePrograms, [host, lookup](CWizSheet& sheet) -> std::unique_ptr<CWizPage> {
    CDlgWizard* wizard = host(sheet);
    if (wizard == nullptr) return nullptr;
    auto page = std::make_unique<CWizPrograms>(*wizard);
    page->SetInfoLookup(lookup);
    return page;
  });
  registry.Register(kPageSetupComplete, [host](CWizSheet& sheet) -> std::unique_ptr<CWizPage> {
    CDlgWizard* wizard = host(sheet);
    if (wizard == nullptr) return nullptr;
    // A learn step of -1 leaves LearnStep unwritten when this text page is shown.
    return std::make_unique<CWizTextPage>(*wizard, kPageSetupComplete, 1240, "WizSetupComplete.html", -1);
  });
}
