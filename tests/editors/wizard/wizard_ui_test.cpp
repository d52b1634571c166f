// The learning wizard with its real pages in WebKitGTK under Xvfb: a
// category wizard's run page over the frame with its button bar, then the
// review page of three programs with the list and the name and path over
// the page; the frame's Cancel ends it. Shots go to the test's temporary
// folder (wizard_run_page.png, wizard_review.png), or to RLX_SHOTS_DIR; and
// the preset wizard's search and program pages (wizard_search.png,
// wizard_programs.png); the review page loaded anew after its web process
// was killed (wizard_review_reloaded.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "console/app/firewall_app.h"
#include "console/main/learn_host.h"
#include "core/config/app_rule.h"
#include "core/config/known_apps.h"
#include "core/engine/engine_queues.h"
#include "editors/wizard/learn_flows.h"
#include "editors/wizard/wiz_application.h"
#include "editors/wizard/wiz_pages.h"
#include "editors/wizard/wiz_search_pages.h"
#include "platform/fs/folder_walk.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/web_processes.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"

namespace {

namespace ui = platform::ui;

constexpr int kMaxTurns = 20000;
constexpr std::uint32_t kFrameBorder = 0x335C88;

void NoDigests(const std::string&, const std::string&, Sha1Digest* program, Sha1Digest* parent) {
  *program = {};
  *parent = {};
}

class Host : public CLearnHost {
 public:
  Host(CExternalDispatch& external, ui::Window& owner) : external_(external), owner_(owner) {}
  CFirewallApp& LearnApp() override { return app_; }
  CExternalDispatch& LearnExternal() override { return external_; }
  ui::Window* LearnOwner() override { return &owner_; }
  void RefreshStatus() override {}
  void SetLearningPortRange(std::uint16_t, std::uint16_t) override {}
  std::uint16_t LearningFirstPort() const override { return 0; }
  std::uint16_t LearningLastPort() const override { return 0; }

 private:
  CFirewallApp app_;
  CExternalDispatch& external_;
  ui::Window& owner_;
};

ui::DialogTemplate OwnerTemplate() {
  ui::DialogTemplate t;
  t.title = "owner";
  t.cx = t.cy = 10;
  return t;
}

// The learning flows over an owner window in a temporary prefix, with the
// console's pages and no file digests.
struct WizardOnScreen {
  WizardOnScreen() {
    platform::res::InstallResources(ConsoleResourceBundle());
    SetFileDigestProvider(&NoDigests);
    external.Install();
    created = owner.Create(nullptr);
    external.SetMainDialog(&owner);
  }
  ~WizardOnScreen() {
    owner.DestroyWindow();
    SetFileDigestProvider(nullptr);
  }
  CDlgWizard& wizard() { return flows.wizard(); }

  rlx_test::ScopedTempPrefix prefix;
  CExternalDispatch external;
  ui::Dialog owner{OwnerTemplate()};
  bool created = false;
  Host host{external, owner};
  CLearnFlows flows{external, [](const std::string&) { return std::string(); }, [] { return false; }};
};

void Queue(const std::string& folder, const std::string& file, std::uint16_t port, std::uint32_t remote) {
  auto request = std::make_unique<CAppRequest>(EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut,
                                                                    port, 400, 7, remote, 1, 2, kRequestAddressGiven));
  request->program_path = folder + file;
  request->program_folder = folder;
  request->program_file_name = file;
  PendingRequests.Push(std::move(request));
}

// Text in the band of rows y0..y1 between x0 and x1: pixels whose red is
// low (the pages' black and blue texts; their backgrounds are light).
bool HasText(const ui::gtk::Snapshot& shot, int x0, int x1, int y0, int y1) {
  for (int y = y0; y <= y1 && y < shot.height; ++y) {
    for (int x = x0; x <= x1 && x < shot.width; ++x) {
      if ((shot.At(x, y) >> 16) < 0x90) return true;
    }
  }
  return false;
}

