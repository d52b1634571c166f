// The alerts list on the headless toolkit: its columns and rows, the texts
// the main dialog reads on a click or a key, and the page's log functions.
#include "console/controls/alert_list_ctrl.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/pagehost/external_dispatch.h"
#include "platform/ui/headless/headless.h"
#include "tests/console/controls/alert_list_test_dialog.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::ui::ListView;
namespace headless = platform::ui::headless;

// Feeds application alerts straight into the list and reads the outcome from the rows of the
// headless control, the calls noted by the recording owner and the log files in a temporary
// prefix. AlertListCtrlTest creates the dialog and keeps a pointer to its list control.
// AlertPageFunctionsTest builds on it with an external dispatch and a web view, so that a method
// named by the page reaches the functions the list registered. Both tear down in the reverse of
// their setup order.
EngineEvent DeniedConnection(std::uint32_t address) {
  return EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80, 1, 2, address, 0, 0, 0);
}

class AlertListCtrlTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    std::filesystem::create_directories(prefix_.drive_c() / "Logs");
    ASSERT_TRUE(dialog_.Create());
    // The control can be fetched only after Create, whose OnInitDialog attaches the list to it.
    list_ = dialog_.alerts.list();
    ASSERT_NE(list_, nullptr);
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    rlx_test::UiTest::TearDown();
  }
  // Three application alerts: rows 0, 1, 2.
  void AddThree() {
    dialog_.alerts.AddAppAlert(DeniedConnection(0x0A000001), "C:\\one.exe", "C:\\parent.exe");
    dialog_.alerts.AddAppAlert(DeniedConnection(0x0A000002), "C:\\two.exe", "C:\\parent.exe");
    dialog_.alerts.AddAppAlert(DeniedConnection(0x0A000003), "C:\\three.exe", "C:\\parent.exe");
  }
  std::string Details(std::size_t row) { return dialog_.alerts.AlertAt(row).details(); }

  // Declared before dialog_, which takes its address, so the owner is built first and destroyed
  // last.
  rlx_test::RecordingAlertOwner owner_;
  rlx_test::AlertListsDialog dialog_{&owner_, nullptr};
  ListView* list_ = nullptr;
};

TEST_F(AlertListCtrlTest, ColumnsAndImagesOfTheList) {
  const struct {
    const char* title;
    platform::ui::ColumnAlign align;
  } columns[] = {{"Severity", platform::ui::ColumnAlign::kLeft},
                 {"Reporter", platform::ui::ColumnAlign::kCenter},
                 {"Attack Type", platform::ui::ColumnAlign::kLeft},
                 {"Description", platform::ui::ColumnAlign::kLeft},
                 {" Date/Time", platform::ui::ColumnAlign::kLeft}};
  ASSERT_EQ(list_->column_count(), 5);
  // Each column fits its title and alerts within the list.
  int right = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list_->column(i).title, columns[i].title);
    EXPECT_EQ(list_->column(i).align, columns[i].align) << i;
    EXPECT_TRUE(list_->column(i).fits) << i;
    EXPECT_GE(list_->GetColumnWidth(i), list_->TitleWidth(i)) << i;
    right += list_->GetColumnWidth(i);
  }
  // Holds only when the five widths add up to at least the list's width: in a list 400 wide a sum
  // of 380 compares 380 with 400 and fails, while 420 passes.
  EXPECT_EQ(right, std::max(right, list_->rect().width()));
  ASSERT_NE(list_->image_list(), nullptr);
  EXPECT_EQ(list_->image_list()->count(), 4);
  EXPECT_TRUE(list_->look().styled_header);
}

TEST_F(AlertListCtrlTest, AnApplicationAlertIsARowAndTheCountGoesToTheMainDialog) {
  dialog_.alerts.AddAppAlert(DeniedConnection(0x0A000001), "C:\\app.exe", "C:\\parent.exe");
  dialog_.alerts.AddAppAlert(DeniedConnection(0x0A0000FF), "C:\\app.exe", "C:\\parent.exe");  // not shown
  // Two alerts went in, but the one whose address ends in 255 leaves no row and, as the counts
  // below show, no count either.
  ASSERT_EQ(list_->item_count(), 1);
  const CAlertRecord alert = dialog_.alerts.AlertAt(0);
  EXPECT_EQ(list_->GetItemText(0, kAlertColumnSeverity), AlertSeverityText(alert.severity()));
  EXPECT_EQ(list_->GetItemImage(0), AlertSeverityImage(alert.severity()));
  EXPECT_EQ(list_->GetItemText(0, kAlertColumnReporter), "Application Control");
  EXPECT_EQ(list_->GetItemText(0, kAlertColumnAttackType), "Policy Violation");
  EXPECT_EQ(list_->GetItemText(0, kAlertColumnDescription),
            "Outgoing TCP to 10.0.0.1:http(80) for C:\\app.exe has been denied");
  EXPECT_EQ(list_->GetItemText(0, kAlertColumnTime), alert.time());
  // The day file started (count 0), then one alert.
  EXPECT_EQ(owner_.counts, (std::vector<int>{0, 1}));
}

