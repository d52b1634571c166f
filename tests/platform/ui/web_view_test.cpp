/*
 * Tests a web view hosted in a dialog, with a fake page in place of a browser: its res URLs, calls
 * from the program into the page, script errors, and calls from the page out to the program.
 * Navigate only starts a load; pumping the queue completes it and sends the dialog its
 * document-complete notification. Calls into the page are refused before any navigation, kept
 * while a page loads and made directly afterwards. Calls from the page go the other way through
 * the queue to the handler set by SetPageHostConfig.
 */
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/web_view.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

constexpr int kBrowser = 1294;

class PageDialog : public Dialog {
 public:
  PageDialog() : Dialog(MakeTemplate()) {}
  static DialogTemplate MakeTemplate() {
    DialogTemplate t;
    t.cx = 200;
    t.cy = 100;
    t.controls = {{ControlKind::kWebView, kBrowser, "", 0, 0, 200, 100, 0}};
    return t;
  }
  WebView* view() { return Item<WebView>(kBrowser); }
  std::vector<std::string> completed;
  std::vector<std::string> script_errors;
  bool had_function_at_complete = false;
  // The page's calls so far, seen when the dialog hears of the document.
  std::size_t calls_at_complete = 0;

 protected:
  LResult OnNotify(const NotifyHeader& header) override {
    // Relies on the web view being the template's single control and on WebViewNotify starting
    // with the header it is passed by.
    const auto& record = reinterpret_cast<const WebViewNotify&>(header);
    if (header.code == kWvnDocumentComplete) {
      completed.push_back(record.url);
      // Asked during the notification itself, since the dialog may call page functions from here
      // and they must be known by then.
      had_function_at_complete = view()->HasPageFunction("RLX_fnSet");
      calls_at_complete = headless::PageCalls(*view()).size();
    } else if (header.code == kWvnScriptError) {
      script_errors.push_back(record.function);
    }
    return 0;
  }
};

class WebViewTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    // The first list names the functions the page has, the second those whose calls end in a
    // script error. It is set before a test can navigate.
    headless::SetFakePage("Page.html", {{"RLX_fnSet", "RLX_fnBroken"}, {"RLX_fnBroken"}});
    ASSERT_TRUE(dialog_.Create());
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    // The configuration is set outside any view, and its handler may refer to locals of the
    // finished test, so it must not carry over into the next one.
    SetPageHostConfig({});
    rlx_test::UiTest::TearDown();
  }
  void Load(const std::string& page) {
    ASSERT_TRUE(dialog_.view()->Navigate(BuildResUrl("/opt/rlx/RLX.exe", page)));
    PumpPendingMessages();
  }
  PageDialog dialog_;
};

TEST(ResUrlTest, BuildAndParseWithPercentEncoding) {
  const std::string url = BuildResUrl("/opt/My App/rlx#1", "pages/About Window.html");
  // Slashes in the program path become %2F, so the first plain slash ends the program and starts
  // the resource, whose own slashes stay as they are.
  EXPECT_EQ(url, "res://%2Fopt%2FMy%20App%2Frlx%231/pages/About%20Window.html");
  std::string program, resource;
  // The query and fragment are not part of the resource. The %23 inside the program is an encoded
  // character and must not be taken for the start of a fragment.
  ASSERT_TRUE(ParseResUrl(url + "?x=1#top", &program, &resource));
  EXPECT_EQ(program, "/opt/My App/rlx#1");
  EXPECT_EQ(resource, "pages/About Window.html");
  EXPECT_EQ(BuildResUrl("", "About.html"), "");
  EXPECT_FALSE(ParseResUrl("http://example.com/a", &program, &resource));
  // An escape needs two hex digits, and %2 is followed by the slash. The next URL has no slash to
  // separate a resource from the program.
  EXPECT_FALSE(ParseResUrl("res://%2/a", &program, &resource));
  EXPECT_FALSE(ParseResUrl("res://noslash", &program, &resource));
}

TEST_F(WebViewTest, FunctionsAreKnownAtDocumentCompleteAndCallsKeepOrder) {
  EXPECT_FALSE(dialog_.view()->CallPageFunction("RLX_fnSet", {"early"}));  // nothing loaded yet
  Load("Page.html");
  ASSERT_EQ(dialog_.completed.size(), 1u);
  EXPECT_TRUE(dialog_.had_function_at_complete);
  EXPECT_FALSE(dialog_.view()->HasPageFunction("RLX_fnMissing"));
  // With the page loaded its functions are known, so a missing one is refused at once, unlike
  // during a load.
  EXPECT_FALSE(dialog_.view()->CallPageFunction("RLX_fnMissing", {}));
  EXPECT_TRUE(dialog_.view()->CallPageFunction("RLX_fnSet", {"a", "b", "c"}));
  EXPECT_TRUE(dialog_.view()->CallPageFunction("RLX_fnSet", {}));
  const std::vector<headless::PageCall> expected = {{"RLX_fnSet", {"a", "b", "c"}}, {"RLX_fnSet", {}}};
  EXPECT_EQ(headless::PageCalls(*dialog_.view()), expected);
}

