#include "console/dialogs/dlg_about.h"

#include "console/dialogs/main_stand_in.h"
#include "console/pagehost/external_dispatch.h"
#include "platform/ui/headless/headless.h"
#include "tests/support/ui_fixture.h"

namespace {

namespace headless = platform::ui::headless;
using platform::ui::PumpPendingMessages;

class DlgAboutTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    external_.Install();
    ASSERT_TRUE(main_.Create());
    EXPECT_FALSE(main_.visible());
  }
  void TearDown() override {
    main_.DestroyWindow();
    rlx_test::UiTest::TearDown();
  }
  // The About page's OK image, once the page has loaded.
  void ClickOkWhenLoaded() {
    platform::ui::PostTask(main_.hwnd(), [this] {
      platform::ui::RunLoopUntil([this] {
        auto* view = main_.about().browser().view();
        return view != nullptr && view->document_ready();
      });
      headless::PageCallsExternal(*main_.about().browser().view(), "fnCallFromAboutDlg",
                                  {headless::Str("1")});
    });
  }

  CExternalDispatch external_;
  CMainDialogStandIn main_{external_};
};

TEST_F(DlgAboutTest, OkOnThePageClosesTheDialogAsCancelled) {
  ClickOkWhenLoaded();
  EXPECT_EQ(main_.fnAbout(), platform::ui::kIdCancel);
  EXPECT_FALSE(main_.about().exists());
  EXPECT_EQ(headless::ShownWindows(), (std::vector<std::string>{"About"}));  // the stand-in stays hidden
}

TEST_F(DlgAboutTest, ShownTwiceWithAFreshPageEachTime) {
  std::vector<std::string> urls;
  for (int round = 0; round < 2; ++round) {
    platform::ui::PostTask(main_.hwnd(), [&] {
      platform::ui::RunLoopUntil([&] { return main_.about().browser().view() != nullptr; });
      urls = headless::Navigations(*main_.about().browser().view());
      EXPECT_EQ(main_.about().dialog_template().id, 219);
      EXPECT_EQ(main_.about().text(), "About");
    });
    ClickOkWhenLoaded();
    EXPECT_EQ(main_.fnAbout(), platform::ui::kIdCancel);
    ASSERT_EQ(urls.size(), 1u);  // a new view, loaded once
    EXPECT_TRUE(urls[0].ends_with("/AboutWindow.html"));
  }
}

TEST_F(DlgAboutTest, CloseCodeOtherThanOneOrWithoutWindowDoesNothing) {
  main_.fnCallFromAboutDlg("1");  // not open: nothing
  platform::ui::PostTask(main_.hwnd(), [this] {
    platform::ui::RunLoopUntil([this] { return main_.about().exists(); });
    main_.fnCallFromAboutDlg("2");
    PumpPendingMessages();
    EXPECT_TRUE(main_.about().exists());
    // The page's own About button pressed again meanwhile does not nest a
    // second About window.
    headless::PageCallsExternal(*main_.about().browser().view(), "fnAbout", {});
    PumpPendingMessages();
    main_.fnCallFromAboutDlg("1");
  });
  EXPECT_EQ(main_.fnAbout(), platform::ui::kIdCancel);
}

}  // namespace
