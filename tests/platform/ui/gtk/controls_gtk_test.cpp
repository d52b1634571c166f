// Classic controls as GTK draws them under Xvfb, read back as pixels: an
// IP-address control keeps to the width its template gives it, and a
// disabled combo box looks different from an enabled one.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform::ui
