/*
 * Shows transparent texts and radio buttons over a web page and checks, in snapshots of the
 * window, that the page's colour remains visible around their text. The fixture installs the page
 * as a resource, creates the dialog, and waits until the page is both loaded and drawn. The tests
 * then count pixels that differ from the page's colour inside a control's rectangle. Drawing
 * happens in later turns of the message loop, so changes are awaited by taking snapshots
 * repeatedly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/controls/transparent_controls.h"
#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/page_calls.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"

// Supplies the resources that SetUp installs for LoadPage to find the page in.
std::span<const platform::res::BinaryResource> ControlsTestPages();

namespace {

using platform::ui::ControlKind;
using platform::ui::Rect;

// Compared exactly with the snapshot's pixels, as 0xRRGGBB, so it must match the background that
// the page paints.
constexpr std::uint32_t kPageColour = 0x20a040;
constexpr int kBrowser = 1294;
// Bounds each wait, so a page that never loads or draws fails the test instead of hanging it.
constexpr int kMaxTurns = 3000;

struct Overlaid {
  int id;
  ControlKind kind;
  const char* text;
};
// Two texts and two radio buttons over the page, as the address builder and
// the wizard's pages lay them.
constexpr Overlaid kControls[] = {{1001, ControlKind::kStatic, "Alpha"},
                                  {1002, ControlKind::kStatic, "Beta"},
                                  {1003, ControlKind::kRadioButton, "One"},
                                  {1004, ControlKind::kRadioButton, "Two"}};

platform::ui::DialogTemplate OverlayTemplate() {
  platform::ui::DialogTemplate t;
  t.title = "controls over a page";
  t.cx = 200;
  t.cy = 120;
  // The web view covers the whole dialog and comes first; the controls appended below overlap it.
  t.controls = {{ControlKind::kWebView, kBrowser, "", 0, 0, 200, 120, 0}};
  int y = 10;
  for (const Overlaid& c : kControls) {
    // Just the first radio button starts a group, so 1003 and 1004 belong together.
    const unsigned style = c.id == 1003 ? platform::ui::kStyleGroup : 0;
    t.controls.push_back({c.kind, c.id, c.text, 10, y, 80, 10, style});
    y += 20;
  }
  return t;
}

class OverlayDialog : public CDialog {
 public:
  OverlayDialog() : CDialog(OverlayTemplate()) {}
  CTransparentStatic statics[2];
  CTransparentButton radios[2];
  bool loaded = false;

 protected:
  // The controls are attached before the page starts to load, so they are already transparent when
  // it is first drawn.
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    statics[0].SubclassDlgItem(1001, this);
    statics[1].SubclassDlgItem(1002, this);
    radios[0].SubclassDlgItem(1003, this);
    radios[1].SubclassDlgItem(1004, this);
    browser_.Bind(*this, kBrowser);
    LoadPage(this, &browser_, "\\Backdrop.html");
    return TRUE;
  }
  // Tells only that the document has loaded; its pixels may reach the window later.
  void OnDocumentComplete(int, const std::string&) override { loaded = true; }

 private:
  CExplorer1 browser_;
};

// Pixels of `rect` that are not the page's colour.
int ForeignPixels(const platform::ui::gtk::Snapshot& shot, const Rect& rect) {
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      if (shot.At(x, y) != kPageColour) ++count;
    }
  }
  return count;
}

// The right third of a control's rectangle: its short text never reaches it.
Rect RightPart(const Rect& rect) {
  // For a rectangle from x 30 to 150 the width is 120, so the part runs from 110 to 150.
  return Rect{rect.right - rect.width() / 3, rect.top, rect.right, rect.bottom};
}

class TransparentControlsUiTest : public ::testing::Test {
 protected:
  // The resources must be in place before Create, because OnInitDialog already loads the page from
  // them.
  void SetUp() override {
    if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
    platform::res::ResourceBundle bundle;
    bundle.binaries = ControlsTestPages();
    platform::res::InstallResources(bundle);
    ASSERT_TRUE(dialog_.Create());
    dialog_.Show(true);
    ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return dialog_.loaded; }, kMaxTurns));
    // The page is drawn some turns after it has loaded; a free corner of
    // the dialog shows it.
    ASSERT_TRUE(platform::ui::RunLoopForTest(
        [&] {
          const auto shot = platform::ui::gtk::SnapshotForTest(dialog_);
          // Two pixels in from the bottom right corner, where no control lies.
          return shot.At(shot.width - 2, shot.height - 2) == kPageColour;
        },
        kMaxTurns));
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    platform::ui::ShutdownUi();
  }

  // Declared before the dialog, so it is set up first and outlives it.
  rlx_test::ScopedTempPrefix prefix_;  // the page writes the browser options
  OverlayDialog dialog_;
};

TEST_F(TransparentControlsUiTest, EveryControlOverAPageIsShownWithThePageAroundItsText) {
  const auto shot = platform::ui::gtk::SnapshotForTest(dialog_, ::testing::TempDir() + "controls_over_page.png");
  for (const Overlaid& c : kControls) {
    SCOPED_TRACE(c.text);
    const Rect rect = dialog_.GetDlgItem(c.id)->rect();
    // Both checks are needed: a control that was never drawn would pass the second, and one with a
    // solid background would pass the first.
    EXPECT_GT(ForeignPixels(shot, rect), 0) << "control not drawn";
    EXPECT_EQ(ForeignPixels(shot, RightPart(rect)), 0) << "control hides the page";
  }
}

TEST_F(TransparentControlsUiTest, AShorterTextLeavesNoTraceOfTheLongerOne) {
  // The rectangle stays the same for both texts, so the same pixels are compared before and after.
  const Rect rect = dialog_.GetDlgItem(1001)->rect();
  // The long text must be seen in the right part first. Without that wait the final check could
  // pass although nothing was ever there to erase.
  dialog_.statics[0].SetWindowText("WWWWWWWWWWWWWWWW");
  ASSERT_TRUE(platform::ui::RunLoopForTest(
      [&] { return ForeignPixels(platform::ui::gtk::SnapshotForTest(dialog_), RightPart(rect)) > 0; },
      kMaxTurns));
  dialog_.statics[0].SetWindowText("W");
  EXPECT_TRUE(platform::ui::RunLoopForTest(
      [&] { return ForeignPixels(platform::ui::gtk::SnapshotForTest(dialog_), RightPart(rect)) == 0; },
      kMaxTurns));
}

}  // namespace