// The frame drawn (its border at the bottom left) and the step's page
// (`drawn`), then a shot.
ui::gtk::Snapshot Shot(ui::Dialog& dialog, const std::function<bool(const ui::gtk::Snapshot&)>& drawn,
                       const std::string& name) {
  ui::RunLoopForTest(
      [&] {
        const auto shot = ui::gtk::SnapshotForTest(dialog);
        return shot.height > 0 && shot.At(1, shot.height - 2) == kFrameBorder && drawn(shot);
      },
      kMaxTurns);
  ui::gtk::PaintForTest(dialog);
  return ui::gtk::SnapshotForTest(dialog, rlx_test::ShotPath(name));
}

// Runs `steps` on the owner's loop once the flow's modal run has begun. A
// step that fails ends the wizard (after `unblock`), so a failure ends the
// test instead of leaving the modal run waiting for a button nobody presses.
void DriveWizard(ui::Dialog& owner, CDlgWizard& wizard, std::function<void()> steps,
                 std::function<void()> unblock = {}) {
  ui::PostTask(owner.hwnd(), [&wizard, steps = std::move(steps), unblock = std::move(unblock)] {
    steps();
    if (!::testing::Test::HasFatalFailure()) return;
    if (unblock) unblock();
    if (wizard.exists()) wizard.EndDialog(ui::kIdCancel);
  });
}

// Every column of a wizard page's list shows its whole title, and the
// columns end inside the list.
void ExpectColumnsShowTheirTitles(ui::ListView& list, const char* page) {
  int right = 0;
  for (int column = 0; column < list.column_count(); ++column) {
    EXPECT_GE(list.GetColumnWidth(column), list.TitleWidth(column)) << page << ": " << list.column(column).title;
    right += list.GetColumnWidth(column);
  }
  EXPECT_GT(list.column_count(), 0) << page;
  EXPECT_LE(right, list.rect().width()) << page;
}

TEST(WizardUiTest, RunPageAndReviewPageOfThreePrograms) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    WizardOnScreen screen;
    ASSERT_TRUE(screen.created);
    ui::Dialog& owner = screen.owner;
    CDlgWizard& wizard = screen.wizard();

    Queue("C:\\Program Files\\Fernleaf\\", "fernleaf.exe", 443, 0x5DB8D822);
    Queue("C:\\Program Files\\Fernleaf\\", "fernleaf.exe", 80, 0x5DB8D822);
    Queue("C:\\Program Files\\Quillmail\\", "quillmail.exe", 993, 0x4A7D8A6C);
    Queue("C:\\Program Files\\Driftwave\\", "driftwave.exe", 8080, 0x0A000005);

    bool run_shot = false, review_shot = false;
    std::string counter;
    int rows = 0;
    DriveWizard(owner, wizard, [&] {
      ASSERT_TRUE(ui::RunLoopForTest([&] { return wizard.frame_bound() && wizard.ActiveEntry() != nullptr; },
                                     kMaxTurns));
      auto* run = dynamic_cast<CWizHtmlPage*>(wizard.ActiveEntry()->page.get());
      ASSERT_TRUE(ui::RunLoopForTest([&] { return run->page_bound(); }, kMaxTurns));
      // The page's first line of text.
      const auto page_text = [](const ui::gtk::Snapshot& shot) { return HasText(shot, 20, 300, 52, 68); };
      const auto first = Shot(wizard, page_text, "wizard_run_page.png");
      run_shot = page_text(first) && wizard.text() == "Run Browser";

      ui::gtk::RunPageScriptForTest(*wizard.browser().view(), "document.getElementById('WizNext').click()");
      ASSERT_TRUE(ui::RunLoopForTest([&] { return wizard.current_step() == 1; }, kMaxTurns));
      auto* review = dynamic_cast<CWizApplication*>(wizard.ActiveEntry()->page.get());
      ASSERT_NE(review, nullptr);
      ASSERT_TRUE(ui::RunLoopForTest([&] { return review->page_bound(); }, kMaxTurns));
      counter = review->counter_text();
      // The counter "Application 1 of 3", longer than the page's default.
      const auto counter_drawn = [](const ui::gtk::Snapshot& shot) { return HasText(shot, 135, 200, 304, 320); };
      const auto second = Shot(wizard, counter_drawn, "wizard_review.png");
      review_shot = counter_drawn(second);
      counter = review->counter_text();
      rows = review->Item<ui::ListView>(CWizApplication::IDC_LIST)->item_count();
      ExpectColumnsShowTheirTitles(*review->Item<ui::ListView>(CWizApplication::IDC_LIST), "review");
      ui::gtk::RunPageScriptForTest(*wizard.browser().view(), "document.getElementById('WizCancel').click()");
    });
    screen.flows.RunCategoryWizard(screen.host, "3");
    EXPECT_TRUE(run_shot);
    EXPECT_TRUE(review_shot);
    EXPECT_EQ(counter, "Application 1 of 3");
    EXPECT_EQ(rows, 1);  // the first program by the queue's order
  }
  ui::ShutdownUi();
}

