/*
 * Calls the program's window.external methods from a page in a headless view and checks which
 * registered handler runs, and with which arguments. Handlers are registered per dialog and method
 * id, while the page calls by name, so each call passes through the name table and then through
 * the choice of dialog. The fixture installs the dispatcher, creates the main dialog and loads its
 * page before each test that uses it; the editor dialog is created only by the test that needs a
 * second page. The message queue is pumped after each load and each call, so results can be
 * checked at once.
 */
#include "console/pagehost/external_dispatch.h"

#include <set>
#include <vector>

#include "console/framework/dialog.h"
#include "platform/ui/headless/headless.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::WebView;
namespace headless = platform::ui::headless;

constexpr int kBrowser = 1263;

// A dialog showing a page, as the main dialog and the editors do.
class PageDialog : public CDialog {
 public:
  PageDialog() : CDialog(MakeTemplate()) {}
  static DialogTemplate MakeTemplate() {
    DialogTemplate t;
    t.cx = 100;
    t.cy = 100;
    t.controls = {{ControlKind::kWebView, kBrowser, "", 0, 0, 100, 100, 0}};
    return t;
  }
  // The control is looked up at each use and dereferenced unchecked, so the dialog has to be
  // created first.
  WebView& view() { return *Item<WebView>(kBrowser); }
};

class ExternalDispatchTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    external_.Install();
    ASSERT_TRUE(main_.Create());
    external_.SetMainDialog(&main_);
    Load(main_);
  }
  // Also runs for an editor that was never created and for a main dialog the test has already
  // destroyed. The base class comes last, after both windows are gone.
  void TearDown() override {
    editor_.DestroyWindow();
    main_.DestroyWindow();
    rlx_test::UiTest::TearDown();
  }
  void Load(PageDialog& dialog) {
    dialog.view().Navigate(platform::ui::BuildResUrl("/opt/rlx/RLX", "Page.html"));
    platform::ui::PumpPendingMessages();
  }
  // The pump runs whatever the call left in the queue before the caller looks at the result.
  void Call(PageDialog& dialog, const std::string& method, std::vector<platform::ui::PageArg> args) {
    headless::PageCallsExternal(dialog.view(), method, std::move(args));
    platform::ui::PumpPendingMessages();
  }

  CExternalDispatch external_;
  PageDialog main_;
  PageDialog editor_;
};

TEST(ExternalMethodTableTest, HoldsEightyFiveUniqueCaseSensitiveNames) {
  const auto& table = ExternalMethodNames();
  EXPECT_EQ(table.size(), 85u);
  std::set<int> ids;
  std::set<std::string> names;
  for (const ExternalMethod& m : table) {
    ids.insert(m.id);
    names.insert(m.name);
    EXPECT_EQ(CExternalDispatch::GetIDOfName(m.name), m.id);
  }
  // A set drops duplicates, so 85 entries again prove that no id and no name occurs twice.
  EXPECT_EQ(ids.size(), 85u);
  EXPECT_EQ(names.size(), 85u);
  for (int missing : {0, 67, 68, 73, 89}) EXPECT_EQ(ids.count(missing), 0u) << missing;
  struct Case {
    const char* name;
    int id;
  };
  // The whole name has to match: another case, a trailing blank or an empty name gives -1.
  const Case cases[] = {{"fnAbout", 84},
                        {"fnabout", -1},
                        {"FNABOUT", -1},
                        {"fnAbout ", -1},
                        {"", -1},
                        {"fnCallFromAboutDlg", 85},
                        {"RLX_fnToogleRebootFlag", 10},
                        {"fnWizAppSpinBkw", 88},
                        {"fnAlertViewLog", 69}};
  for (const Case& c : cases) EXPECT_EQ(CExternalDispatch::GetIDOfName(c.name), c.id) << c.name;
}