// Calls made while the page loads reach it once loaded, in call order and
// before the dialog's DocumentComplete; a function the page lacks is
// dropped, and a second navigation discards what was kept for the first.
TEST_F(WebViewTest, CallsMadeWhileThePageLoadsArriveInOrderOnceItHasLoaded) {
  WebView& view = *dialog_.view();
  const std::string url = BuildResUrl("/opt/rlx/RLX.exe", "Page.html");
  ASSERT_TRUE(view.Navigate(BuildResUrl("/opt/rlx/RLX.exe", "Other.html")));
  // Accepted because a load is under way, then discarded by the next Navigate, which starts before
  // the queue has run.
  EXPECT_TRUE(view.CallPageFunction("RLX_fnSet", {"for the old document"}));
  ASSERT_TRUE(view.Navigate(url));
  EXPECT_TRUE(view.CallPageFunction("RLX_fnSet", {"1"}));
  // Returns true although the page lacks it: nobody can tell until the page has loaded, so true
  // here means kept, not made.
  EXPECT_TRUE(view.CallPageFunction("RLX_fnMissing", {"x"}));
  EXPECT_TRUE(view.CallPageFunction("RLX_fnSet", {"2", "3"}));
  EXPECT_TRUE(headless::PageCalls(view).empty());
  PumpPendingMessages();
  // The replaced navigation never completes; only the second URL is reported.
  ASSERT_EQ(dialog_.completed, (std::vector<std::string>{url}));
  const std::vector<headless::PageCall> expected = {{"RLX_fnSet", {"1"}}, {"RLX_fnSet", {"2", "3"}}};
  EXPECT_EQ(headless::PageCalls(view), expected);
  // Both kept calls had been made by the time the dialog was notified, so anything it calls from
  // there comes after them.
  EXPECT_EQ(dialog_.calls_at_complete, 2u);
  // Made once: a later document does not see them again.
  Load("Page.html");
  EXPECT_EQ(headless::PageCalls(view), expected);
}

TEST_F(WebViewTest, ScriptErrorIsReportedOncePerFunctionAndDocument) {
  Load("Page.html");
  dialog_.view()->CallPageFunction("RLX_fnBroken", {"1"});
  dialog_.view()->CallPageFunction("RLX_fnBroken", {"2"});
  // Two failing calls in one document give one report, and it arrives without a pump. Loading the
  // page again starts afresh, so the third call brings the total to 2.
  EXPECT_EQ(dialog_.script_errors, (std::vector<std::string>{"RLX_fnBroken"}));
  Load("Page.html");
  dialog_.view()->CallPageFunction("RLX_fnBroken", {"3"});
  EXPECT_EQ(dialog_.script_errors.size(), 2u);
}

TEST_F(WebViewTest, ExternalCallsReachTheHandlerOnlyFromResDocuments) {
  std::vector<std::pair<Hwnd, std::string>> calls;
  // Only the names listed here can be called from a page, and they must match exactly. The handler
  // keeps a reference to `calls`, so later deliveries add to the same list.
  SetPageHostConfig({{"fnAbout", "fnCallFromAboutDlg"},
                     [&](WebView& view, const ExternalCall& call) {
                       calls.emplace_back(
                           view.hwnd(),
                           call.method + "(" + (call.args.empty() ? "" : call.args[0].text) + ")");
                     },
                     "Caption"});
  Load("Page.html");
  WebView& view = *dialog_.view();
  headless::PageCallsExternal(view, "fnCallFromAboutDlg", {headless::Str("1")});
  headless::PageCallsExternal(view, "fnabout", {});  // names are case-sensitive
  headless::PageCallsExternal(view, "fnUnknown", {});
  EXPECT_TRUE(calls.empty());  // delivered in the queue's turn, not inside the page's call
  PumpPendingMessages();
  // Of the three calls only the first names a listed function: "fnabout" differs from "fnAbout" in
  // case, and "fnUnknown" is not listed.
  EXPECT_EQ(calls, (std::vector<std::pair<Hwnd, std::string>>{{view.hwnd(), "fnCallFromAboutDlg(1)"}}));

  // A document from any other scheme has no window.external.
  view.Navigate("about:blank");
  PumpPendingMessages();
  headless::PageCallsExternal(view, "fnAbout", {});
  PumpPendingMessages();
  // The function is listed, but the document is not a res one, so the count stays at 1.
  EXPECT_EQ(calls.size(), 1u);

  // A call queued by a view that is destroyed before delivery is dropped.
  Load("Page.html");
  headless::PageCallsExternal(view, "fnAbout", {});
  // The call is already queued at this point. Delivery finds its view gone, so the handler is not
  // run with a destroyed view.
  dialog_.DestroyWindow();
  PumpPendingMessages();
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace platform::ui
