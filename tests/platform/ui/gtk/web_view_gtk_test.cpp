#include <glib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/fake_clock.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/web_view.h"
#include "tests/support/web_processes.h"
#include "tests/support/ui_display.h"

std::span<const platform::res::BinaryResource> UiGtkTestPages();

namespace platform::ui {
namespace {

// The test program's home and data folders: a fresh empty folder, set
// before anything reads them, where nothing of the web views may appear.
const std::string& TestHome() {
  static const std::string home = [] {
    char pattern[] = "/tmp/rlx-web-home-XXXXXX";
    const char* made = mkdtemp(pattern);
    const std::string path = made != nullptr ? made : "";
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
      setenv(name, path.c_str(), 1);
    }
    return path;
  }();
  return home;
}
const bool kHomeSet = !TestHome().empty();

constexpr int kBrowser = 1294;
// Enough loop turns for a web process to start and load a page; the bound
// is a count, so a hang fails instead of blocking the run.
constexpr int kMaxTurns = 3000;

class PageDialog : public Dialog {
 public:
  PageDialog() : Dialog(MakeTemplate()) {}
  static DialogTemplate MakeTemplate() {
    DialogTemplate t;
    t.title = "page";
    t.cx = 200;
    t.cy = 120;
    t.controls = {{ControlKind::kWebView, kBrowser, "", 0, 0, 200, 120, 0}};
    return t;
  }
  WebView* view() { return Item<WebView>(kBrowser); }
  int completed = 0;
  // `completed` when each first drawing was reported.
  std::vector<int> painted_after;
  std::vector<std::string> script_errors;
  int cancels = 0;

 protected:
  LResult OnNotify(const NotifyHeader& header) override {
    if (header.code == kWvnDocumentComplete) ++completed;
    if (header.code == kWvnDocumentPainted) painted_after.push_back(completed);
    if (header.code == kWvnScriptError) {
      script_errors.push_back(reinterpret_cast<const WebViewNotify&>(header).function);
    }
    return 0;
  }
  void OnCancel() override { ++cancels; }
};

class WebViewGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
    res::ResourceBundle bundle;
    bundle.binaries = UiGtkTestPages();
    res::InstallResources(bundle);
    SetPageHostConfig({{"fnEcho", "fnLoaded"},
                       [this](WebView&, const ExternalCall& call) { calls_.push_back(call); },
                       "Test caption"});
    ASSERT_TRUE(dialog_.Create());
    dialog_.Show(true);
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    SetPageHostConfig({});
    ShutdownUi();
  }

  bool LoadEcho() {
    const int before = dialog_.completed;
    calls_.clear();
    dialog_.view()->Navigate(BuildResUrl(ProgramPath(), "Echo.html"));
    return RunLoopForTest([&] { return dialog_.completed > before && !calls_.empty(); }, kMaxTurns);
  }

  PageDialog dialog_;
  std::vector<ExternalCall> calls_;
};

// In a shown window a loaded page reports its first drawing once, after its
// DocumentComplete; a new document reports its own.
TEST_F(WebViewGtkTest, LoadedPageReportsItsFirstDrawingOnceAfterItIsComplete) {
  ASSERT_TRUE(LoadEcho());
  ASSERT_TRUE(RunLoopForTest([&] { return dialog_.view()->document_painted(); }, kMaxTurns));
  EXPECT_EQ(dialog_.painted_after, (std::vector<int>{1}));
  ASSERT_TRUE(LoadEcho());
  ASSERT_TRUE(RunLoopForTest([&] { return dialog_.view()->document_painted(); }, kMaxTurns));
  EXPECT_EQ(dialog_.painted_after, (std::vector<int>{1, 2}));
}

// A dialog that asks for its page while it opens, as the program's dialogs
// do: the view is sized and shown before its page has loaded.
class OpeningPageDialog : public PageDialog {
 public:
  int draws_before_load = 0;
  int draws = 0;

 protected:
  bool OnInitDialog() override {
    view()->Navigate(BuildResUrl(ProgramPath(), "Echo.html"));
    gtk::CountPageDrawsForTest(*view(), &draws_before_load, &draws);
    return true;
  }
};