TEST_F(AlertListCtrlTest, OnlyAHighAlertGoesToTheMainPagesLatestAlerts) {
  dialog_.alerts.AddAppAlert(DeniedConnection(0x0A000001), "C:\\app.exe", "C:\\parent.exe");
  // This alert comes out as Medium and must add nothing to the owner's highlights.
  dialog_.alerts.AddAppAlert(
      EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpIn, 12345, 1, 2, 0x0A000002, 0, 0, 0),
      "C:\\server.exe", "C:\\parent.exe");
  // A known service's port raises an application alert to High.
  ASSERT_EQ(list_->item_count(), 2);
  ASSERT_EQ(list_->GetItemText(0, kAlertColumnSeverity), "High");
  EXPECT_EQ(list_->GetItemText(1, kAlertColumnSeverity), "Medium");
  // The day file's start emptied the line first.
  EXPECT_EQ(owner_.highlights, (std::vector<std::string>{"", list_->GetItemText(0, kAlertColumnDescription)}));
}

TEST_F(AlertListCtrlTest, AnApplicationAlertOnANewDayLeavesTheCountAtItsOwnRow) {
  dialog_.alerts.AddAppAlert(DeniedConnection(0x0A000001), "C:\\yesterday.exe", "C:\\parent.exe");
  // 86,400,000 ms is exactly one day, so the second alert falls on the next date.
  clock_.Advance(24 * 60 * 60 * 1000);
  dialog_.alerts.AddAppAlert(DeniedConnection(0x0A000002), "C:\\today.exe", "C:\\parent.exe");
  // Yesterday's row is gone; without the change of day there would be two rows.
  ASSERT_EQ(list_->item_count(), 1);
  EXPECT_NE(list_->GetItemText(0, kAlertColumnDescription).find("today.exe"), std::string::npos);
  EXPECT_EQ(owner_.counts.back(), 1);
  EXPECT_TRUE(std::filesystem::exists(prefix_.drive_c() / "Logs" / kMasterAlertsLogName));
}

TEST_F(AlertListCtrlTest, SelectionTextsForClicksAndArrowKeys) {
  AddThree();
  EXPECT_EQ(dialog_.alerts.GetSelectedAlertText(), "");
  struct Case {
    int selected;  // -1: none
    int vk;
    int row;  // whose details, -1: ""
  };
  // Down from no selection starts at row 0, but Up from none, Up from row 0 and Down from the last
  // row have no neighbour and give an empty text, as do keys other than the two arrows.
  const Case cases[] = {
      {-1, platform::ui::kVkUp, -1},   {-1, platform::ui::kVkDown, 0}, {0, platform::ui::kVkUp, -1},
      {0, platform::ui::kVkDown, 1},   {1, platform::ui::kVkUp, 0},    {2, platform::ui::kVkDown, -1},
      {1, platform::ui::kVkReturn, -1}, {1, platform::ui::kVkHome, -1},
  };
  for (const Case& c : cases) {
    // Index -1 addresses all rows, and a zero state under this mask clears their selection, so a
    // case with -1 starts with none wherever it stands in the table.
    list_->SetItemState(-1, 0, platform::ui::kStateSelected);
    if (c.selected >= 0) list_->UserClick(c.selected, 0, {}, ListView::Click::kLeft);
    EXPECT_EQ(dialog_.alerts.GetSelectedAlertText(), c.selected >= 0 ? Details(c.selected) : "");
    EXPECT_EQ(dialog_.alerts.GetAdjacentAlertText(c.vk), c.row >= 0 ? Details(c.row) : "")
        << "selected " << c.selected << " key " << c.vk;
  }
}

// Adds the page's side to the list fixture. The base setup has to run first, because the handlers
// and the view's parent both need the created dialog.
class AlertPageFunctionsTest : public AlertListCtrlTest {
 protected:
  void SetUp() override {
    AlertListCtrlTest::SetUp();
    external_.Install();
    external_.SetMainDialog(&dialog_);
    // The dialog's address is also the key under which TearDown unregisters these functions.
    dialog_.alerts.RegisterPageFunctions(external_, &dialog_);
    view_ = std::make_unique<PageDialog>();
    ASSERT_TRUE(view_->Create(&dialog_));
    view_->view().Navigate(platform::ui::BuildResUrl("/opt/rlx/RLX", "Page.html"));
    platform::ui::PumpPendingMessages();
  }
  void TearDown() override {
    // The view goes first so that no page can call in, then the handlers, and the dialog they
    // belong to last.
    view_->DestroyWindow();
    external_.Unregister(&dialog_);
    AlertListCtrlTest::TearDown();
  }

  // The page calls `method` from a view of the main dialog.
  void Call(const std::string& method, std::vector<platform::ui::PageArg> args = {}) {
    // The pump runs whatever the call left in the message queue, so a test can check the result
    // right after Call returns.
    headless::PageCallsExternal(view_->view(), method, std::move(args));
    platform::ui::PumpPendingMessages();
  }

