/*
 * Presents one statistics report as three lists lying on top of each other, one per period, with
 * radio buttons choosing which is seen. OnInitDialog fills all three from the tables given to the
 * constructor, so changing the period only shows another list and reads no data. tab_ names the
 * current list, and sorting, More Info and notifications all work on that one. Each row's item
 * data points at a record copy owned by rows_, which is what the sort compares.
 */
#include "console/dialogs/dlg_reports.h"

#include <utility>

#include "console/appinfo/dlg_app_info.h"
#include "console/controls/sort_key.h"
#include "console/controls/stat_rows.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"

using platform::ui::ListView;

namespace {

// kTabs, kLists, kTabTitles and lists_ share one index: 0 today, 1 the last 7 days, 2 the last 30.
// Changing the order of one means changing them all.
constexpr int kTabs[3] = {CDlgReports::IDC_TODAY, CDlgReports::IDC_WEEK, CDlgReports::IDC_MONTH};
constexpr int kLists[3] = {CDlgReports::IDC_LIST_TODAY, CDlgReports::IDC_LIST_WEEK, CDlgReports::IDC_LIST_MONTH};
// The string-table titles of the three periods and of the six reports.
constexpr std::uint32_t kIdsToday = 57770;
constexpr std::uint32_t kIdsLast7Days = 57771;
constexpr std::uint32_t kIdsLast30Days = 57772;
constexpr std::uint32_t kIdsAppBytesTitle = 57774;
constexpr std::uint32_t kIdsAppConnectionsTitle = 57775;
constexpr std::uint32_t kIdsAppRefusalsTitle = 57776;
constexpr std::uint32_t kIdsRemoteBytesTitle = 57777;
constexpr std::uint32_t kIdsRemoteConnectionsTitle = 57778;
constexpr std::uint32_t kIdsRemoteRefusalsTitle = 57779;
constexpr std::uint32_t kTabTitles[3] = {kIdsToday, kIdsLast7Days, kIdsLast30Days};

platform::ui::DialogTemplate ReportsTemplate() {
  using platform::ui::ControlKind;
  platform::ui::DialogTemplate t;
  t.id = CDlgReports::IDD;
  t.title = "Reports";
  // Wide enough that the seven columns show every cell whole, address
  // ranges and program paths included, so none needs a hover to be read.
  t.cx = 594;
  t.cy = 293;
  t.resizable = true;
  // The three lists have the same rectangle and only today's starts visible. The radio captions
  // are empty here because OnInitDialog loads them from the string table.
  t.controls = {
      {ControlKind::kRadioButton, CDlgReports::IDC_TODAY, "", 7, 7, 60, 12, platform::ui::kStyleGroup},
      {ControlKind::kRadioButton, CDlgReports::IDC_WEEK, "", 70, 7, 70, 12, 0},
      {ControlKind::kRadioButton, CDlgReports::IDC_MONTH, "", 143, 7, 70, 12, 0},
      {ControlKind::kListView, CDlgReports::IDC_LIST_TODAY, "", 7, 24, 580, 241, platform::ui::kStyleSingleSel},
      {ControlKind::kListView, CDlgReports::IDC_LIST_WEEK, "", 7, 24, 580, 241,
       platform::ui::kStyleSingleSel | platform::ui::kStyleHidden},
      {ControlKind::kListView, CDlgReports::IDC_LIST_MONTH, "", 7, 24, 580, 241,
       platform::ui::kStyleSingleSel | platform::ui::kStyleHidden},
      {ControlKind::kButton, CDlgReports::IDC_MOREINFO, "More &Info...", 80, 272, 50, 14, 0},
      {ControlKind::kButton, platform::ui::kIdOk, "OK", 464, 272, 50, 14, 0}};
  return t;
}

// What the comparison needs besides the two records; its address travels through the sort's
// integer context.
struct SortContext {
  int key;
  bool remote;
};

// Both row values are item data set by FillList, so a row without its record pointer must never
// reach a sort.
int CompareRows(std::uintptr_t a, std::uintptr_t b, std::uintptr_t context) {
  const auto* sort = reinterpret_cast<const SortContext*>(context);
  return CompareStatRows(*reinterpret_cast<const CStatRecord*>(a), *reinterpret_cast<const CStatRecord*>(b),
                         sort->key, sort->remote);
}

}  // namespace