// Drawn without compositing (as here), a view with nothing rendered yet
// blocks the program in its draw until the web process renders, which it
// often cannot while the page loads: openings stalled for half a second.
// The page of an opening window reaches WebKit's drawing only once it has
// been rendered, and then it is drawn.
TEST_F(WebViewGtkTest, APageOpenedWithItsWindowIsDrawnOnlyOnceItHasLoaded) {
  OpeningPageDialog opening;
  ASSERT_TRUE(opening.Create());
  opening.Show(true);
  ASSERT_TRUE(RunLoopForTest([&] { return opening.view()->document_painted(); }, kMaxTurns));
  ASSERT_TRUE(RunLoopForTest([&] { return opening.draws > 0; }, kMaxTurns));
  EXPECT_EQ(opening.draws_before_load, 0);
  opening.DestroyWindow();
}

TEST_F(WebViewGtkTest, PageFromResKnowsItsFunctionsAndGetsArgumentsAsValues) {
  ASSERT_TRUE(LoadEcho());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].method, "fnLoaded");
  EXPECT_EQ(calls_[0].args.at(0).text, "echo");
  EXPECT_TRUE(dialog_.view()->HasPageFunction("RLX_fnEcho"));
  EXPECT_FALSE(dialog_.view()->HasPageFunction("alert"));  // only the page's own

  const std::vector<std::string> tricky = {"say \"hi\" and 'bye'", "a < b && c > d", "</script><b>x</b>\\n"};
  ASSERT_TRUE(dialog_.view()->CallPageFunction("RLX_fnEcho", tricky));
  ASSERT_TRUE(dialog_.view()->CallPageFunction("RLX_fnEcho", {"second"}));
  ASSERT_TRUE(RunLoopForTest([&] { return calls_.size() >= 3; }, kMaxTurns));
  ASSERT_EQ(calls_[1].args.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(calls_[1].args[i].is_number);
    EXPECT_EQ(calls_[1].args[i].text, tricky[i]);
  }
  EXPECT_TRUE(calls_[1].args[3].is_number);
  EXPECT_EQ(calls_[1].args[3].number, 3);
  // Calls arrive in order; a missing argument reaches the page as undefined.
  EXPECT_EQ(calls_[2].args[0].text, "second");
  EXPECT_EQ(calls_[2].args[1].text, "");
  EXPECT_EQ(calls_[2].args[3].number, 1);

  // A failing page function is reported once per function and document.
  dialog_.view()->CallPageFunction("RLX_fnThrow", {});
  dialog_.view()->CallPageFunction("RLX_fnThrow", {});
  dialog_.view()->CallPageFunction("RLX_fnEcho", {"after"});
  ASSERT_TRUE(RunLoopForTest([&] { return calls_.size() >= 4; }, kMaxTurns));
  PumpPendingMessages();
  EXPECT_EQ(dialog_.script_errors, (std::vector<std::string>{"RLX_fnThrow"}));
}

// Calls made right after the navigation, long before the web process has
// the page, reach the real page once it has loaded, in call order.
TEST_F(WebViewGtkTest, CallsMadeWhileThePageLoadsReachItInOrder) {
  const int before = dialog_.completed;
  ASSERT_TRUE(dialog_.view()->Navigate(BuildResUrl(ProgramPath(), "Echo.html")));
  ASSERT_TRUE(dialog_.view()->CallPageFunction("RLX_fnEcho", {"first"}));
  ASSERT_TRUE(dialog_.view()->CallPageFunction("RLX_fnMissing", {"dropped"}));
  ASSERT_TRUE(dialog_.view()->CallPageFunction("RLX_fnEcho", {"second", "2"}));
  std::vector<std::string> echoed;
  ASSERT_TRUE(RunLoopForTest(
      [&] {
        echoed.clear();
        for (const ExternalCall& call : calls_) {
          if (call.method == "fnEcho") echoed.push_back(call.args.at(0).text);
        }
        return dialog_.completed > before && echoed.size() >= 2;
      },
      kMaxTurns));
  EXPECT_EQ(echoed, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(dialog_.script_errors.empty());
}
TEST_F(WebViewGtkTest, OnlyResDocumentsReachWindowExternal) {
  // A document of another scheme tries both the object and the raw channel.
  const int before = dialog_.completed;
  dialog_.view()->Navigate(
      "data:text/html,<script>"
      "try { window.external.fnEcho('from data'); } catch (e) {}"
      "try { window.webkit.messageHandlers.rlxExternal.postMessage(['fnEcho', 's', 'raw']); } catch (e) {}"
      "</script>");
  ASSERT_TRUE(RunLoopForTest([&] { return dialog_.completed > before; }, kMaxTurns));
  // The res: page's own call on load comes after anything the data: page
  // sent, since the page's messages arrive in order.
  ASSERT_TRUE(LoadEcho());
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].method, "fnLoaded");
}

