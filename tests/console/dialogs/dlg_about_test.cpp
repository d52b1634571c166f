// The About dialog run by the console's main window (headless toolkit, no
// engines): opened by fnAbout, closed by the page's OK through
// fnCallFromAboutDlg.
#include "console/dialogs/dlg_about.h"

#include "tests/console/main/main_test_fixture.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace headless = platform::ui::headless;
using platform::ui::PumpPendingMessages;

class DlgAboutTest : public rlx_test::MainDialogFixture {
 protected:
  void SetUp() override {
    MainDialogFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Start());
    PumpPendingMessages();
    shown_before_ = headless::ShownWindows().size();
  }
  // The About page's OK image, once the page has loaded.
  void ClickOkWhenLoaded() {
    platform::ui::PostTask(main_->hwnd(), [this] {
      platform::ui::RunLoopUntil([this] {
        auto* view = main_->about().browser().view();
        return view != nullptr && view->document_ready();
      });
      headless::PageCallsExternal(*main_->about().browser().view(), "fnCallFromAboutDlg",
                                  {headless::Str("1")});
    });
  }
  // The top-level windows shown since the main window's start.
  std::vector<std::string> ShownSinceStart() const {
    const auto& shown = headless::ShownWindows();
    return {shown.begin() + static_cast<std::ptrdiff_t>(shown_before_), shown.end()};
  }

  rlx_test::ScopedTempPrefix prefix_;
  std::size_t shown_before_ = 0;
};

TEST_F(DlgAboutTest, OkOnThePageClosesTheDialogAsCancelled) {
  ClickOkWhenLoaded();
  EXPECT_EQ(main_->fnAbout(), platform::ui::kIdCancel);
  EXPECT_FALSE(main_->about().exists());
  EXPECT_EQ(ShownSinceStart(), (std::vector<std::string>{"About"}));  // the main window is not shown again
}

TEST_F(DlgAboutTest, ShownTwiceWithAFreshPageEachTime) {
  std::vector<std::string> urls;
  for (int round = 0; round < 2; ++round) {
    platform::ui::PostTask(main_->hwnd(), [&] {
      platform::ui::RunLoopUntil([&] { return main_->about().browser().view() != nullptr; });
      urls = headless::Navigations(*main_->about().browser().view());
      EXPECT_EQ(main_->about().dialog_template().id, 219);
      EXPECT_EQ(main_->about().text(), "About");
    });
    ClickOkWhenLoaded();
    EXPECT_EQ(main_->fnAbout(), platform::ui::kIdCancel);
    ASSERT_EQ(urls.size(), 1u);  // a new view, loaded once
    EXPECT_TRUE(urls[0].ends_with("/AboutWindow.html"));
  }
}

TEST_F(DlgAboutTest, CloseCodeOtherThanOneOrWithoutWindowDoesNothing) {
  main_->fnCallFromAboutDlg("1");  // not open: nothing
  platform::ui::PostTask(main_->hwnd(), [this] {
    platform::ui::RunLoopUntil([this] { return main_->about().exists(); });
    main_->fnCallFromAboutDlg("2");
    PumpPendingMessages();
    EXPECT_TRUE(main_->about().exists());
    // The page's own About button pressed again meanwhile does not nest a
    // second About window.
    headless::PageCallsExternal(*main_->about().browser().view(), "fnAbout", {});
    PumpPendingMessages();
    main_->fnCallFromAboutDlg("1");
  });
  EXPECT_EQ(main_->fnAbout(), platform::ui::kIdCancel);
}

}  // namespace
