/*
 * Drives one dialog holding the classic controls, without a real user. FormDialog moves values
 * between its members and the controls through DoDataExchange, and records the commands and
 * notifications that the controls send it. The fixture creates a fresh form for every test. Tests
 * then act through the User... methods, which follow the limits a user would meet, or through
 * setters such as SetText, which can bypass them, and compare the controls, the members and the
 * recorded messages.
 */
#include <vector>

#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

// Radio buttons of one group need consecutive ids, since the form addresses the others as the
// first id plus 1 or 2.
enum : int {
  kEditPort = 1130,
  kEditName = 1121,
  kCheckTrust = 1131,
  kRadioAddr = 1124,  // first of three
  kRadioPort = 1128,  // first of two, a separate group
  kComboZone = 1127,
  kComboEditable = 1140,
  kSpin = 1134,
  kIp = 1200,
};

DialogTemplate FormTemplate() {
  DialogTemplate t;
  t.cx = 252;
  t.cy = 166;
  // Order matters for the radio buttons: a group starts at a button with kStyleGroup and runs
  // until the next one, which splits these five into three and two. The positions may overlap
  // because the tests reach controls by id.
  t.controls = {
      {ControlKind::kEdit, kEditPort, "", 0, 0, 40, 12, kStyleNumber},
      {ControlKind::kEdit, kEditName, "", 0, 0, 40, 12, 0},
      {ControlKind::kCheckBox, kCheckTrust, "Trust", 0, 0, 40, 12, 0},
      {ControlKind::kRadioButton, kRadioAddr, "Only", 0, 0, 40, 12, kStyleGroup},
      {ControlKind::kRadioButton, kRadioAddr + 1, "Any", 0, 0, 40, 12, 0},
      {ControlKind::kRadioButton, kRadioAddr + 2, "Zone", 0, 0, 40, 12, 0},
      {ControlKind::kRadioButton, kRadioPort, "Only", 0, 0, 40, 12, kStyleGroup},
      {ControlKind::kRadioButton, kRadioPort + 1, "Range", 0, 0, 40, 12, 0},
      {ControlKind::kComboBox, kComboZone, "", 0, 0, 70, 44, kStyleDropDownList},
      {ControlKind::kComboBox, kComboEditable, "", 0, 0, 70, 44, kStyleDropDown},
      {ControlKind::kSpin, kSpin, "", 0, 0, 10, 12, 0},
      {ControlKind::kIpAddress, kIp, "", 0, 0, 80, 12, 0},
  };
  return t;
}

// A form with members exchanged with every kind of control, recording the
// notifications it gets.
class FormDialog : public Dialog {
 public:
  FormDialog() : Dialog(FormTemplate()) {}
  int port = 80;
  std::string name = "app.exe";
  int trust = 1;
  int address_choice = 2;
  int port_choice = 0;
  int zone = 1;
  std::uint32_t ip = 0xC0A80001;
  std::vector<std::pair<int, int>> commands;  // id, code
  std::vector<IpFieldNotify> fields;
  bool refuse_spin = false;
  int spin_delta = 0;

 protected:
  bool OnInitDialog() override {
    // The strings go in before the base call because zone starts at 1, and that index can select
    // "Office" only once the list has two entries.
    Item<ComboBox>(kComboZone)->AddString("Home");
    Item<ComboBox>(kComboZone)->AddString("Office");
    return Dialog::OnInitDialog();
  }
  // One routine serves both directions, loading and saving. The order counts when a field fails:
  // the port comes first, so a bad port leaves every later member untouched.
  void DoDataExchange(DataExchange& dx) override {
    DdxText(dx, kEditPort, port);
    DdxText(dx, kEditName, name);
    DdxCheck(dx, kCheckTrust, trust);
    DdxRadio(dx, kRadioAddr, address_choice);
    DdxRadio(dx, kRadioPort, port_choice);
    DdxCbIndex(dx, kComboZone, zone);
    DdxIpAddress(dx, kIp, ip);
  }
  bool OnCommand(int id, int code, Hwnd control) override {
    // Recorded before the base class sees it, so the log does not depend on how the command is
    // handled.
    commands.emplace_back(id, code);
    return Dialog::OnCommand(id, code, control);
  }
  LResult OnNotify(const NotifyHeader& header) override {
    // The header is the leading part of a larger structure, and the code says which one. The cast
    // is valid only after that check.
    if (header.code == kIpnFieldChanged) fields.push_back(reinterpret_cast<const IpFieldNotify&>(header));
    if (header.code == kUdnDeltaPos) {
      spin_delta = reinterpret_cast<const SpinNotify&>(header).delta;
      // A nonzero answer refuses the spin, and zero lets the position change.
      return refuse_spin ? 1 : 0;
    }
    return 0;
  }
};

class ControlsTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before the window is created, and TearDown undoes the two in
    // reverse order.
    rlx_test::UiTest::SetUp();
    ASSERT_TRUE(form_.Create());
  }
  void TearDown() override {
    form_.DestroyWindow();
    rlx_test::UiTest::TearDown();
  }
  FormDialog form_;
};