TEST_F(WebViewGtkTest, EscF5AndBrowserKeysNeverReachThePage) {
  ASSERT_TRUE(LoadEcho());
  gtk::FocusForTest(*dialog_.view());
  const int loads = dialog_.completed;
  gtk::SendKeyForTest(dialog_, kVkEscape, false);
  gtk::SendKeyForTest(dialog_, kVkF5, false);
  gtk::SendKeyForTest(dialog_, 'P', true);
  // An ordinary key does reach the page, after the filtered ones.
  gtk::SendKeyForTest(dialog_, 'A', false);
  ASSERT_TRUE(RunLoopForTest([&] { return calls_.size() >= 2; }, kMaxTurns));
  // A round trip through the page proves that no reload started meanwhile.
  dialog_.view()->CallPageFunction("RLX_fnEcho", {"still here"});
  ASSERT_TRUE(RunLoopForTest([&] { return calls_.size() >= 3; }, kMaxTurns));
  EXPECT_EQ(calls_[1].args[0].text, "key");
  EXPECT_EQ(calls_[1].args[1].text, "a");
  EXPECT_EQ(calls_.back().args[0].text, "still here");
  EXPECT_EQ(calls_.size(), 3u);
  EXPECT_EQ(dialog_.completed, loads);
  // Esc, kept from the page, cancels the dialog as in a classic one.
  EXPECT_EQ(dialog_.cancels, 1);
  EXPECT_TRUE(dialog_.exists());
}

TEST_F(WebViewGtkTest, APageLoadsNothingFromOutsideTheProgramsResources) {
  ASSERT_TRUE(LoadEcho());
  dialog_.view()->CallPageFunction("RLX_fnProbe", {});
  std::set<std::string> refused;
  ASSERT_TRUE(RunLoopForTest(
      [&] {
        for (const ExternalCall& call : calls_) {
          if (call.method == "fnEcho" && call.args[0].text == "refused") refused.insert(call.args[1].text);
        }
        return refused.size() >= 3;
      },
      kMaxTurns));
  EXPECT_EQ(refused, (std::set<std::string>{"connect-src", "img-src", "script-src-elem"}));
  EXPECT_FALSE(gtk::AcceptsDropsForTest(*dialog_.view()));
}

