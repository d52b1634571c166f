// The main page's statistics list on the headless toolkit over stores and
// finished days of known content: the measures and periods, the layouts,
// the ranked 7-day merge, the sort keys and the page text.
#include "console/controls/stats_list.h"

#include <mutex>
#include <string>
#include <vector>

#include "core/stats/stat_stores.h"
#include "platform/res/resource_bundle.h"
#include "resources/console_resources.h"
#include "tests/console/controls/views_test_dialog.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::ui::ListView;

// Protocol, port and address are the same for every record, so records differ just by name, bytes
// and count.
CStatRecord Program(const std::string& name, std::int64_t bytes, std::int32_t count) {
  CStatRecord record(name, kProtoTcpOut, 80, 0x0A000001, bytes);
  record.count = count;
  return record;
}

// Resources and statistics are shared by the whole process. They are set up before the dialog is
// created and cleared after its window is destroyed, so no test sees the traffic of another.
class StatsListTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    platform::res::InstallResources(ConsoleResourceBundle());
    ResetStatistics();
    ASSERT_TRUE(dialog_.Create());
    list_ = dialog_.stats.list();
    ASSERT_NE(list_, nullptr);
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    ResetStatistics();
    platform::res::InstallResources({});
    rlx_test::UiTest::TearDown();
  }
  // Reads the cells from the top row down, so comparing the result checks the row order as well as
  // the texts.
  std::vector<std::string> Column(int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < list_->item_count(); ++row) texts.push_back(list_->GetItemText(row, column));
    return texts;
  }

  // Members are built in the order of declaration, and dialog_ is initialised from recorded_, so
  // recorded_ must stay first.
  rlx_test::RecordedServices recorded_;
  rlx_test::ViewsDialog dialog_{recorded_};
  ListView* list_ = nullptr;
};

TEST_F(StatsListTest, MeasuresAndPeriodsReloadOnlyOnAChangeAndRefuseOthers) {
  AddTrafficSample("C:\\Apps\\web.exe", kProtoTcpOut, 0x0A000001, 80, 5000, 1);
  AddTrafficSample("C:\\Apps\\mail.exe", kProtoTcpOut, 0x0A000002, 25, 700, 1);
  dialog_.stats.Init();
  ASSERT_EQ(list_->column_count(), 7);
  EXPECT_EQ(list_->column(5).title, "# of Connections");
  EXPECT_EQ(Column(0), (std::vector<std::string>{"web.exe", "mail.exe"}));
  EXPECT_EQ(Column(4), (std::vector<std::string>{"5,000", "700"}));
  EXPECT_EQ(list_->GetItemText(0, 6), "C:\\Apps\\web.exe");

  // Choosing the mode or period already in force returns false, just as an unknown value does. A
  // false result alone therefore doesn't tell the two apart.
  EXPECT_FALSE(dialog_.stats.SetMode(kStatModeAppBytes));
  EXPECT_FALSE(dialog_.stats.SetPeriod(0));
  for (int refused : {4, 7, 102, -1}) EXPECT_FALSE(dialog_.stats.SetMode(refused)) << refused;
  for (int refused : {3, -1, 31}) EXPECT_FALSE(dialog_.stats.SetPeriod(refused)) << refused;
  // The refused values must not have touched the current choice.
  EXPECT_EQ(dialog_.stats.mode(), kStatModeAppBytes);
  EXPECT_EQ(dialog_.stats.days(), 1);

  // Refusals keep the seven columns; remote addresses have five.
  ASSERT_TRUE(dialog_.stats.SetMode(kStatModeAppRefusals));
  EXPECT_EQ(list_->column_count(), 7);
  EXPECT_EQ(list_->item_count(), 0);
  ASSERT_TRUE(dialog_.stats.SetMode(kStatModeRemoteBytes));
  ASSERT_EQ(list_->column_count(), 5);
  EXPECT_EQ(list_->column(0).title, "Address(es)");
  EXPECT_EQ(Column(0), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"80", "25"}));
  ASSERT_TRUE(dialog_.stats.SetMode(kStatModeAppConnections));
  EXPECT_EQ(list_->column_count(), 7);
  EXPECT_EQ(list_->item_count(), 2);

  // No finished day yet: the last 7 days are empty although today has
  // traffic.
  ASSERT_TRUE(dialog_.stats.SetPeriod(1));
  // The period is an index, not a number of days: 0 gives 1 day and 1 gives 7.
  EXPECT_EQ(dialog_.stats.days(), 7);
  EXPECT_EQ(list_->item_count(), 0);
}