TEST_F(ControlsTest, DataExchangeLoadsAndSavesEveryKind) {
  // Nothing has called UpdateData yet, so these values were loaded while the form was being
  // created. Address choice 2 checks the third button of its group.
  EXPECT_EQ(form_.GetDlgItem(kEditPort)->text(), "80");
  EXPECT_EQ(form_.Item<Button>(kCheckTrust)->check(), 1);
  EXPECT_EQ(form_.Item<Button>(kRadioAddr + 2)->check(), 1);
  EXPECT_EQ(form_.Item<Button>(kRadioPort)->check(), 1);
  EXPECT_EQ(form_.Item<ComboBox>(kComboZone)->text(), "Office");
  EXPECT_EQ(form_.GetDlgItem(kIp)->text(), "192.168.0.1");

  form_.Item<Edit>(kEditPort)->UserSetText("8080");
  form_.Item<Edit>(kEditName)->UserSetText("other.exe");
  form_.Item<Button>(kCheckTrust)->UserClick();
  form_.Item<Button>(kRadioAddr)->UserClick();
  form_.Item<Button>(kRadioPort + 1)->UserClick();
  form_.Item<ComboBox>(kComboZone)->UserSelect(0);
  form_.Item<IpAddress>(kIp)->SetAddress(0x0A000001);
  // True saves from the controls into the members; until then the user's changes exist only in the
  // controls.
  ASSERT_TRUE(form_.UpdateData(true));
  EXPECT_EQ(form_.port, 8080);
  EXPECT_EQ(form_.name, "other.exe");
  EXPECT_EQ(form_.trust, 0);
  EXPECT_EQ(form_.address_choice, 0);
  EXPECT_EQ(form_.port_choice, 1);
  EXPECT_EQ(form_.zone, 0);
  EXPECT_EQ(form_.ip, 0x0A000001u);
  // Radio groups are separate: checking in one leaves the other alone.
  EXPECT_EQ(form_.Item<Button>(kRadioAddr + 2)->check(), 0);
  EXPECT_EQ(form_.Item<Button>(kRadioPort)->check(), 0);
}

TEST_F(ControlsTest, BadNumberFailsValidationWithABox) {
  form_.GetDlgItem(kEditPort)->SetText("12x");  // code may set any text
  // The edit control still shows "app.exe", so a save that went on past the bad port would
  // overwrite this value.
  form_.name = "kept";
  EXPECT_FALSE(form_.UpdateData(true));
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless::MessageBoxes()[0].text, "Please enter an integer.");
  EXPECT_EQ(form_.name, "kept");  // the exchange stopped at the bad field
}

TEST_F(ControlsTest, UserActionsNotifyTheParent) {
  auto* port = form_.Item<Edit>(kEditPort);
  // The port field has kStyleNumber, so the whole text is refused and not just its last letter.
  EXPECT_FALSE(port->UserSetText("80a"));  // digits only
  EXPECT_EQ(port->text(), "80");
  EXPECT_TRUE(port->UserSetText("81"));
  port->UserLeave();
  auto* zones = form_.Item<ComboBox>(kComboZone);
  EXPECT_FALSE(zones->UserSetText("typed"));  // a drop-down list takes no typing
  // The list has two entries, so index 5 does not exist.
  EXPECT_FALSE(zones->UserSelect(5));
  // Entry 1 is already selected, yet choosing it again still sends a notification.
  EXPECT_TRUE(zones->UserSelect(1));
  auto* editable = form_.Item<ComboBox>(kComboEditable);
  EXPECT_TRUE(editable->UserSetText("typed"));
  form_.Item<Button>(kCheckTrust)->Enable(false);
  form_.Item<Button>(kCheckTrust)->UserClick();  // disabled: nothing
  // The log runs from the form's construction, so this also shows that loading the controls sent
  // no commands. Refused input and the click on the disabled box left no trace either.
  const std::vector<std::pair<int, int>> expected = {{kEditPort, kEnChange},
                                                     {kEditPort, kEnKillFocus},
                                                     {kComboZone, kCbnSelChange},
                                                     {kComboEditable, kCbnEditChange}};
  EXPECT_EQ(form_.commands, expected);
}

TEST_F(ControlsTest, SpinAsksTheParentAndClamps) {
  auto* spin = form_.Item<Spin>(kSpin);
  spin->SetRange(1, 5);
  spin->SetPos(4);
  // The parent is told the full step, 3, while the position stops at the upper limit: 4 + 3 = 7
  // becomes 5.
  spin->UserSpin(3);
  EXPECT_EQ(form_.spin_delta, 3);
  EXPECT_EQ(spin->pos(), 5);
  form_.refuse_spin = true;
  // Without the refusal this would move to 4, which is within the range.
  spin->UserSpin(-1);
  EXPECT_EQ(spin->pos(), 5);
}

TEST_F(ControlsTest, IpAddressFieldsClampAndNotify) {
  auto* ip = form_.Item<IpAddress>(kIp);
  ip->ClearAddress();
  EXPECT_TRUE(ip->blank());
  EXPECT_EQ(ip->text(), "");
  EXPECT_TRUE(ip->UserSetField(0, "10"));
  // Numbers above 255 are accepted and cut to 255, whereas a field index past 3 or text with a
  // letter is refused.
  EXPECT_TRUE(ip->UserSetField(3, "999"));
  EXPECT_FALSE(ip->UserSetField(4, "1"));
  EXPECT_FALSE(ip->UserSetField(1, "1a"));
  std::uint32_t value = 0;
  // The result counts the fields that are filled in. Blank ones read as zero in the value, giving
  // 10.0.0.255.
  EXPECT_EQ(ip->GetAddress(&value), 2);
  EXPECT_EQ(value, 0x0A0000FFu);
  // Only the two accepted entries notified the parent; clearing the address and the refused
  // entries did not.
  ASSERT_EQ(form_.fields.size(), 2u);
  EXPECT_EQ(form_.fields[1].field, 3);
  EXPECT_EQ(form_.fields[1].value, 255);
  // Empty text is valid input that blanks the field. Both the field and the notification then
  // report -1, which keeps blank apart from 0.
  EXPECT_TRUE(ip->UserSetField(3, ""));
  EXPECT_EQ(ip->field(3), -1);
  EXPECT_EQ(form_.fields.back().value, -1);
}

}  // namespace
}  // namespace platform::ui