TEST_F(WebViewGtkTest, APageCallOpensNoLinkInTheDesktopBrowser) {
  std::vector<std::string> opened;
  gtk::SetOutsideUrlOpenerForTest([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  ASSERT_TRUE(LoadEcho());
  // A page call counts as a user gesture inside the page; its click opens nothing.
  dialog_.view()->CallPageFunction("RLX_fnClickLink", {});
  dialog_.view()->CallPageFunction("RLX_fnEcho", {"calls done"});
  ASSERT_TRUE(RunLoopForTest([&] { return calls_.size() >= 2; }, kMaxTurns));
  EXPECT_TRUE(opened.empty());
  gtk::SetOutsideUrlOpenerForTest({});
}

// A link to a web site with no browser to open it: the user is told, in a
// box naming the address; with a browser nothing is shown.
TEST_F(WebViewGtkTest, ALinkNoBrowserCanOpenSaysSo) {
  ASSERT_TRUE(LoadEcho());
  struct Case {
    bool started;
    bool told;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    std::vector<std::string> opened;
    gtk::SetOutsideUrlOpenerForTest([&](const std::string& url) {
      opened.push_back(url);
      return c.started;
    });
    std::string told;
    const guint answer = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
          if (!gtk::MessageBoxShownForTest()) return G_SOURCE_CONTINUE;
          *static_cast<std::string*>(data) = gtk::MessageBoxTextForTest();
          gtk::AnswerMessageBoxForTest(kIdOk);
          return G_SOURCE_REMOVE;
        },
        &told);
    gtk::OpenOutsideUrlForTest(*dialog_.view(), "https://www.example.org/support/");
    if (told.empty()) g_source_remove(answer);
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.org/support/"});
    EXPECT_EQ(!told.empty(), c.told) << told;
    if (c.told) {
      EXPECT_NE(told.find("No web browser could be started"), std::string::npos) << told;
      EXPECT_NE(told.find("https://www.example.org/support/"), std::string::npos) << told;
    }
  }
  gtk::SetOutsideUrlOpenerForTest({});
}

TEST_F(WebViewGtkTest, AnotherProgramsResourcesAreRefusedWithoutAnErrorPage) {
  ASSERT_TRUE(LoadEcho());
  const int loads = dialog_.completed;
  gtk::RunPageScriptForTest(*dialog_.view(), "location.href = 'res://%2Fbin%2Fls/Echo.html'");
  dialog_.view()->CallPageFunction("RLX_fnEcho", {"same page"});
  ASSERT_TRUE(RunLoopForTest([&] { return calls_.size() >= 2; }, kMaxTurns));
  PumpPendingMessages();
  EXPECT_EQ(dialog_.completed, loads);
  EXPECT_EQ(dialog_.view()->url(), BuildResUrl(ProgramPath(), "Echo.html"));
}

// A program page that cannot be loaded is reported on stderr; the owner
// still hears that the (error) document is complete, so it is never left
// waiting.
TEST_F(WebViewGtkTest, AProgramPageThatFailsToLoadIsReported) {
  testing::internal::CaptureStderr();
  dialog_.view()->Navigate(BuildResUrl(ProgramPath(), "Missing.html"));
  const bool completed = RunLoopForTest([&] { return dialog_.completed > 0; }, kMaxTurns);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(completed);
  EXPECT_NE(log.find("Missing.html failed to load"), std::string::npos) << log;
}

TEST_F(WebViewGtkTest, AnOversizedExternalCallIsDropped) {
  ASSERT_TRUE(LoadEcho());
  gtk::RunPageScriptForTest(*dialog_.view(),
                            "window.external.fnEcho('x'.repeat(1024 * 1024));"
                            "window.external.fnEcho('small');");
  ASSERT_TRUE(RunLoopForTest([&] { return calls_.size() >= 2; }, kMaxTurns));
  PumpPendingMessages();
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].args[0].text, "small");
}

TEST_F(WebViewGtkTest, ViewsShareOneWebProcessAndWriteNoWebsiteData) {
  ASSERT_TRUE(LoadEcho());
  PageDialog second;
  ASSERT_TRUE(second.Create());
  second.view()->Navigate(BuildResUrl(ProgramPath(), "Echo.html"));
  ASSERT_TRUE(RunLoopForTest([&] { return second.completed > 0; }, kMaxTurns));
  gtk::RunPageScriptForTest(*second.view(), "localStorage.setItem('k', 'v'); window.external.fnEcho('stored')");
  ASSERT_TRUE(RunLoopForTest([&] { return calls_.size() >= 3; }, kMaxTurns));
  EXPECT_EQ(rlx_test::OwnWebProcesses().size(), 1u);
  // Nothing of WebKit appears in the test program's own home folders.
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TestHome(), error)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("webkit"), std::string::npos) << entry.path();
  }
  second.DestroyWindow();
}