  // A view whose calls are routed to the main dialog's handlers.
  class PageDialog : public CDialog {
   public:
    PageDialog() : CDialog(Template()) {}
    static platform::ui::DialogTemplate Template() {
      platform::ui::DialogTemplate t;
      t.cx = 100;
      t.cy = 100;
      t.controls = {{platform::ui::ControlKind::kWebView, 1263, "", 0, 0, 100, 100, 0}};
      return t;
    }
    // The id must be the one in Template(), and the control is there only once Create has run.
    platform::ui::WebView& view() { return *Item<platform::ui::WebView>(1263); }
  };

  CExternalDispatch external_;
  std::unique_ptr<PageDialog> view_;
};

TEST_F(AlertPageFunctionsTest, ClearLogEmptiesTheListTheDayFileAndTheMainDialogsTexts) {
  AddThree();
  // Forgets the calls made by AddThree, leaving only those of Clear Log. The assignment empties
  // the object in place, so the dialog's pointer to it stays valid.
  owner_ = {};
  Call("fnAlertClearLog");
  EXPECT_EQ(list_->item_count(), 0);
  EXPECT_EQ(dialog_.alerts.alert_count(), 0u);
  // The day file is emptied, not removed: file_size would throw if it were missing.
  EXPECT_EQ(std::filesystem::file_size(prefix_.drive_c() / "Logs" / kTodayAlertsLogName), 0u);
  EXPECT_EQ(owner_.counts, std::vector<int>{0});
  EXPECT_EQ(owner_.descriptions, std::vector<std::string>{""});
  EXPECT_EQ(owner_.highlights, std::vector<std::string>{""});
}

TEST_F(AlertPageFunctionsTest, TheSizeSelectorSetsTheMasterLogsLimit) {
  Call("fnAlertSizeSelectionLog", {platform::ui::PageArg{false, "2", 0}});
  // 0xF00000 is 15,728,640 bytes, or 15 MiB.
  EXPECT_EQ(dialog_.alerts.logs().master_size_limit(), 0xF00000u);
  // "9" is not one of the selector's choices and must leave the limit as it was.
  Call("fnAlertSizeSelectionLog", {platform::ui::PageArg{false, "9", 0}});
  EXPECT_EQ(dialog_.alerts.logs().master_size_limit(), 0xF00000u);
}

// The prefix's settings are read once per prefix: each test names its viewer.
TEST_F(AlertPageFunctionsTest, ViewLogCreatesTheMasterLogAndStartsTheViewer) {
  // Appending keeps settings already there, and the temporary stream closes the file at the end of
  // the statement, before the viewer is looked up.
  std::ofstream(prefix_.root() / "settings", std::ios::app) << "text_viewer=/bin/true\n";
  Call("fnAlertViewLog");
  EXPECT_TRUE(std::filesystem::exists(prefix_.drive_c() / "Logs" / kMasterAlertsLogName));
  EXPECT_TRUE(headless::MessageBoxes().empty());
}

// Without a text viewer the log is shown in the console's own window; a log
// that cannot be read at all is an error box naming it.
TEST_F(AlertPageFunctionsTest, AViewerThatCannotStartShowsTheLogInTheConsolesOwnWindow) {
  std::ofstream(prefix_.root() / "settings", std::ios::app) << "text_viewer=/nonexistent/viewer\n";
  Call("fnAlertViewLog");
  EXPECT_TRUE(headless::MessageBoxes().empty());
  ASSERT_FALSE(headless::ShownWindows().empty());
  EXPECT_EQ(headless::ShownWindows().back(), "Alerts Log");
  std::ifstream master(prefix_.drive_c() / "Logs" / kMasterAlertsLogName, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(master)), std::istreambuf_iterator<char>());
  // Without this check, the comparison below would also pass with an empty file and an empty
  // window.
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(dialog_.alerts.log_viewer().text(), bytes);
}

TEST_F(AlertPageFunctionsTest, ALogThatCannotBeReadIsShownInAnErrorBox) {
  std::ofstream(prefix_.root() / "settings", std::ios::app) << "text_viewer=/nonexistent/viewer\n";
  std::filesystem::create_directories(prefix_.drive_c() / "Logs" / kMasterAlertsLogName);  // a folder, not a file
  Call("fnAlertViewLog");
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_NE(headless::MessageBoxes()[0].text.find(kMasterAlertsLogName), std::string::npos);
  // The type can carry other flags as well, so only the icon's bits are compared.
  EXPECT_EQ(headless::MessageBoxes()[0].type & platform::ui::kMbIconError, platform::ui::kMbIconError);
}

TEST_F(AlertListCtrlTest, APollWithoutAMainDialogWindowOrDeviceDoesNothing) {
  // The fixture gave the dialog a null device, so there is nothing to fetch alerts from.
  dialog_.alerts.PollAlerts();
  // Not even the 0 that the start of a day file reports has been sent.
  EXPECT_TRUE(owner_.counts.empty());
  EXPECT_FALSE(std::filesystem::exists(prefix_.drive_c() / "Logs" / kTodayAlertsLogName));
}

}  // namespace
