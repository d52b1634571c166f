// A dialog that paints its own client area through a CMemoryDC, as the
// graphs are drawn, read back as pixels under Xvfb: the painting lies below
// the dialog's controls, is clipped where it says, and an Invalidate after
// a change paints the new state. With RLX_SCREENSHOT_DIR set the picture is
// also saved there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/controls/memory_dc.h"
#include "console/framework/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DrawingContext;
using platform::ui::Rect;
using platform::ui::Rgb;

constexpr int kTitle = 1210;

platform::ui::DialogTemplate GraphTemplate() {
  platform::ui::DialogTemplate t;
  t.title = "Bandwidth";
  t.cx = 160;  // 240 x 104 pixels
  t.cy = 80;
  t.controls = {{ControlKind::kStatic, kTitle, "Daily Graph (5 minute average)", 7, 4, 140, 8, 0}};
  return t;
}

// One graph: a white plot framed in black, green bars as tall as `level`
// says, a blue line that the plot's clip cuts off, and a label.
class GraphDialog : public CDialog {
 public:
  GraphDialog() : CDialog(GraphTemplate()) {}
  static constexpr Rect kPlot{10, 20, 230, 90};
  int level = 20;

 protected:
  void OnPaint(DrawingContext& dc) override {
    CMemoryDC memory(&dc, kPlot);
    memory.FillRect(kPlot, Rgb(255, 255, 255));
    memory.SaveState();
    memory.IntersectClip(Rect{kPlot.left + 1, kPlot.top + 1, kPlot.right - 1, kPlot.bottom - 1});
    memory.SetPen(Rgb(0, 0, 255));
    memory.MoveTo(0, 40);
    memory.LineTo(300, 40);
    for (int x = 40; x < 200; x += 4) {
      memory.FillRect(Rect{x, kPlot.bottom - 1 - level - x % 12, x + 3, kPlot.bottom - 1}, Rgb(0, 204, 0));
    }
    memory.RestoreState();
    memory.FrameRect(kPlot, Rgb(0, 0, 0));
    memory.SetTextColour(Rgb(0, 0, 0));
    memory.DrawText("20 k", Rect{kPlot.left + 2, kPlot.top + 2, kPlot.left + 38, kPlot.top + 16},
                    platform::ui::kDtRight | platform::ui::kDtSingleLine);
  }
};

int CountColour(const platform::ui::gtk::Snapshot& shot, const Rect& area, std::uint32_t colour) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) count += shot.At(x, y) == colour ? 1 : 0;
  }
  return count;
}

TEST(WindowPaintUiTest, DialogPaintsItsClientAreaAndRepaintsWhenInvalidated) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  GraphDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.Show(true);
  const char* dir = std::getenv("RLX_SCREENSHOT_DIR");
  const std::string png = std::string(dir != nullptr ? dir : ::testing::TempDir().c_str()) + "/window_paint.png";
  platform::ui::gtk::Snapshot shot;
  const Rect plot = GraphDialog::kPlot;
  ASSERT_TRUE(platform::ui::RunLoopForTest(
      [&] {
        shot = platform::ui::gtk::SnapshotForTest(dialog, png);
        return shot.width > 0 && shot.At(plot.left, plot.top) == 0x000000;
      },
      3000));
  EXPECT_EQ(shot.At(100, 40), 0x0000FFu) << "the blue line inside the plot";
  EXPECT_NE(shot.At(plot.right + 5, 40), 0x0000FFu) << "the line is clipped to the plot";
  EXPECT_EQ(shot.At(plot.right - 1, 40), 0x000000u) << "the frame is drawn over the clipped line";
  const Rect upper{40, plot.top + 2, 200, plot.bottom - 40};
  EXPECT_EQ(CountColour(shot, upper, 0x00CC00), 0);
  EXPECT_GT(CountColour(shot, Rect{40, plot.bottom - 15, 200, plot.bottom - 1}, 0x00CC00), 0);
  // The title static lies above the painting, in the client area's top.
  EXPECT_GT(CountColour(shot, Rect{10, 0, 200, 18}, 0x000000) +
                CountColour(shot, Rect{10, 0, 200, 18}, 0x2E3436),
            0);

  dialog.level = 45;
  dialog.Invalidate();
  ASSERT_TRUE(platform::ui::RunLoopForTest(
      [&] {
        shot = platform::ui::gtk::SnapshotForTest(dialog, png);
        return CountColour(shot, upper, 0x00CC00) > 0;
      },
      3000));
  dialog.DestroyWindow();
  platform::ui::ShutdownUi();
}

}  // namespace