// The web process that all views share dies (killed, as for want of
// memory): every view loads its page anew in a new process, its owner hears
// DocumentComplete and the first drawing again, and page calls reach the
// new document.
TEST_F(WebViewGtkTest, EveryPageLoadsAgainWhenTheWebProcessEnds) {
  ASSERT_TRUE(LoadEcho());
  PageDialog second;
  ASSERT_TRUE(second.Create());
  second.Show(true);
  second.view()->Navigate(BuildResUrl(ProgramPath(), "Echo.html"));
  ASSERT_TRUE(RunLoopForTest(
      [&] { return dialog_.view()->document_painted() && second.view()->document_painted(); }, kMaxTurns));
  const std::set<std::uint32_t> old_processes = rlx_test::OwnWebProcesses();
  calls_.clear();
  ASSERT_GT(rlx_test::KillOwnWebProcesses(), 0);
  ASSERT_TRUE(RunLoopForTest(
      [&] {
        return dialog_.completed == 2 && second.completed == 2 && dialog_.view()->document_painted() &&
               second.view()->document_painted();
      },
      kMaxTurns))
      << "completed " << dialog_.completed << " and " << second.completed;
  EXPECT_EQ(dialog_.painted_after, (std::vector<int>{1, 2}));
  EXPECT_EQ(second.painted_after, (std::vector<int>{1, 2}));
  const std::set<std::uint32_t> new_processes = rlx_test::OwnWebProcesses();
  EXPECT_EQ(new_processes.size(), 1u);
  for (std::uint32_t pid : new_processes) EXPECT_EQ(old_processes.count(pid), 0u);
  // Both new documents ran their scripts and take page calls again.
  ASSERT_TRUE(dialog_.view()->CallPageFunction("RLX_fnEcho", {"first again"}));
  ASSERT_TRUE(second.view()->CallPageFunction("RLX_fnEcho", {"second again"}));
  std::multiset<std::string> texts;
  ASSERT_TRUE(RunLoopForTest(
      [&] {
        texts.clear();
        for (const ExternalCall& call : calls_) texts.insert(call.method + ":" + call.args.at(0).text);
        return texts.count("fnEcho:first again") == 1 && texts.count("fnEcho:second again") == 1;
      },
      kMaxTurns));
  EXPECT_EQ(texts.count("fnLoaded:echo"), 2u);
  EXPECT_TRUE(dialog_.script_errors.empty());
  second.DestroyWindow();
}

// A view made larger while its web process cannot answer (stopped here, as
// a busy one is late) has no rendering yet for its new part. That part shows
// the page's background, not black: a wizard's next page flashed black when
// it appeared at its size.
TEST_F(WebViewGtkTest, APartNotYetRenderedShowsThePageBackgroundNotBlack) {
  const Rect large = dialog_.view()->rect();
  const Rect small{large.left, large.top, large.left + large.width() / 2, large.top + large.height() / 2};
  dialog_.view()->Move(small);
  ASSERT_TRUE(LoadEcho());
  ASSERT_TRUE(RunLoopForTest([&] { return dialog_.view()->document_painted(); }, kMaxTurns));
  const std::set<std::uint32_t> pids = rlx_test::OwnWebProcesses();
  ASSERT_FALSE(pids.empty());
  for (std::uint32_t pid : pids) kill(static_cast<pid_t>(pid), SIGSTOP);
  dialog_.view()->Move(large);
  // The part the view gained, where the page has not been rendered: black
  // points and white points in it, once it has been drawn.
  int black = 0;
  int white = 0;
  const auto count = [&](const gtk::Snapshot& shot) {
    black = white = 0;
    for (int y = large.top; y < large.bottom; y += 2) {
      for (int x = large.left; x < large.right; x += 2) {
        if (x < small.right && y < small.bottom) continue;
        black += shot.At(x, y) == 0x000000 ? 1 : 0;
        white += shot.At(x, y) == 0xFFFFFF ? 1 : 0;
      }
    }
    return white > 0;
  };
  RunLoopForTest(
      [&] {
        gtk::PaintForTest(dialog_);
        return count(gtk::SnapshotForTest(dialog_));
      },
      200);
  gtk::SnapshotForTest(dialog_, rlx_test::ShotPath("web_view_unrendered.png"));
  for (std::uint32_t pid : pids) kill(static_cast<pid_t>(pid), SIGCONT);
  EXPECT_EQ(black, 0);
  EXPECT_GT(white, 0);
}