TEST_F(StatsListTest, TheLastSevenDaysShowTheTopTwentyOfTheMerge) {
  {
    // The test writes the shared tables directly, so it holds their lock. The scope ends before
    // the list loads from them.
    std::lock_guard lock(StatsLock);
    for (int i = 0; i < kTableRecords; ++i)
      DayStatsTable[0].tables[0][static_cast<std::size_t>(i)] =
          Program("C:\\small" + std::to_string(i) + ".exe", 100 + i, 1);
    // Lies in another day than the small records, so it can reach the top row only if the days are
    // merged before they are ranked.
    DayStatsTable[2].tables[0][0] = Program("C:\\big.exe", 9'000'000, 1);
  }
  dialog_.stats.Init();
  ASSERT_TRUE(dialog_.stats.SetPeriod(1));
  ASSERT_EQ(list_->item_count(), 20);
  EXPECT_EQ(list_->GetItemText(0, 0), "big.exe");
  EXPECT_EQ(list_->GetItemText(0, 4), "9,000,000");
  // The small records hold 100, 101, 102 bytes and so on. The big program takes row 0 and nineteen
  // small ones follow in falling order, ending with small1 at 101 bytes; small0, with 100, drops
  // out.
  EXPECT_EQ(list_->GetItemText(19, 0), "small1.exe");
}

TEST_F(StatsListTest, ColumnClicksSortAndTiesFollowTheNameOrAddressReversed) {
  AddTrafficSample("C:\\b\\zeta.exe", kProtoTcpOut, 0x0A000003, 80, 500, 1);
  AddTrafficSample("C:\\a\\alpha.exe", kProtoTcpOut, 0x0A000001, 80, 500, 1);
  AddTrafficSample("C:\\c\\mid.exe", kProtoTcpOut, 0x0A000002, 80, 900, 1);
  dialog_.stats.Init();
  // The clicks build on each other, so their order matters. The key is the column plus one, and a
  // second click on the same column makes it negative, for falling order: column 4 gives 5, then
  // -5. Names count without their folder: mid.exe in C:\c comes before zeta.exe in C:\b.
  const struct {
    int column;
    int key;
    std::vector<std::string> names;
  } clicks[] = {{4, 5, {"alpha.exe", "zeta.exe", "mid.exe"}},
                {4, -5, {"mid.exe", "zeta.exe", "alpha.exe"}},
                {0, 1, {"alpha.exe", "mid.exe", "zeta.exe"}},
                {1, 2, {"alpha.exe", "mid.exe", "zeta.exe"}}};
  for (const auto& click : clicks) {
    dialog_.stats.OnColumnClick(click.column);
    EXPECT_EQ(dialog_.stats.sort_key(), click.key);
    EXPECT_EQ(Column(0), click.names) << "key " << click.key;
  }
  ASSERT_TRUE(dialog_.stats.SetMode(kStatModeRemoteBytes));
  dialog_.stats.OnColumnClick(3);
  dialog_.stats.OnColumnClick(3);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.1"}));
}

TEST_F(StatsListTest, OnlyAProgramRowGivesAPageText) {
  AddTrafficSample("C:\\Apps\\web.exe", kProtoTcpOut, 0x0A000001, 80, 5000, 1);
  dialog_.stats.Init();
  // No row is selected yet, so there is no program to describe.
  EXPECT_FALSE(dialog_.stats.GetInfoText().has_status);
  dialog_.stats.SelectItem(0, TRUE);
  const PageInfoText text = dialog_.stats.GetInfoText();
  EXPECT_EQ(text.status, "2");
  EXPECT_EQ(text.text, "C:\\Apps\\web.exe|1.0|Maker|Unknown|Described^");
  ASSERT_TRUE(dialog_.stats.SetMode(kStatModeRemoteBytes));
  // A row is selected here as well, but it stands for an address, so the page still gets no text.
  dialog_.stats.SelectItem(0, TRUE);
  EXPECT_FALSE(dialog_.stats.GetInfoText().has_status);
}

}  // namespace