CDlgReports::CDlgReports(int mode, StatReportTables tables, ApplicationInfoLookup lookup)
    : CDialog(ReportsTemplate()),
      mode_(mode),
      remote_(IsRemoteStatMode(mode)),
      tables_(std::move(tables)),
      lookup_(std::move(lookup)) {}

// A mode outside the named cases gets the remote refusals title, so there is always a string to
// load.
std::uint32_t CDlgReports::TitleOf(int mode) {
  switch (mode) {
    case kStatModeAppBytes: return kIdsAppBytesTitle;
    case kStatModeAppConnections: return kIdsAppConnectionsTitle;
    case kStatModeAppRefusals: return kIdsAppRefusalsTitle;
    case kStatModeRemoteBytes: return kIdsRemoteBytesTitle;
    case kStatModeRemoteConnections: return kIdsRemoteConnectionsTitle;
    default: return kIdsRemoteRefusalsTitle;
  }
}

bool CDlgReports::OnInitDialog() {
  CDialog::OnInitDialog();
  SetText(platform::res::LoadString(TitleOf(mode_)));
  for (int i = 0; i < 3; ++i) {
    if (auto* tab = GetDlgItem(kTabs[i])) tab->SetText(platform::res::LoadString(kTabTitles[i]));
    // Attaches the wrapper to its list control; this has to come before FillList, which reaches
    // the list through the wrapper.
    lists_[static_cast<std::size_t>(i)].SubclassDlgItem(kLists[i], this);
  }
  FillList(0, tables_.today);
  FillList(1, tables_.week);
  FillList(2, tables_.month);
  const platform::ui::Rect client = rect();
  // The first list stands for all three, as they share one rectangle.
  if (ListView* first = lists_[0].list()) {
    list_right_margin_ = client.width() - first->rect().right;
    list_bottom_margin_ = client.height() - first->rect().bottom;
  }
  if (auto* ok = GetDlgItem(platform::ui::kIdOk)) button_bottom_margin_ = client.height() - ok->rect().bottom;
  SetMinSize({client.width(), client.height()});
  // Comes before EnableMoreInfo, which looks at the selection of the current list.
  SelectTab(0);
  EnableMoreInfo();
  ready_ = true;
  return TRUE;
}

void CDlgReports::FillList(int tab, const StatReportTables::Table& table) {
  ListView* list = lists_[static_cast<std::size_t>(tab)].list();
  if (list == nullptr) return;
  // Each column fits its title and cells, within the list's width.
  InsertStatColumns(*list, remote_);
  // Stops at the smaller of the two counts: shown 20 with 12 records gives 12 rows, shown 20 with
  // 35 records gives 20.
  for (int i = 0; i < table.shown && i < static_cast<int>(table.records.size()); ++i) {
    const CStatRecord& record = table.records[static_cast<std::size_t>(i)];
    const int row = AddStatRow(*list, record, remote_, -1);
    // A negative row means none was added, so no record is kept for it.
    if (row < 0) continue;
    // Each copy has its own heap allocation, so its address stays the same when rows_ grows;
    // pointers to records held directly in the vector would dangle after a reallocation. The
    // copies of all three lists live here as long as the dialog object.
    rows_.push_back(std::make_unique<CStatRecord>(record));
    list->SetItemData(row, reinterpret_cast<std::uintptr_t>(rows_.back().get()));
  }
}

void CDlgReports::SelectTab(int tab) {
  // tab_ indexes arrays of three elsewhere without a check, so other values are turned away here.
  if (tab < 0 || tab > 2) return;
  tab_ = tab;
  for (int i = 0; i < 3; ++i) {
    if (auto* radio = Item<platform::ui::Button>(kTabs[i])) radio->SetCheck(i == tab ? 1 : 0);
    if (ListView* list = lists_[static_cast<std::size_t>(i)].list()) {
      // The lists not chosen are disabled as well as hidden, so they take no input while out of
      // sight.
      list->Show(i == tab);
      list->Enable(i == tab);
    }
  }
}

