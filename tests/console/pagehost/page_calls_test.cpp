/*
 * Loads a fake page into a dialog's browser control, binds the page's functions and calls them,
 * all on headless windows. Creating the dialog binds the browser and starts the load, but the page
 * arrives only when the messages are pumped; the document-complete handler then fetches the page's
 * script and looks up the function ids. Calls made before that point are kept by the browser under
 * the function's name, and later ones go through the script and an id. The dialog leaves its
 * browser, script and ids open for the tests to read.
 */
#include "console/pagehost/page_calls.h"

#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "platform/registry/reg_key.h"
#include "platform/ui/headless/headless.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::ui::ControlKind;
namespace headless = platform::ui::headless;

constexpr int kHtmlDialogBrowser = 1294;

// An HTML dialog in the usual pattern: load in OnInitDialog, bind on the
// first DocumentComplete, stopping at the first missing function.
class HtmlDialog : public CDialog {
 public:
  explicit HtmlDialog(std::vector<std::string> bind) : CDialog(MakeTemplate()), bind_(std::move(bind)) {}
  static platform::ui::DialogTemplate MakeTemplate() {
    platform::ui::DialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    // Small and off the corner on purpose: the first test can then see that LoadPage stretches the
    // view over the whole dialog.
    t.controls = {{ControlKind::kWebView, kHtmlDialogBrowser, "", 5, 5, 20, 20, 0}};
    return t;
  }
  CExplorer1 browser;
  PageScript script;
  // Runs parallel to the names to bind: ids[i] belongs to the i-th name. Binding ends at the first
  // failure, so there are no gaps.
  std::vector<DISPID> ids;
  BOOL load_result = FALSE;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    // The browser has to be bound before the load, since LoadPage answers FALSE for an unbound
    // one.
    browser.Bind(*this, kHtmlDialogBrowser);
    load_result = LoadPage(this, &browser, "\\Page.html");
    return true;
  }
  void OnDocumentComplete(int, const std::string&) override {
    // Once the script is held, a further document-complete does nothing; otherwise the ids would
    // be appended a second time.
    if (script) return;
    if (!GetPageScript(&script, browser)) return;
    for (const std::string& name : bind_) {
      DISPID id = 0;
      if (!GetPageFunctionId(script, name, &id)) break;
      ids.push_back(id);
    }
  }

 private:
  std::vector<std::string> bind_;
};

class PageCallsTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    // The first list holds the functions the page has, the second those of them that fail when
    // called.
    headless::SetFakePage("Page.html", {{"RLX_fnA", "RLX_fnB", "RLX_fnBroken"}, {"RLX_fnBroken"}});
  }
};

TEST_F(PageCallsTest, LoadPageNavigatesToTheProgramsResAndFillsTheDialog) {
  HtmlDialog dialog({});
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.load_result, TRUE);
  const auto& urls = headless::Navigations(*dialog.browser.view());
  ASSERT_EQ(urls.size(), 1u);
  // The page is named with a leading backslash in the call, which does not reach the address.
  EXPECT_EQ(urls[0], platform::ui::BuildResUrl(platform::ui::ProgramPath(), "Page.html"));
  EXPECT_EQ(dialog.browser.view()->rect(),
            (platform::ui::Rect{0, 0, dialog.rect().width(), dialog.rect().height()}));
  // Without a browser, or with one bound to no control, the load is refused with FALSE.
  EXPECT_EQ(LoadPage(&dialog, nullptr, "\\Page.html"), FALSE);
  CExplorer1 unbound;
  EXPECT_EQ(LoadPage(&dialog, &unbound, "\\Page.html"), FALSE);
  dialog.DestroyWindow();
}

TEST_F(PageCallsTest, LoadingAPageWritesTheBrowserOptions) {
  HtmlDialog dialog({});
  ASSERT_TRUE(dialog.Create());
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::RegRoot::kCurrentUser, "Software\\Norvane\\RLX\\Main",
                                   platform::kKeyRead, &key),
            platform::kSuccess);
  struct Case {
    const char* name;
    std::string data;
  };
  // The explicit lengths take in the terminating NUL: "no" is stored as 3 bytes and "yes" as 4.
  const Case cases[] = {{"Use_DlgBox_Colors", std::string("no", 3)},
                        {"Display Inline Images", std::string("yes", 4)}};
  for (const Case& c : cases) {
    char buffer[16] = {};
    // Set afresh for each value: it goes in as the buffer's capacity and comes back as the number
    // of bytes read.
    std::uint32_t size = sizeof buffer;
    platform::RegType type = 0;
    ASSERT_EQ(key.QueryValue(c.name, &type, buffer, &size), platform::kSuccess) << c.name;
    EXPECT_EQ(type, platform::kRegSz);
    EXPECT_EQ(std::string(buffer, size), c.data) << c.name;  // with its NUL
  }
  dialog.DestroyWindow();
}

