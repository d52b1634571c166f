// The System Information dialog on the headless toolkit from a fake
// computer: its texts and its address table.
#include "console/dialogs/dlg_sys_info.h"

#include <gtest/gtest.h>

#include "platform/net/net_tables.h"
#include "platform/res/resource_bundle.h"
#include "resources/console_resources.h"
#include "tests/support/ui_fixture.h"

namespace {

class DlgSysInfoTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    // The dialog fills its texts from the string table, so the resources must be in place before a
    // test creates one.
    platform::res::InstallResources(ConsoleResourceBundle());
  }
  void TearDown() override {
    platform::res::InstallResources({});
    rlx_test::UiTest::TearDown();
  }
};

// Needs neither a window nor the installed resources, so it runs without the fixture.
TEST(DlgSysInfoTextTest, WindowsVersionWithTheBuildInHexadecimal) {
  platform::SystemFacts facts;  // Windows XP, 5.1, build 2600
  // Only the build is written in hexadecimal: 2600 is 0xa28. Version 5.1 has a name, while 6.1
  // below falls back to its numbers, with 7601 as 0x1db1.
  EXPECT_EQ(CDlgSysInfo::WindowsVersionText(facts), "Windows XP (5.1.0xa28)");
  facts.os_major = 6;
  facts.os_minor = 1;
  facts.os_build = 7601;
  EXPECT_EQ(CDlgSysInfo::WindowsVersionText(facts), "Windows 6.1 (6.1.0x1db1)");
}

TEST_F(DlgSysInfoTest, TextsAndAddressesOfAFakeComputer) {
  platform::FakeNetTables net;
  net.AddAdapter({1, "lo", "lo", 0x7F000001, 0xFF000000, {}, platform::kAdapterTypeLoopback});
  net.AddAdapter({2, "eth0", "eth0", 0xC0A80114, 0xFFFFFF00, {0, 1, 2, 3, 4, 5}, platform::kAdapterTypeEthernet});
  net.AddAdapter({3, "wlan0", "wlan0", 0, 0, {}, platform::kAdapterTypeEthernet});  // no address
  // Puts the fake adapters in place before the dialog exists, so its address table does not depend
  // on the computer running the test.
  platform::ScopedNetTables scoped(net);
  platform::SystemFacts facts;
  facts.processor_count = 2;
  facts.processor_level = 15;
  // Sizes are in bytes, and shifting by 20 turns megabytes into them. The ull suffix matters: 2048
  // << 20 is 2^31, too large for a 32-bit int.
  facts.total_physical = 2048ull << 20;
  // The extra 12345 bytes are well under a megabyte and must not show: the text still says 1536MB.
  facts.available_physical = (1536ull << 20) + 12345;
  facts.total_page_file = 4096ull << 20;
  facts.available_page_file = 3000ull << 20;
  CDlgSysInfo dialog(facts);
  ASSERT_TRUE(dialog.Create());
  const auto text = [&](int id) { return dialog.GetDlgItem(id)->text(); };
  EXPECT_EQ(text(CDlgSysInfo::IDC_VERSION), "Version: " + platform::res::ProgramVersion().file_version_text);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix;
  // the rest changes with each build.
  EXPECT_EQ(text(CDlgSysInfo::IDC_BUILD).rfind("Built: ", 0), 0u);
  EXPECT_EQ(text(CDlgSysInfo::IDC_WINDOWS), "Windows version: Windows XP (5.1.0xa28)");
  // Level 15 has no processor name, so its number is set between 80 and 86. Level 6, in the next
  // test, has one.
  EXPECT_EQ(text(CDlgSysInfo::IDC_PROCESSORS), "Number: 2  Type: 801586");
  EXPECT_EQ(text(CDlgSysInfo::IDC_PHYSICAL), "Physical memory (avail/total): 1536MB / 2048MB");
  EXPECT_EQ(text(CDlgSysInfo::IDC_VIRTUAL), "Virtual memory (avail/total): 3000MB / 4096MB");

  platform::ui::ListView* list = dialog.address_list().list();
  ASSERT_EQ(list->column_count(), 3);
  EXPECT_EQ(list->column(2).title, "Broadcast Address");
  // Three adapters give two rows: wlan0 has address 0 and is left out, while the loopback adapter
  // is listed.
  ASSERT_EQ(list->item_count(), 2);
  EXPECT_EQ(list->GetItemText(0, 0), "127.0.0.1");
  EXPECT_EQ(list->GetItemText(0, 1), "255.0.0.0");
  EXPECT_EQ(list->GetItemText(1, 0), "192.168.1.20");
  EXPECT_EQ(list->GetItemText(1, 1), "255.255.255.0");
  dialog.DestroyWindow();
}

// The six texts are the string table's formats: a table with other
// wording (another language) changes them all.
TEST_F(DlgSysInfoTest, TextsFollowTheStringTablesFormats) {
  platform::res::ResourceBundle bundle = ConsoleResourceBundle();
  bundle.strings[57752] = "Ausgabe %1";
  // Here and in the memory formats %2 comes before %1, so values must be placed by their number
  // and not by their order in the text.
  bundle.strings[57753] = "Erstellt %2 am %1";
  bundle.strings[57754] = "System %1";
  bundle.strings[57755] = "%1 x %2";
  bundle.strings[57756] = "Hauptspeicher: %2 MB, davon %1 MB frei";
  bundle.strings[57757] = "Auslagerung: %2 MB, davon %1 MB frei";
  // Replaces the bundle the fixture installed, and has to come before the dialog is created;
  // TearDown clears it again.
  platform::res::InstallResources(bundle);
  platform::SystemFacts facts;
  facts.processor_count = 1;
  facts.processor_level = 6;
  facts.total_physical = 512ull << 20;
  facts.available_physical = 200ull << 20;
  facts.total_page_file = 1024ull << 20;
  facts.available_page_file = 1000ull << 20;
  CDlgSysInfo dialog(facts);
  ASSERT_TRUE(dialog.Create());
  const auto text = [&](int id) { return dialog.GetDlgItem(id)->text(); };
  EXPECT_EQ(text(CDlgSysInfo::IDC_VERSION), "Ausgabe " + platform::res::ProgramVersion().file_version_text);
  // The build's time, then its date (the dialog's own compile time).
  EXPECT_EQ(text(CDlgSysInfo::IDC_BUILD).rfind("Erstellt ", 0), 0u);
  EXPECT_NE(text(CDlgSysInfo::IDC_BUILD).find(" am "), std::string::npos);
  EXPECT_EQ(text(CDlgSysInfo::IDC_WINDOWS), "System Windows XP (5.1.0xa28)");
  EXPECT_EQ(text(CDlgSysInfo::IDC_PROCESSORS), "1 x Pentium Pro or Pentium II");
  // %1 is the available and %2 the total memory, so the total of 512 comes first here and the 200
  // available second.
  EXPECT_EQ(text(CDlgSysInfo::IDC_PHYSICAL), "Hauptspeicher: 512 MB, davon 200 MB frei");
  EXPECT_EQ(text(CDlgSysInfo::IDC_VIRTUAL), "Auslagerung: 1024 MB, davon 1000 MB frei");
  dialog.DestroyWindow();
}

}  // namespace