void CDlgReports::OnHeaderClick(int column) {
  // The key advances even when there is no list to sort. The other two lists keep their order
  // until a header is clicked in them.
  sort_key_ = NextSortKey(sort_key_, column);
  if (ListView* list = lists_[static_cast<std::size_t>(tab_)].list()) {
    // The context is a local passed by address, so it serves only for the length of the SortItems
    // call.
    SortContext context{sort_key_, remote_};
    list->SortItems(CompareRows, reinterpret_cast<std::uintptr_t>(&context));
  }
  EnableMoreInfo();
}

void CDlgReports::EnableMoreInfo() {
  ListView* list = lists_[static_cast<std::size_t>(tab_)].list();
  // The lists allow a single selected row, so this tells one selection from none.
  if (auto* more = GetDlgItem(IDC_MOREINFO)) more->Enable(list != nullptr && list->selected_count() == 1);
}

void CDlgReports::OnMoreInfo() {
  ListView* list = lists_[static_cast<std::size_t>(tab_)].list();
  if (list == nullptr) return;
  const int row = list->GetNextSelected();
  // With no row selected there is no program to describe, and no dialog opens.
  if (row < 0) return;
  CDlgAppInfo info;
  info.SetInfoLookup(lookup_);
  // The Path column; a remote row has none and reads as not described.
  info.m_strProgramPath = remote_ ? std::string() : list->GetItemText(row, kStatColumnPath);
  info.DoModal(nullptr);
}

bool CDlgReports::OnCommand(int id, int code, platform::ui::Hwnd control) {
  if (code == platform::ui::kBnClicked) {
    for (int i = 0; i < 3; ++i) {
      if (id == kTabs[i]) {
        SelectTab(i);
        return true;
      }
    }
    if (id == IDC_MOREINFO) {
      OnMoreInfo();
      return true;
    }
  }
  return CDialog::OnCommand(id, code, control);
}

platform::ui::LResult CDlgReports::OnNotify(const platform::ui::NotifyHeader& header) {
  // Only the current list is heard, because the handlers below act on the list tab_ names;
  // notifications of the other two go to the base class.
  if (header.id == kLists[tab_]) {
    if (header.code == platform::ui::kLvnColumnClick) {
      OnHeaderClick(reinterpret_cast<const platform::ui::ColumnNotify&>(header).column);
      return 0;
    }
    if (header.code == platform::ui::kNmClick || header.code == platform::ui::kLvnItemChanged) {
      EnableMoreInfo();
      return 0;
    }
  }
  return CDialog::OnNotify(header);
}

void CDlgReports::OnSize(int width, int height) {
  // Until the margins are measured they are 0, and moving the lists by them would stretch them
  // over the buttons.
  if (!ready_) return;
  // Hidden lists are moved too, so SelectTab can show one without laying it out again. A height of
  // 500 with a bottom margin of 50 puts each lower edge at 450.
  for (auto& control : lists_) {
    ListView* list = control.list();
    if (list == nullptr) continue;
    platform::ui::Rect bounds = list->rect();
    bounds.right = width - list_right_margin_;
    bounds.bottom = height - list_bottom_margin_;
    list->Move(bounds);
  }
  // The cast gives both elements the type int, since a braced list in a range-for must have a
  // single element type. These buttons move only up and down; their left edges stay.
  for (int id : {static_cast<int>(IDC_MOREINFO), platform::ui::kIdOk}) {
    auto* button = GetDlgItem(id);
    if (button == nullptr) continue;
    platform::ui::Rect bounds = button->rect();
    const int button_height = bounds.height();
    bounds.bottom = height - button_bottom_margin_;
    bounds.top = bounds.bottom - button_height;
    button->Move(bounds);
  }
}
