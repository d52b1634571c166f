// The busy indicator on the headless toolkit and a fake clock: the moving
// block's path, the filled amount, the mode message, the animation timer,
// and sizes that leave nothing to draw. What it drew is read from the
// pixels of its painted area.
#include "console/controls/busy_progress_ctrl.h"

#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "tests/support/ui_fixture.h"

namespace rlx_test {
namespace {

namespace ui = platform::ui;
namespace headless = platform::ui::headless;

class BusyProgressTest : public UiTest {
 public:
  ui::LResult Send(ui::MessageId id, ui::WParam w = 0, ui::LParam l = 0) {
    return ui::SendMessage(ctrl_->hwnd(), id, w, l);
  }

 protected:
  void SetUp() override {
    UiTest::SetUp();
    ui::DialogTemplate t;
    t.cx = 200;
    t.cy = 40;
    t.pixel_units = true;
    host_ = std::make_unique<ui::Dialog>(t);
    ASSERT_TRUE(host_->Create(nullptr));
  }
  void TearDown() override {
    if (ctrl_) ctrl_->DestroyWindow();
    host_->DestroyWindow();
    UiTest::TearDown();
  }
  void Make(int blocks, ui::Rect rect = {0, 0, 110, 10}) {
    if (ctrl_) ctrl_->DestroyWindow();
    ctrl_ = std::make_unique<CBusyProgressCtrl>(blocks, 0);
    ASSERT_TRUE(ctrl_->Create(*host_, rect));
  }
  // Per block, whether its middle pixel shows the filled colour.
  std::vector<bool> FilledBlocks() {
    const ui::Bitmap image = headless::Paint(*ctrl_);
    std::vector<bool> filled;
    for (int i = 0; i < ctrl_->block_count(); ++i) {
      const ui::Rect block = ctrl_->BlockRect(i);
      filled.push_back(image.PixelAt((block.left + block.right) / 2, block.height() / 2) ==
                       CBusyProgressCtrl::kFilledColour);
    }
    return filled;
  }
  int FilledCount() {
    int n = 0;
    for (bool b : FilledBlocks()) n += b ? 1 : 0;
    return n;
  }
  // The painted block that is filled, or -1.
  int MovingBlock() {
    const std::vector<bool> filled = FilledBlocks();
    int at = -1;
    for (int i = 0; i < static_cast<int>(filled.size()); ++i) {
      if (filled[i]) {
        EXPECT_EQ(at, -1) << "more than one filled block";
        at = i;
      }
    }
    return at;
  }

