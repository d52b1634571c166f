// Classic controls as GTK draws them under Xvfb, read back as pixels and
// widget texts: an IP-address control keeps to the width its template gives
// it, a disabled combo box looks different from an enabled one, texts show
// without their mnemonic marks, check and radio buttons keep to slots
// narrower than their texts, and an up-down stays in its slot and steps
// its buddy edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/classic_controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

constexpr int kIp = 10;
constexpr int kEnabledCombo = 11;
constexpr int kDisabledCombo = 12;

DialogTemplate ControlsTemplate() {
  DialogTemplate t;
  t.title = "controls";
  t.pixel_units = true;
  t.cx = 220;
  t.cy = 80;
  t.controls = {{ControlKind::kIpAddress, kIp, "", 10, 10, 140, 22, 0},
                {ControlKind::kComboBox, kEnabledCombo, "", 10, 45, 90, 24, 0},
                {ControlKind::kComboBox, kDisabledCombo, "", 120, 45, 90, 24, 0}};
  return t;
}

// The mean brightness (0..255) of the rectangle x0..x1, y0..y1.
double Brightness(const gtk::Snapshot& shot, int x0, int x1, int y0, int y1) {
  double sum = 0;
  int count = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const std::uint32_t c = shot.At(x, y);
      sum += ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3.0;
      ++count;
    }
  }
  return sum / count;
}

TEST(ControlsGtkTest, IpAddressKeepsToItsWidthAndADisabledComboLooksDisabled) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  Dialog dialog(ControlsTemplate());
  ASSERT_TRUE(dialog.Create());
  dialog.Item<IpAddress>(kIp)->SetAddress(0xC0A8FFFE);  // 192.168.255.254
  for (int id : {kEnabledCombo, kDisabledCombo}) dialog.Item<ComboBox>(id)->SetText("25(TCP-smtp)");
  dialog.Item<ComboBox>(kDisabledCombo)->Enable(false);
  dialog.Show(true);
  gtk::PaintForTest(dialog);
  const gtk::Snapshot shot = gtk::SnapshotForTest(dialog, ::testing::TempDir() + "controls_gtk.png");
  ASSERT_EQ(shot.width, 220);

  // Right of the address control the window's background only.
  const std::uint32_t background = shot.At(215, 2);
  int spilled = 0;
  for (int y = 10; y < 32; ++y) {
    for (int x = 152; x < 220; ++x) spilled += shot.At(x, y) != background ? 1 : 0;
  }
  EXPECT_EQ(spilled, 0);
  // Inside it, the last field's text.
  bool last_field_text = false;
  for (int y = 12; y < 30 && !last_field_text; ++y) {
    for (int x = 115; x < 150; ++x) last_field_text = last_field_text || (shot.At(x, y) & 0x808080) == 0;
  }
  EXPECT_TRUE(last_field_text);

  // The field of the disabled combo is greyed (a band above the text).
  const double enabled = Brightness(shot, 14, 60, 47, 49);
  const double disabled = Brightness(shot, 124, 170, 47, 49);
  EXPECT_GT(enabled - disabled, 12.0) << enabled << " " << disabled;
  dialog.DestroyWindow();
}

// Filling a combo box item by item appends each item once to GTK's list
// (a rebuild per item made filling quadratic); the list still follows the
// model through a reset, a refill, and a list that is not a grown copy.
TEST(ControlsGtkTest, ComboBoxListFollowsItsItemsAppendingEachOnce) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  Dialog dialog(ControlsTemplate());
  ASSERT_TRUE(dialog.Create());
  auto* combo = dialog.Item<ComboBox>(kEnabledCombo);
  std::vector<std::string> expected;
  for (int i = 0; i < 88; ++i) {
    expected.push_back("port " + std::to_string(i));
    combo->AddString(expected.back());
  }
  EXPECT_EQ(gtk::ShownComboItemsForTest(*combo), expected);
  EXPECT_EQ(gtk::ComboRowsAppendedForTest(*combo), 88);
  ASSERT_TRUE(combo->SetCurSel(3));
  EXPECT_EQ(combo->text(), "port 3");

  combo->ResetContent();
  EXPECT_TRUE(gtk::ShownComboItemsForTest(*combo).empty());
  for (const char* item : {"b", "a"}) combo->AddString(item);
  EXPECT_EQ(gtk::ShownComboItemsForTest(*combo), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(gtk::ComboRowsAppendedForTest(*combo), 90);
  dialog.DestroyWindow();
}

