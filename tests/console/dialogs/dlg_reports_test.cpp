// The Reports dialog on the headless toolkit over tables of known content:
// the three periods, the shared sort key, More Info's state, the title.
#include "console/dialogs/dlg_reports.h"

#include <gtest/gtest.h>

#include "console/controls/stat_rows.h"
#include "core/wire/app_engine_records.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "resources/console_resources.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::ui::ListView;

CStatRecord Program(const std::string& name, std::int64_t bytes) {
  return CStatRecord(name, kProtoTcpOut, 80, 0x0A000001, bytes);
}

class DlgReportsTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    platform::res::InstallResources(ConsoleResourceBundle());
  }
  void TearDown() override {
    platform::res::InstallResources({});
    rlx_test::UiTest::TearDown();
  }
  // Records are given in rank order, most bytes first: 900 then 500 today, and 9000, 700, 100 for
  // the month. The week's table stays empty.
  static StatReportTables Tables() {
    StatReportTables tables;
    tables.today.records = {Program("C:\\b\\zeta.exe", 900), Program("C:\\a\\alpha.exe", 500)};
    tables.today.shown = 2;
    tables.month.records = {Program("C:\\a\\alpha.exe", 9000), Program("C:\\c\\mid.exe", 700),
                            Program("C:\\b\\zeta.exe", 100)};
    tables.month.shown = 3;
    return tables;
  }
  // Reads the first column from top to bottom, so one comparison checks both the rows and their
  // order. The cells show the file name alone: C:\b\zeta.exe reads zeta.exe.
  static std::vector<std::string> Names(ListView& list) {
    std::vector<std::string> names;
    for (int row = 0; row < list.item_count(); ++row) names.push_back(list.GetItemText(row, 0));
    return names;
  }
};

TEST_F(DlgReportsTest, PeriodsSortingAndMoreInfo) {
  CDlgReports dialog(kStatModeAppBytes, Tables(), nullptr);
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.text(), "Application Bytes Transferred");
  EXPECT_EQ(dialog.GetDlgItem(CDlgReports::IDC_WEEK)->text(), "Last 7 days");
  ListView& today = *dialog.list(0).list();
  ListView& week = *dialog.list(1).list();
  ListView& month = *dialog.list(2).list();
  EXPECT_EQ(today.column_count(), kStatAppColumns);
  // Rank order by bytes, 900 before 500; a sort by name would have put alpha.exe first.
  EXPECT_EQ(Names(today), (std::vector<std::string>{"zeta.exe", "alpha.exe"}));
  EXPECT_EQ(week.item_count(), 0);  // no finished day
  EXPECT_TRUE(today.visible());
  EXPECT_FALSE(month.visible());
  // No row is selected yet, so there is nothing to show more about.
  EXPECT_FALSE(dialog.GetDlgItem(CDlgReports::IDC_MOREINFO)->enabled());

  today.UserClick(0, 0, {}, ListView::Click::kLeft);
  EXPECT_TRUE(dialog.GetDlgItem(CDlgReports::IDC_MOREINFO)->enabled());
  today.UserHeaderClick(0);  // the current ascending column: descending
  EXPECT_EQ(dialog.sort_key(), -1);
  // For these two rows the descending name order equals the rank order, so it is the key of -1
  // that tells the click was taken.
  EXPECT_EQ(Names(today), (std::vector<std::string>{"zeta.exe", "alpha.exe"}));

  dialog.Item<platform::ui::Button>(CDlgReports::IDC_MONTH)->UserClick();
  EXPECT_EQ(dialog.current_tab(), 2);
  EXPECT_TRUE(month.visible());
  EXPECT_FALSE(today.visible());
  // More Info keeps its state until the next click; the list keeps its rank
  // order until it is sorted while shown.
  EXPECT_TRUE(dialog.GetDlgItem(CDlgReports::IDC_MOREINFO)->enabled());
  // The key is still -1 here; sorting by name with it would give zeta, mid, alpha. Alpha first
  // shows that changing the period does not sort.
  EXPECT_EQ(Names(month), (std::vector<std::string>{"alpha.exe", "mid.exe", "zeta.exe"}));
  // A column other than the current one starts ascending, so the bytes run 100, 700, 9000.
  month.UserHeaderClick(4);  // traffic ascending
  EXPECT_EQ(Names(month), (std::vector<std::string>{"zeta.exe", "mid.exe", "alpha.exe"}));
  // The click was in the month's list, where no row was selected; today's selection no longer
  // counts.
  EXPECT_FALSE(dialog.GetDlgItem(CDlgReports::IDC_MOREINFO)->enabled());
  dialog.DestroyWindow();
}

TEST_F(DlgReportsTest, RemoteReportsHaveTheRemoteLayoutAndTheirTitles) {
  StatReportTables tables;
  tables.today.records = {CStatRecord(0x0A000002, kProtoTcpOut, 443, 100)};
  tables.today.shown = 1;
  CDlgReports dialog(kStatModeRemoteConnections, std::move(tables), nullptr);
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.text(), "Remote Connections");
  ASSERT_EQ(dialog.list(0).list()->column_count(), kStatRemoteColumns);
  // The address is held with its first part in the highest byte: 0x0A000002 reads 10.0.0.2.
  EXPECT_EQ(dialog.list(0).list()->GetItemText(0, 0), "10.0.0.2");
  EXPECT_EQ(CDlgReports::TitleOf(kStatModeAppRefusals), 57776u);
  dialog.DestroyWindow();
}

}  // namespace