// The web process ends (killed, as for want of memory) while the review
// page shows the second of three programs: the page loaded anew shows that
// program's counter again, not the empty page's "no application".
TEST(WizardUiTest, AReviewPageLoadedAnewAfterItsWebProcessEndedShowsItsProgram) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    WizardOnScreen screen;
    ASSERT_TRUE(screen.created);
    CDlgWizard& wizard = screen.wizard();
    Queue("C:\\Program Files\\Fernleaf\\", "fernleaf.exe", 443, 0x5DB8D822);
    Queue("C:\\Program Files\\Quillmail\\", "quillmail.exe", 993, 0x4A7D8A6C);
    Queue("C:\\Program Files\\Driftwave\\", "driftwave.exe", 8080, 0x0A000005);

    bool reloaded = false, counter_shown = false;
    std::string counter;
    DriveWizard(screen.owner, wizard, [&] {
      ASSERT_TRUE(ui::RunLoopForTest([&] { return wizard.frame_bound() && wizard.ActiveEntry() != nullptr; },
                                     kMaxTurns));
      ui::gtk::RunPageScriptForTest(*wizard.browser().view(), "document.getElementById('WizNext').click()");
      ASSERT_TRUE(ui::RunLoopForTest([&] { return wizard.current_step() == 1; }, kMaxTurns));
      auto* review = dynamic_cast<CWizApplication*>(wizard.ActiveEntry()->page.get());
      ASSERT_NE(review, nullptr);
      ui::WebView* view = review->browser().view();
      ASSERT_TRUE(ui::RunLoopForTest([&] { return review->page_bound() && view->document_painted(); }, kMaxTurns));
      ui::gtk::RunPageScriptForTest(*view, "document.getElementById('WizNavBtnR_id').click()");
      ASSERT_TRUE(ui::RunLoopForTest([&] { return review->current_index() == 1; }, kMaxTurns));
      reloaded = rlx_test::KillOwnWebProcesses() > 0 && ui::RunLoopForTest(
                                   [&] {
                                     return ui::gtk::WebProcessEndsForTest(*view) > 0 && view->document_painted() &&
                                            wizard.browser().view()->document_painted();
                                   },
                                   kMaxTurns);
      counter = review->counter_text();
      // "Application 2 of 3" reaches further right than "no application".
      // Both pages have painted: the shot waits for the frame only, so a
      // page without its counter fails at once.
      const auto counter_drawn = [](const ui::gtk::Snapshot& shot) { return HasText(shot, 135, 200, 304, 320); };
      const auto frame_only = [](const ui::gtk::Snapshot&) { return true; };
      counter_shown = reloaded && counter_drawn(Shot(wizard, frame_only, "wizard_review_reloaded.png"));
      ui::gtk::RunPageScriptForTest(*wizard.browser().view(), "document.getElementById('WizCancel').click()");
    });
    screen.flows.RunCategoryWizard(screen.host, "3");
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(counter, "Application 2 of 3");
    EXPECT_TRUE(counter_shown);
  }
  ui::ShutdownUi();
}

// The share of the page area (above the button bar) that is pure black:
// what the window shows where a page's view drew nothing at all.
double BlackShare(const ui::gtk::Snapshot& shot, int bottom) {
  int black = 0;
  int all = 0;
  for (int y = 0; y < std::min(bottom, shot.height); y += 3) {
    for (int x = 0; x < shot.width; x += 3) {
      ++all;
      black += shot.At(x, y) == 0 ? 1 : 0;
    }
  }
  return all > 0 ? static_cast<double>(black) / all : 0;
}