TEST(ControlsGtkTest, TextsShowWithoutTheirMnemonicMarks) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  struct Case {
    ControlKind kind;
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {ControlKind::kStatic, "Maximum &number prompts:", "Maximum number prompts:"},
      {ControlKind::kStatic, "Save && close_all", "Save & close_all"},
      {ControlKind::kButton, "&Block All", "Block All"},
      {ControlKind::kCheckBox, "T&CP in", "TCP in"},
      {ControlKind::kRadioButton, "&log_file && more", "log_file & more"},
  };
  DialogTemplate t;
  t.title = "texts";
  t.pixel_units = true;
  t.cx = 220;
  t.cy = 200;
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    t.controls.push_back({cases[i].kind, 20 + i, cases[i].text, 10, 10 + 30 * i, 200, 24, 0});
  Dialog dialog(t);
  ASSERT_TRUE(dialog.Create());
  dialog.Show(true);
  gtk::PaintForTest(dialog);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    auto* control = dialog.Item<Control>(20 + i);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(gtk::ShownTextForTest(*control), cases[i].shown) << cases[i].text;
    EXPECT_EQ(control->text(), cases[i].text);  // what the program reads back
  }
  dialog.DestroyWindow();
}

// A check box and a radio button whose slots are narrower than their box
// or circle with the whole text are laid out without a complaint from the
// toolkit and draw nothing beyond their slots.
TEST(ControlsGtkTest, CheckAndRadioButtonsInSlotsNarrowerThanTheirTexts) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  DialogTemplate t;
  t.title = "narrow";
  t.pixel_units = true;
  t.cx = 220;
  t.cy = 60;
  t.controls = {{ControlKind::kRadioButton, 40, "Number Times: a long text", 10, 10, 70, 16, kStyleGroup},
                {ControlKind::kCheckBox, 41, "Trusted with a long text", 10, 32, 70, 16, 0}};
  gtk::ToolkitLogWatchForTest log;
  Dialog dialog(t);
  ASSERT_TRUE(dialog.Create());
  dialog.Show(true);
  gtk::PaintForTest(dialog);
  const gtk::Snapshot shot = gtk::SnapshotForTest(dialog, ::testing::TempDir() + "narrow_buttons_gtk.png");
  ASSERT_EQ(shot.width, 220);
  EXPECT_EQ(log.messages(), std::vector<std::string>());
  const std::uint32_t background = shot.At(215, 2);
  int inside = 0;
  int spilled = 0;
  for (int y = 10; y < 48; ++y) {
    for (int x = 10; x < 80; ++x) inside += shot.At(x, y) != background ? 1 : 0;
    for (int x = 82; x < 220; ++x) spilled += shot.At(x, y) != background ? 1 : 0;
  }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(spilled, 0);
  dialog.DestroyWindow();
}

TEST(ControlsGtkTest, UpDownStaysInItsSlotAndStepsItsBuddyWithinTheRange) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  constexpr int kBuddy = 30;
  constexpr int kUpDown = 31;
  DialogTemplate t;
  t.title = "up-down";
  t.pixel_units = true;
  t.cx = 220;
  t.cy = 50;
  t.controls = {{ControlKind::kEdit, kBuddy, "", 10, 10, 60, 22, kStyleNumber},
                {ControlKind::kSpin, kUpDown, "", 70, 10, 15, 22, 0}};
  Dialog dialog(t);
  ASSERT_TRUE(dialog.Create());
  auto* buddy = dialog.Item<Edit>(kBuddy);
  auto* updown = dialog.Item<Spin>(kUpDown);
  updown->SetRange(1, 50);
  buddy->SetText("20");
  dialog.Show(true);
  gtk::PaintForTest(dialog);
  const gtk::Snapshot shot = gtk::SnapshotForTest(dialog, ::testing::TempDir() + "updown_gtk.png");
  ASSERT_EQ(shot.width, 220);
  // The arrows are drawn in the slot, and nothing of the control reaches
  // beyond it.
  const std::uint32_t background = shot.At(215, 2);
  int inside = 0;
  int spilled = 0;
  for (int y = 10; y < 32; ++y) {
    for (int x = 71; x < 84; ++x) inside += shot.At(x, y) != background ? 1 : 0;
    for (int x = 88; x < 220; ++x) spilled += shot.At(x, y) != background ? 1 : 0;
  }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(spilled, 0);

  struct Step {
    const char* shown;  // what the buddy shows before the click
    bool up;
    const char* after;
  };
  const Step steps[] = {
      {"20", true, "21"},  {"20", false, "19"},  {"50", true, "50"}, {"1", false, "1"},
      {"700", true, "50"}, {"700", false, "50"}, {"0", true, "1"},   {"0", false, "1"},
  };
  for (const Step& step : steps) {
    buddy->SetText(step.shown);
    gtk::ClickSpinArrowForTest(*updown, step.up);
    EXPECT_EQ(buddy->text(), step.after) << step.shown << (step.up ? " up" : " down");
    EXPECT_EQ(gtk::ShownTextForTest(*buddy), step.after) << "on the screen";
  }
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace platform::ui