  std::unique_ptr<ui::Dialog> host_;
  std::unique_ptr<CBusyProgressCtrl> ctrl_;
};

// Ten blocks bouncing, driven by the control's own timer on the fake
// clock: 0 up to 9 and back down to 0.
TEST_F(BusyProgressTest, BounceRunsToTheLastBlockAndBackOnItsTimer) {
  Make(10);
  Send(bpm::kSetBusyStyle, bpm::kStyleBounce);
  Send(bpm::kSetInterval, 100);
  Send(bpm::kStart);
  ASSERT_TRUE(ctrl_->animating());
  std::vector<int> path{MovingBlock()};
  for (int i = 0; i < 18; ++i) {
    clock_.Advance(100);
    ui::PumpPendingMessages();
    path.push_back(MovingBlock());
  }
  EXPECT_EQ(path, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  Send(bpm::kStop);
  clock_.Advance(500);
  ui::PumpPendingMessages();
  EXPECT_EQ(MovingBlock(), 0);  // stopped: no more steps

  // The wrapping styles go round; destroying the control stops its timer.
  Send(bpm::kSetBusyStyle, bpm::kStyleWrapBackwards);
  Send(bpm::kStep);
  EXPECT_EQ(MovingBlock(), 9);
  Send(bpm::kSetBusyStyle, bpm::kStyleWrapForwards);
  Send(bpm::kStep);
  EXPECT_EQ(MovingBlock(), 0);
  Send(bpm::kStart);
  ctrl_->DestroyWindow();
  EXPECT_FALSE(ctrl_->animating());
  clock_.Advance(1000);
  ui::PumpPendingMessages();
}

// Progress mode fills position / (high - low) of the blocks, the block at
// the edge in part; the amount is held to 0..all blocks.
TEST_F(BusyProgressTest, ProgressFillsItsShareOfTheBlocks) {
  struct Case {
    int low, high, position;
    int filled;
  };
  const Case cases[] = {
      {0, 100, 50, 5}, {0, 100, 0, 0}, {0, 100, 100, 10}, {0, 100, 250, 10}, {0, 100, -30, 0}, {0, 200, 100, 5},
  };
  Make(10);
  Send(bpm::kSetMode, bpm::kModeProgress);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " at " << c.position);
    Send(bpm::kSetRange, static_cast<ui::WParam>(c.low), c.high);
    Send(bpm::kSetPosition, static_cast<ui::WParam>(c.position));
    EXPECT_EQ(FilledCount(), c.filled);
  }
  // 55 of 100: five blocks and half of the sixth, inside its frame.
  Send(bpm::kSetRange, 0, 100);
  Send(bpm::kSetPosition, 55);
  const ui::Bitmap image = headless::Paint(*ctrl_);
  const ui::Rect sixth = ctrl_->BlockRect(5);
  EXPECT_EQ(image.PixelAt(sixth.left + 2, 5), CBusyProgressCtrl::kFilledColour);
  EXPECT_EQ(image.PixelAt(sixth.right - 2, 5), CBusyProgressCtrl::kEmptyColour);
  EXPECT_EQ(image.PixelAt(sixth.left, 5), CBusyProgressCtrl::kBorderColour);
}

// The mode message takes only the two modes: another value stops the
// animation and leaves the mode as it was.
TEST_F(BusyProgressTest, ModeMessageTakesOnlyBusyOrProgress) {
  Make(10);
  for (int bad : {3, 0, -1}) {
    Send(bpm::kStart);
    Send(bpm::kSetMode, static_cast<ui::WParam>(bad));
    EXPECT_EQ(ctrl_->mode(), bpm::kModeBusy) << bad;
    EXPECT_FALSE(ctrl_->animating());
  }
  Send(bpm::kSetMode, bpm::kModeProgress);
  EXPECT_EQ(ctrl_->mode(), bpm::kModeProgress);
  EXPECT_EQ(ctrl_->direction(), 1);
}

// Sizes that would divide by zero or make negative blocks draw only the
// background, in either mode.
TEST_F(BusyProgressTest, DegenerateSizesDrawAnEmptyControl) {
  struct Case {
    const char* what;
    std::function<void(BusyProgressTest&)> set;
  };
  const Case cases[] = {
      {"no blocks", [](BusyProgressTest& t) { t.Send(bpm::kSetNumBlocks, 0); }},
      {"negative blocks", [](BusyProgressTest& t) { t.Send(bpm::kSetNumBlocks, static_cast<ui::WParam>(-3)); }},
      {"range without width",
       [](BusyProgressTest& t) {
         t.Send(bpm::kSetMode, bpm::kModeProgress);
         t.Send(bpm::kSetRange, 50, 50);
         t.Send(bpm::kSetPosition, 50);
       }},
      {"no sub-steps",
       [](BusyProgressTest& t) {
         t.Send(bpm::kSetGranularity, bpm::kSubSteps);
         t.Send(bpm::kSetSubSteps, 0);
         t.Send(bpm::kSetPosition, 3);
       }},
      {"gaps wider than the control", [](BusyProgressTest& t) { t.Send(bpm::kSetGap, 40); }},
  };
  headless::SetButtonFaceColour(ui::Rgb(1, 2, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(10);
    c.set(*this);
    Send(bpm::kStep);
    const ui::Bitmap image = headless::Paint(*ctrl_);
    for (int x = 0; x < image.width(); x += 7) ASSERT_EQ(image.PixelAt(x, 5), ui::Rgb(1, 2, 3)) << x;
  }
}

// The background follows the theme's button face while it is asked to,
// and a colour change of the desktop is taken again.
TEST_F(BusyProgressTest, BackgroundFollowsTheButtonFaceColour) {
  headless::SetButtonFaceColour(ui::Rgb(10, 20, 30));
  Make(10, {0, 0, 110, 10});
  Send(bpm::kSetGap, 4);
  EXPECT_EQ(headless::Paint(*ctrl_).PixelAt(0, 5), ui::Rgb(10, 20, 30));
  headless::SetButtonFaceColour(ui::Rgb(40, 50, 60));
  Send(ui::kWmSysColorChange);
  EXPECT_EQ(headless::Paint(*ctrl_).PixelAt(0, 5), ui::Rgb(40, 50, 60));
  Send(bpm::kFollowSysColour, FALSE);
  Send(bpm::kSetBkColour, ui::Rgb(255, 0, 0));
  headless::SetButtonFaceColour(ui::Rgb(70, 80, 90));
  Send(ui::kWmSysColorChange);
  EXPECT_EQ(headless::Paint(*ctrl_).PixelAt(0, 5), ui::Rgb(255, 0, 0));
}

}  // namespace
}  // namespace rlx_test
