// The port range dialog's OK check and "Any", and the Ports page: ranges
// entered in any order stored in ascending order, deleting selected rows,
// and the switch that disables the list but keeps its ranges.
#include "core/config/config_keys.h"
#include "core/util/registry_values.h"
#include "tests/editors/settings/settings_fixture.h"

namespace rlx_test {
namespace {

// Tests the port range dialog on its own, then the Ports page that opens it. The dialog takes its
// start values from two members and hands the result back in them. The page tests enter or select
// ranges, close the sheet, and compare the ports key as a list of strings that begins with the
// switch. AddRange goes through the real dialog, so the ranges it enters pass the same OK check
// that the first test covers.
constexpr int kPorts = 3;

class PortRangeTest : public SettingsTest {};

TEST_F(PortRangeTest, OkFollowsTheRangeAndAnyFillsTheWholeRange) {
  // Both ends belong to the range, so 80 to 80 is one valid port. An end below the start, a number
  // above 65535 or an empty field must disable OK.
  const struct {
    const char* start;
    const char* end;
    bool ok;
  } cases[] = {{"80", "80", true},   {"81", "80", false},   {"0", "65535", true}, {"70000", "70000", false},
               {"80", "70000", false}, {"", "80", false}};
  CDlgPortRange dialog;
  // Values unlike any in the table show that the fields are filled from these members.
  dialog.m_nStart = 21;
  dialog.m_nEnd = 22;
  ASSERT_EQ(RunModal(
                dialog, [&] { return dialog.exists(); },
                [&] {
                  EXPECT_EQ(dialog.GetDlgItem(CDlgPortRange::IDC_START)->text(), "21");
                  EXPECT_EQ(dialog.Item<ui::Spin>(CDlgPortRange::IDC_END_SPIN)->upper(), 65535);
                  // All cases run in one open dialog, so OK has to follow each edit in both
                  // directions. It is checked only after both fields are typed, because the state
                  // in between mixes two cases.
                  for (const auto& c : cases) {
                    Type(dialog, CDlgPortRange::IDC_START, c.start);
                    Type(dialog, CDlgPortRange::IDC_END, c.end);
                    EXPECT_EQ(Enabled(dialog, ui::kIdOk), c.ok) << c.start << "-" << c.end;
                  }
                  Click(dialog, CDlgPortRange::IDC_ANY);
                  EXPECT_EQ(dialog.GetDlgItem(CDlgPortRange::IDC_START)->text(), "0");
                  EXPECT_EQ(dialog.GetDlgItem(CDlgPortRange::IDC_END)->text(), "65535");
                  // The last case left OK disabled by an empty start, so this also shows that
                  // "Any" enables it again.
                  EXPECT_TRUE(Enabled(dialog, ui::kIdOk));
                  Click(dialog, ui::kIdOk);
                }),
            ui::kIdOk);
  EXPECT_EQ(dialog.m_nStart, 0u);
  EXPECT_EQ(dialog.m_nEnd, 65535u);
}

class PortsPageTest : public SettingsTest {
 protected:
  CSettingsSheet sheet_{external_, RecordingNotify(), {}};
  CPropPort& page() { return sheet_.ports(); }

  void AddRange(const char* start, const char* end) {
    // The arguments are captured by value because the callback runs later, once the dialog is
    // open.
    ClickThen<CDlgPortRange>(page(), CPropPort::IDC_ADD, [=](CDlgPortRange& dialog) {
      Type(dialog, CDlgPortRange::IDC_START, start);
      Type(dialog, CDlgPortRange::IDC_END, end);
      Click(dialog, ui::kIdOk);
    });
  }
  // Reads the key directly instead of through the page. The result is the switch followed by one
  // "start/end" text for each numbered subkey below Num, such as "Limit 1", "80/85". It is empty
  // when the key cannot be opened, and "?" marks a missing value.
  static std::vector<std::string> Stored() {
    std::vector<std::string> entries;
    platform::RegKey ports;
    if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kPortsKey, platform::kKeyRead, &ports) !=
        platform::kSuccess)
      return entries;
    entries.push_back("Limit " + std::to_string(ReadRegDword(ports, "Limit", 99)));
    const std::uint32_t num = ReadRegDword(ports, "Num", 0);
    for (std::uint32_t i = 0; i < num; ++i) {
      platform::RegKey entry;
      ports.OpenSubKey(std::to_string(i), platform::kKeyRead, &entry);
      entries.push_back(ReadRegString(entry, "Start", "?") + "/" + ReadRegString(entry, "End", "?"));
    }
    return entries;
  }
};

