// What web views cost: the proportional set size (PSS) of the program and
// its WebKit child processes with one and with four views showing a page,
// and the time to open a second view and load its page. Run by hand under a
// display (e.g. xvfb-run); prints one line per figure.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/support/bench_display.h"
#include "bench/support/bounded_loop.h"
#include "platform/process/process_table.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/web_view.h"

std::span<const platform::res::BinaryResource> WebViewsCostPages();

namespace {

using platform::ui::ControlKind;
using platform::ui::Dialog;
using platform::ui::DialogTemplate;
using platform::ui::WebView;

constexpr int kBrowser = 1294;

DialogTemplate PageTemplate() {
  DialogTemplate t;
  t.title = "page";
  t.cx = 200;
  t.cy = 120;
  t.controls = {{ControlKind::kWebView, kBrowser, "", 0, 0, 200, 120, 0}};
  return t;
}

// Kilobytes of "Pss:" in /proc/<pid>/smaps_rollup; 0 when it cannot be read.
long PssKb(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "Pss:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

// PSS of this process and every process below it.
long TreePssKb() {
  const auto processes = platform::HostProcesses().Snapshot();
  std::set<std::uint32_t> tree = {static_cast<std::uint32_t>(getpid())};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& p : processes) {
      if (tree.count(p.parent_pid) != 0 && tree.insert(p.pid).second) grew = true;
    }
  }
  long total = 0;
  for (std::uint32_t pid : tree) total += PssKb(pid);
  return total;
}

int ChildCount() {
  int count = 0;
  for (const auto& p : platform::HostProcesses().Snapshot()) {
    if (p.parent_pid == static_cast<std::uint32_t>(getpid())) ++count;
  }
  return count;
}

// Opens a dialog with a view and loads the page; false when it never loads.
bool OpenView(std::vector<std::unique_ptr<Dialog>>& dialogs) {
  auto dialog = std::make_unique<Dialog>(PageTemplate());
  if (!dialog->Create()) return false;
  dialog->Show(true);
  auto* view = dialog->Item<WebView>(kBrowser);
  view->Navigate(platform::ui::BuildResUrl(platform::ui::ProgramPath(), "Blank.html"));
  const bool loaded = rlx_bench::RunLoopWithin([&] { return view->document_ready(); });
  dialogs.push_back(std::move(dialog));
  if (!loaded) std::fprintf(stderr, "web_views_cost: a page never loaded\n");
  return loaded;
}

// Lets the web processes settle so their memory is counted once touched.
void Settle() {
  platform::ui::RunLoopForTest([] { return false; }, 50);
}

}  // namespace

int main() {
  if (!rlx_bench::StartBenchDisplay()) {
    std::fprintf(stderr, "web_views_cost: cannot open a display\n");
    return 1;
  }
  platform::res::ResourceBundle bundle;
  bundle.binaries = WebViewsCostPages();
  platform::res::InstallResources(bundle);

  std::vector<std::unique_ptr<Dialog>> dialogs;
  const long before_kb = TreePssKb();
  if (!OpenView(dialogs)) return 1;
  Settle();
  const long one_kb = TreePssKb();
  const auto start = std::chrono::steady_clock::now();
  if (!OpenView(dialogs)) return 1;
  const auto second_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (int i = 0; i < 2; ++i) {
    if (!OpenView(dialogs)) return 1;
  }
  Settle();
  const long four_kb = TreePssKb();
  std::printf("PSS without views:      %7.1f MB\n", before_kb / 1024.0);
  std::printf("PSS with 1 view:        %7.1f MB\n", one_kb / 1024.0);
  std::printf("PSS with 4 views:       %7.1f MB\n", four_kb / 1024.0);
  std::printf("child processes:        %7d\n", ChildCount());
  std::printf("open a second view:     %7.1f ms\n", second_ms);
  dialogs.clear();
  platform::ui::ShutdownUi();
  return 0;
}