// Next from the run page to the review page: every state of the window on
// the screen while the pages change shows a page drawn, never an undrawn
// black area (the next page appeared black before its rendering at its
// size had arrived) nor a page drawn blank (the page left went blank while
// the next one was laid out).
TEST(WizardUiTest, AChangeOfPageShowsNoBlackFrameNorABlankPage) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    WizardOnScreen screen;
    ASSERT_TRUE(screen.created);
    ui::Dialog& owner = screen.owner;
    CDlgWizard& wizard = screen.wizard();
    Queue("C:\\Program Files\\Quillmail\\", "quillmail.exe", 993, 0x4A7D8A6C);

    double worst_black = 1;
    int shots = 0;
    bool review_shown = false;
    // The sizes the page left is given while the next one is laid out.
    std::vector<ui::Size> run_sizes;
    ui::Size page_size;
    DriveWizard(owner, wizard, [&] {
      ASSERT_TRUE(ui::RunLoopForTest([&] { return wizard.frame_bound() && wizard.ActiveEntry() != nullptr; },
                                     kMaxTurns));
      auto* run = dynamic_cast<CWizHtmlPage*>(wizard.ActiveEntry()->page.get());
      ASSERT_TRUE(ui::RunLoopForTest([&] { return run->page_bound(); }, kMaxTurns));
      const auto page_text = [](const ui::gtk::Snapshot& shot) { return HasText(shot, 20, 300, 52, 68); };
      const auto first = Shot(wizard, page_text, "wizard_before_change.png");
      const int bottom = first.height - 60;
      worst_black = BlackShare(first, bottom);
      ui::gtk::RecordViewAllocationsForTest(*run->browser().view(), &run_sizes);
      page_size = ui::Size{run->browser().view()->rect().width(), run->browser().view()->rect().height()};
      ui::gtk::RunPageScriptForTest(*wizard.browser().view(), "document.getElementById('WizNext').click()");
      ASSERT_TRUE(ui::RunLoopForTest([&] { return wizard.current_step() == 1; }, kMaxTurns));
      auto* review = dynamic_cast<CWizHtmlPage*>(wizard.ActiveEntry()->page.get());
      ASSERT_NE(review, nullptr);
      // A shot at every turn of the loop until the review page is painted
      // and the page left is gone, and some turns after.
      int after = 0;
      // Shots in a row that showed no page. Without a compositor the X
      // server clears an area it exposes before the program draws it again,
      // and a busy machine can take a shot in between; a page left blank
      // while the next is laid out stays blank for many turns, so a blank
      // counts when the shot after it is blank too.
      int blank_shots = 0;
      ui::RunLoopForTest(
          [&] {
            const auto shot = ui::gtk::SnapshotForTest(wizard);
            // The page left (its blue title band) or the review page (its
            // counter), never a page drawn blank.
            const bool blank = !HasText(shot, 20, 120, 12, 26) && !HasText(shot, 135, 200, 304, 320);
            blank_shots = blank ? blank_shots + 1 : 0;
            if (blank_shots == 2) {
              ADD_FAILURE() << "no page drawn at shots " << shots - 1 << " and " << shots;
              ui::gtk::SnapshotForTest(wizard, rlx_test::ShotPath("wizard_change_blank.png"));
            }
            const double black = BlackShare(shot, bottom);
            if (black > worst_black) {
              worst_black = black;
              ui::gtk::SnapshotForTest(wizard, rlx_test::ShotPath("wizard_change_black.png"));
            }
            ++shots;
            if (review->face_painted() && wizard.leaving_page() == nullptr) ++after;
            return after >= 10;
          },
          kMaxTurns);
      // The counter of the review page is on the screen at the end.
      review_shown = HasText(ui::gtk::SnapshotForTest(wizard), 135, 200, 304, 320);
      ui::gtk::RunPageScriptForTest(*wizard.browser().view(), "document.getElementById('WizCancel').click()");
    });
    screen.flows.RunCategoryWizard(screen.host, "3");
    EXPECT_GE(shots, 10);
    EXPECT_TRUE(review_shown);
    EXPECT_LT(worst_black, 0.05) << "of " << shots << " shots";
    // Never another size than its own: a view whose size changes drops its
    // rendering and is drawn blank until the page is rendered again.
    for (const ui::Size& size : run_sizes) {
      EXPECT_EQ(size.width, page_size.width);
      EXPECT_EQ(size.height, page_size.height);
    }
  }
  ui::ShutdownUi();
}