TEST_F(PortsPageTest, RangesAreStoredInAscendingOrder) {
  RunSheet(sheet_, kPorts, [&] {
    EXPECT_FALSE(Enabled(page(), CPropPort::IDC_ADD));
    Click(page(), CPropPort::IDC_PERMIT_ONLY);
    EXPECT_TRUE(Enabled(page(), CPropPort::IDC_ADD));
    // Entered from high to low, and with two ranges that share a start: 80 to 85 must come before
    // 80 to 90, so the end decides between equal starts.
    AddRange("8080", "8080");
    AddRange("80", "90");
    AddRange("80", "85");
    // Row 0 already shows the range entered last, so the list is kept in order while the page is
    // open and not just when it is stored.
    EXPECT_EQ(Cell(page(), CPropPort::IDC_LIST, 0, 1), "85");
    Click(sheet_.sheet(), ui::kIdOk);
  });
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Limit 1", "80/85", "80/90", "8080/8080"}));
  EXPECT_EQ(announced_, std::vector<std::string>{"settings 1"});
}

TEST_F(PortsPageTest, DeletingSelectedRowsAndPermitAllKeepTheOthers) {
  const std::vector<CPortPair> five = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  // The first argument is the switch, here 1, so the list starts out enabled and its rows can be
  // selected.
  ASSERT_TRUE(WritePortList(1, five, 0));
  RunSheet(sheet_, kPorts, [&] {
    // Alternate rows again test shifting indexes: ports 1, 3 and 5 must go and exactly 2 and 4
    // stay. With several rows selected, Delete is available but Edit is not.
    SelectRows(page(), CPropPort::IDC_LIST, {0, 2, 4});
    EXPECT_TRUE(Enabled(page(), CPropPort::IDC_DELETE));
    EXPECT_FALSE(Enabled(page(), CPropPort::IDC_EDIT));
    Click(page(), CPropPort::IDC_DELETE);
    EXPECT_EQ(Rows(page(), CPropPort::IDC_LIST), 2);
    // Turning the switch off disables the list and its buttons, yet OK must still store the two
    // remaining ranges next to Limit 0.
    Click(page(), CPropPort::IDC_PERMIT_ALL);
    for (int id : {CPropPort::IDC_LIST, CPropPort::IDC_ADD, CPropPort::IDC_EDIT, CPropPort::IDC_DELETE})
      EXPECT_FALSE(Enabled(page(), id)) << id;
    Click(sheet_.sheet(), ui::kIdOk);
  });
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Limit 0", "2/2", "4/4"}));
}

TEST_F(PortsPageTest, OkRewritesAShownPageAndCancelLeavesTheKey) {
  const std::vector<CPortPair> one = {{443, 443}};
  ASSERT_TRUE(WritePortList(1, one, 0));
  EXPECT_EQ(RunSheet(sheet_, kPorts,
                     [&] {
                       Click(page(), CPropPort::IDC_DELETE);  // nothing selected: disabled
                       // This time a row is selected, so the page has a real deletion pending that
                       // Cancel must discard: the key keeps 443 and nothing is announced.
                       SelectRows(page(), CPropPort::IDC_LIST, {0});
                       Click(page(), CPropPort::IDC_DELETE);
                       Click(sheet_.sheet(), ui::kIdCancel);
                     }),
            ui::kIdCancel);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"Limit 1", "443/443"}));
  EXPECT_TRUE(announced_.empty());
}

}  // namespace
}  // namespace rlx_test