TEST_F(PageCallsTest, BindingAnswersAtDocumentCompleteAndStopsAtTheFirstMissingName) {
  // RLX_fnB exists in the page but stands after the missing name, so it is never looked up: one id
  // and one box.
  HtmlDialog dialog({"RLX_fnA", "RLX_fnMissing", "RLX_fnB"});
  ASSERT_TRUE(dialog.Create());
  EXPECT_FALSE(dialog.script);  // the page has not arrived yet
  platform::ui::PumpPendingMessages();
  ASSERT_TRUE(dialog.script);
  EXPECT_EQ(dialog.ids.size(), 1u);
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless::MessageBoxes()[0].text, kPageCallFailedText);
  EXPECT_EQ(headless::MessageBoxes()[0].type, platform::ui::kMbIconError);
  dialog.DestroyWindow();
}

// A dialog calling its page before the page is bound: kept by the browser
// and made once the page has loaded, before the dialog binds; a function
// the page lacks is dropped without a box. Nothing is kept once the page is
// in, nor for a browser that was never asked for a page.
TEST_F(PageCallsTest, CallsKeptWhileThePageLoadsArriveOnceLoaded) {
  HtmlDialog dialog({"RLX_fnA"});
  ASSERT_TRUE(dialog.Create());
  // No pump has run since Create, so the page is still loading. RLX_fnB is not among the names
  // this dialog binds; a kept call needs only the name.
  EXPECT_EQ(KeepPageCall(dialog.browser, "RLX_fnB", {"early"}), TRUE);
  EXPECT_EQ(KeepPageCall(dialog.browser, "RLX_fnMissing", {}), TRUE);
  EXPECT_EQ(KeepPageCall(dialog.browser, "RLX_fnA", {"1", "2"}), TRUE);
  platform::ui::PumpPendingMessages();
  ASSERT_TRUE(dialog.script);
  // The kept calls arrive in the order they were made, with the missing function left out.
  const std::vector<headless::PageCall> expected = {{"RLX_fnB", {"early"}}, {"RLX_fnA", {"1", "2"}}};
  EXPECT_EQ(headless::PageCalls(*dialog.browser.view()), expected);
  EXPECT_TRUE(headless::MessageBoxes().empty());
  // FALSE tells the caller that nothing was kept; the page's list of calls stays as it was.
  EXPECT_EQ(KeepPageCall(dialog.browser, "RLX_fnA", {"late"}), FALSE);
  EXPECT_EQ(headless::PageCalls(*dialog.browser.view()), expected);
  CExplorer1 unbound;
  EXPECT_EQ(KeepPageCall(unbound, "RLX_fnA", {}), FALSE);
  dialog.DestroyWindow();
}

TEST_F(PageCallsTest, CallsPassStringsAndFailuresShowTheBox) {
  HtmlDialog dialog({"RLX_fnA", "RLX_fnB", "RLX_fnBroken"});
  ASSERT_TRUE(dialog.Create());
  platform::ui::PumpPendingMessages();
  ASSERT_EQ(dialog.ids.size(), 3u);
  EXPECT_EQ(CallPageFunction(dialog.script, {"a", "b", "c"}, dialog.ids[0]), TRUE);
  EXPECT_EQ(CallPageFunction(dialog.script, {}, dialog.ids[1]), TRUE);
  // Counts as done although no call is made, so code that runs before binding sees no failure.
  EXPECT_EQ(CallPageFunction(PageScript{}, {"x"}, dialog.ids[0]), TRUE);  // null script: nothing
  const std::vector<headless::PageCall> expected = {{"RLX_fnA", {"a", "b", "c"}}, {"RLX_fnB", {}}};
  EXPECT_EQ(headless::PageCalls(*dialog.browser.view()), expected);
  EXPECT_TRUE(headless::MessageBoxes().empty());

  // A function that fails in the page: one box per function and page.
  CallPageFunction(dialog.script, {"1"}, dialog.ids[2]);
  // Other arguments do not make it a new failure: the function and the page are the same, so the
  // count stays at 1.
  CallPageFunction(dialog.script, {"2"}, dialog.ids[2]);
  EXPECT_EQ(headless::MessageBoxes().size(), 1u);
  // An identifier never given out fails at once.
  EXPECT_EQ(CallPageFunction(dialog.script, {}, 9999), FALSE);
  EXPECT_EQ(headless::MessageBoxes().size(), 2u);

  // The copy outlives the window. A call through it then answers FALSE, unlike one through a null
  // script.
  const PageScript stale = dialog.script;
  dialog.DestroyWindow();
  EXPECT_EQ(CallPageFunction(stale, {}, dialog.ids[0]), FALSE);
}

}  // namespace