// The preset wizard's search page while the walk waits in a folder listing
// (the progress shows the folder), then the program page of what it found.
TEST(WizardUiTest, SearchPageWithProgressAndProgramPage) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    WizardOnScreen screen;
    ASSERT_TRUE(screen.created);
    ui::Dialog& owner = screen.owner;
    CDlgWizard& wizard = screen.wizard();

    // C:\ holds Internet Explorer's program; its listing waits for the shot.
    std::mutex mutex;
    std::condition_variable changed;
    bool listing = false, released = false;
    platform::FolderSource source;
    source.device = [](std::string_view, std::uint64_t* device) {
      *device = 1;
      return platform::kSuccess;
    };
    source.list = [&](std::string_view, std::vector<platform::DirEntry>* entries) {
      std::unique_lock lock(mutex);
      listing = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      *entries = {{"iexplore.exe", platform::EntryKind::kFile, 1, 0, 1}};
      return platform::kSuccess;
    };
    platform::ScopedFolderSource scoped(source);
    auto release = [&] {
      std::lock_guard lock(mutex);
      released = true;
      changed.notify_all();
    };

    bool search_shot = false, program_shot = false;
    std::string path, search_path;
    int rows = 0;
    DriveWizard(owner, wizard, [&] {
      ASSERT_TRUE(ui::RunLoopForTest([&] { return wizard.frame_bound() && wizard.ActiveEntry() != nullptr; },
                                     kMaxTurns));
      ui::gtk::RunPageScriptForTest(*wizard.browser().view(), "document.getElementById('WizNext').click()");
      ASSERT_TRUE(ui::RunLoopForTest([&] { return wizard.current_step() == 1; }, kMaxTurns));
      auto* search = dynamic_cast<CWizFindApps*>(wizard.ActiveEntry()->page.get());
      ASSERT_NE(search, nullptr);
      ASSERT_TRUE(ui::RunLoopForTest(
          [&] {
            std::lock_guard lock(mutex);
            return search->page_bound() && listing && !search->path_text().empty();
          },
          kMaxTurns));
      search_path = search->path_text();
      const auto text = [](const ui::gtk::Snapshot& shot) { return HasText(shot, 20, 400, 52, 200); };
      search_shot = text(Shot(wizard, text, "wizard_search.png"));
      release();
      ASSERT_TRUE(ui::RunLoopForTest([&] { return wizard.button_enabled(CDlgWizard::kNext); }, kMaxTurns));
      ui::gtk::RunPageScriptForTest(*wizard.browser().view(), "document.getElementById('WizNext').click()");
      ASSERT_TRUE(ui::RunLoopForTest([&] { return wizard.current_step() == 2; }, kMaxTurns));
      auto* programs = dynamic_cast<CWizPrograms*>(wizard.ActiveEntry()->page.get());
      ASSERT_NE(programs, nullptr);
      ASSERT_TRUE(ui::RunLoopForTest([&] { return programs->page_bound(); }, kMaxTurns));
      program_shot = text(Shot(wizard, text, "wizard_programs.png"));
      path = programs->path_text();
      rows = programs->Item<ui::ListView>(CWizPrograms::IDC_LIST)->item_count();
      ExpectColumnsShowTheirTitles(*programs->Item<ui::ListView>(CWizPrograms::IDC_LIST), "programs");
      ui::gtk::RunPageScriptForTest(*wizard.browser().view(), "document.getElementById('WizCancel').click()");
    }, release);
    screen.flows.RunPresetWizard(screen.host);
    release();
    EXPECT_TRUE(search_shot);
    EXPECT_TRUE(program_shot);
    EXPECT_EQ(search_path, "C:\\");
    EXPECT_EQ(path, "C:\\iexplore.exe");
    EXPECT_EQ(rows, 3);
    ClearKnownAppsFound();
  }
  ui::ShutdownUi();
}

}  // namespace