// A web process that keeps ending is not restarted for ever: a view loads
// its page again at most three times within a minute, then stays as it is;
// a minute later a new end is answered again.
TEST_F(WebViewGtkTest, AWebProcessThatKeepsEndingIsRestartedAtMostThreeTimesAMinute) {
  FakeClock clock;
  ScopedClock scoped(clock);
  ASSERT_TRUE(LoadEcho());
  WebView& view = *dialog_.view();
  for (int end = 1; end <= 4; ++end) {
    SCOPED_TRACE(testing::Message() << "end " << end);
    ASSERT_GT(rlx_test::KillOwnWebProcesses(), 0);
    ASSERT_TRUE(RunLoopForTest([&] { return gtk::WebProcessEndsForTest(view) == end; }, kMaxTurns));
    if (end <= 3) {
      ASSERT_TRUE(RunLoopForTest([&] { return dialog_.completed == end + 1; }, kMaxTurns));
    } else {
      // Not loaded again: no new process started for it, nothing completed.
      PumpPendingMessages();
      EXPECT_TRUE(rlx_test::OwnWebProcesses().empty());
      EXPECT_EQ(dialog_.completed, 4);
    }
  }
  clock.Advance(60 * 1000);
  ASSERT_TRUE(LoadEcho());
  ASSERT_EQ(dialog_.completed, 5);
  ASSERT_GT(rlx_test::KillOwnWebProcesses(), 0);
  ASSERT_TRUE(RunLoopForTest([&] { return dialog_.completed == 6; }, kMaxTurns));
}

// A program that starts the web process ahead of its first page gets it
// at once, without any view, and its views then load their pages in it:
// no second process starts for them. (Its own test program: a view of the
// fixture would have started the process already.)
TEST(WebProcessStartTest, TheProcessStartedAheadServesTheFirstPage) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  res::ResourceBundle bundle;
  bundle.binaries = UiGtkTestPages();
  res::InstallResources(bundle);
  const std::set<std::uint32_t> before = rlx_test::OwnWebProcesses();
  StartWebProcess();
  std::set<std::uint32_t> started;
  ASSERT_TRUE(RunLoopForTest(
      [&] {
        started = rlx_test::OwnWebProcesses();
        for (std::uint32_t pid : before) started.erase(pid);
        return !started.empty();
      },
      kMaxTurns))
      << "no web process started before any page";
  StartWebProcess();  // the process runs: nothing more starts

  PageDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.Show(true);
  dialog.view()->Navigate(BuildResUrl(ProgramPath(), "Echo.html"));
  ASSERT_TRUE(RunLoopForTest([&] { return dialog.view()->document_painted(); }, kMaxTurns));
  EXPECT_EQ(dialog.completed, 1);
  std::set<std::uint32_t> now = rlx_test::OwnWebProcesses();
  for (std::uint32_t pid : before) now.erase(pid);
  EXPECT_EQ(now, started);

  // After the process has ended, the page loaded anew and a view opened
  // later still share one process.
  ASSERT_GT(rlx_test::KillOwnWebProcesses(), 0);
  ASSERT_TRUE(RunLoopForTest([&] { return dialog.completed == 2 && dialog.view()->document_painted(); }, kMaxTurns));
  PageDialog later;
  ASSERT_TRUE(later.Create());
  later.Show(true);
  later.view()->Navigate(BuildResUrl(ProgramPath(), "Echo.html"));
  ASSERT_TRUE(RunLoopForTest([&] { return later.view()->document_painted(); }, kMaxTurns));
  EXPECT_EQ(rlx_test::OwnWebProcesses().size(), 1u);
  later.DestroyWindow();
  dialog.DestroyWindow();
  ShutdownUi();
}

}  // namespace
}  // namespace platform::ui