TEST_F(ExternalDispatchTest, ArgumentsArriveInOrderPaddedAndNumbersForTwoAndThree) {
  std::vector<ExternalArgs> seen;
  for (int id : {2, 3, 48, 85}) {
    external_.Register(&main_, id, [&seen](const ExternalArgs& a) { seen.push_back(a); });
  }
  // This method takes two strings: a missing second one arrives empty. The one-string method below
  // drops its extra argument instead.
  Call(main_, "fnCfgMiscPassValues", {headless::Str("type"), headless::Str("a|b")});
  Call(main_, "fnCfgMiscPassValues", {headless::Str("only")});
  Call(main_, "fnCallFromAboutDlg", {headless::Str("1"), headless::Str("extra")});
  // 65538 is 0x10002, which leaves 2 in the low half.
  Call(main_, "ChangeRptStatsDataType", {headless::Num(65538)});
  Call(main_, "ChangeRptStatsPeriod", {headless::Str("7")});
  Call(main_, "ChangeRptStatsPeriod", {});
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].strings, (std::vector<std::string>{"type", "a|b"}));
  EXPECT_EQ(seen[1].strings, (std::vector<std::string>{"only", ""}));
  EXPECT_EQ(seen[2].strings, (std::vector<std::string>{"1"}));
  EXPECT_EQ(seen[3].number, 2);  // low 16 bits of 65538
  EXPECT_TRUE(seen[3].strings.empty());
  // A number sent as text is converted, and a missing one counts as 0.
  EXPECT_EQ(seen[4].number, 7);
  EXPECT_EQ(seen[5].number, 0);
}

TEST_F(ExternalDispatchTest, RoutesByTheViewsDialogThenTheMainDialog) {
  std::vector<std::string> log;
  external_.Register(&main_, 31,
                     [&](const ExternalArgs& a) { log.push_back("main fnAROK " + a.strings[0]); });
  external_.Register(&main_, 84, [&](const ExternalArgs&) { log.push_back("main fnAbout"); });
  ASSERT_TRUE(editor_.Create());
  Load(editor_);
  external_.Register(&editor_, 31,
                     [&](const ExternalArgs& a) { log.push_back("editor fnAROK " + a.strings[0]); });

  Call(editor_, "fnAROK", {headless::Str("from editor")});
  Call(main_, "fnAROK", {headless::Str("from main")});
  Call(editor_, "fnAbout", {});       // not the editor's: the main dialog's
  Call(editor_, "fnARCancel", {});    // nobody registered: nothing
  Call(editor_, "fnNotAMethod", {});  // unknown: nothing
  EXPECT_EQ(log,
            (std::vector<std::string>{"editor fnAROK from editor", "main fnAROK from main", "main fnAbout"}));

  // With its own handler gone, the editor's call falls through to the main dialog's handler for
  // the same id.
  external_.Unregister(&editor_);
  Call(editor_, "fnAROK", {headless::Str("after")});
  EXPECT_EQ(log.back(), "main fnAROK after");

  // Without a main dialog window nothing runs at all.
  main_.DestroyWindow();
  // The editor's view still exists and the main dialog's handler was never unregistered; the
  // missing main window alone stops the call.
  Call(editor_, "fnAROK", {headless::Str("ignored")});
  EXPECT_EQ(log.back(), "main fnAROK after");
}

TEST_F(ExternalDispatchTest, SecondCallWhileItsModalRunIsOpenIsIgnored) {
  int opened = 0;
  int closes = 0;
  external_.Register(&main_, 16, [&](const ExternalArgs&) {
    ++opened;
    // The editor's modal run: meanwhile the page is double-clicked again,
    // and another method still works.
    Call(main_, "fnCfgAppEditRule", {});
    Call(main_, "fnCallFromAboutDlg", {headless::Str("1")});
  });
  external_.Register(&main_, 85, [&](const ExternalArgs&) { ++closes; });
  Call(main_, "fnCfgAppEditRule", {});
  // The inner call came while the first handler was still running and was dropped, not queued for
  // later.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closes, 1);
  Call(main_, "fnCfgAppEditRule", {});
  // The block ends when the handler returns. This second run makes the inner call again, and it is
  // dropped again, so the count is 2 and not 3.
  EXPECT_EQ(opened, 2);
}

}  // namespace
