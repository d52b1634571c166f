// Opening each of the console's dialogs on GTK, one benchmark per dialog:
// from the request to open (the opener's call, as a click makes it) until
// the dialog is on the screen with its pages drawn: every page it shows has
// sent its painted notice (kWvnDocumentPainted) and the window has drawn
// its first frame. An owner's page keeps the shared web process alive, as
// the main window's does. Each repetition times one opening; the real time
// of a repetition is that opening. Run under a display (xvfb-run), e.g.
//   bench/interleave.py 5 . build-old/.../dialog_open_bench build/.../dialog_open_bench
// to compare two builds under the same load.
// Pages are drawn without accelerated compositing, as the ui tests draw
// them; WEBKIT_DISABLE_COMPOSITING_MODE=0 in the environment leaves the
// choice to WebKit. The figures differ: with compositing each new view's
// first frame costs more. Without it a view draws nothing until its page
// has rendered (the GTK web view's OnDraw): before, its first draw waited
// up to half a second for the web process in some openings, which the
// maximum of bench/interleave.py shows.
// The prefix is a fresh folder under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "bench/support/bench_display.h"
#include "bench/support/bench_prefix.h"
#include "bench/support/bounded_loop.h"
#include "console/appinfo/dlg_app_info.h"
#include "console/controls/connection_monitoring.h"
#include "console/controls/view_services.h"
#include "console/dialogs/dlg_about.h"
#include "console/dialogs/dlg_bandwidth.h"
#include "console/dialogs/dlg_connections.h"
#include "console/dialogs/dlg_error_report.h"
#include "console/dialogs/dlg_reports.h"
#include "console/dialogs/dlg_sys_info.h"
#include "console/main/help_window.h"
#include "console/pagehost/external_dispatch.h"
#include "core/monitor/connection_table.h"
#include "core/stats/stat_report.h"
#include "editors/additions/dlg_app_name.h"
#include "editors/additions/dlg_zone.h"
#include "editors/netrules/dlg_nw_ip.h"
#include "editors/netrules/dlg_nw_port.h"
#include "editors/netrules/dlg_nw_rule.h"
#include "editors/rules/dlg_app_rule.h"
#include "editors/rules/dlg_app_rule_ip.h"
#include "editors/rules/dlg_app_settings.h"
#include "editors/rules/dlg_build_port.h"
#include "editors/settings/dlg_port_range.h"
#include "editors/settings/settings_sheet.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window_registry.h"
#include "resources/console_resources.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace ui = platform::ui;


void NoDigests(const std::string&, const std::string&, Sha1Digest* program, Sha1Digest* parent) {
  *program = {};
  *parent = {};
}

// What every benchmark shares, made once per process: the display, the
// resources, the page calls' dispatcher and an owner whose page stays
// loaded.
struct Stage {
  CExternalDispatch external;
  std::unique_ptr<ui::Dialog> owner;
  bool ready = false;

  Stage() {
    rlx_bench::UseBenchPrefix();
    if (!rlx_bench::StartBenchDisplay()) return;
    platform::res::InstallResources(ConsoleResourceBundle());
    SetFileDigestProvider(&NoDigests);
    external.Install();
    ui::DialogTemplate owner_template;
    owner_template.title = "owner";
    owner_template.cx = owner_template.cy = 100;
    owner_template.controls = {{ui::ControlKind::kWebView, 1, "", 0, 0, 100, 100, 0}};
    owner = std::make_unique<ui::Dialog>(owner_template);
    owner->Create(nullptr);
    external.SetMainDialog(owner.get());
    ui::WebView* view = owner->Item<ui::WebView>(1);
    view->Navigate(ui::BuildResUrl(ui::ProgramPath(), "AppRule.html"));
    ready = rlx_bench::RunLoopWithin([&] { return view->document_ready(); });
  }
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

// True when every page that `window` shows (its shown web views, also
// those of shown embedded pages) has been painted.
bool PagesPainted(ui::Window& window) {
  for (ui::Window* child : window.children()) {
    if (!child->visible()) continue;
    if (auto* view = dynamic_cast<ui::WebView*>(child)) {
      if (!view->url().empty() && !view->document_painted()) return false;
    } else if (!PagesPainted(*child)) {
      return false;
    }
  }
  return true;
}

// The windows on the screen of their own: the top-level ones and the
// dialogs they own (not the pages embedded in a dialog).
void CollectOwnWindows(ui::Window& window, std::set<ui::Window*>* out) {
  out->insert(&window);
  for (ui::Window* child : window.children()) {
    auto* dialog = dynamic_cast<ui::Dialog*>(child);
    if (dialog != nullptr && !dialog->embedded()) CollectOwnWindows(*dialog, out);
  }
}

std::set<ui::Window*> OwnWindows() {
  std::set<ui::Window*> windows;
  for (ui::Hwnd handle : ui::internal::TopLevelWindows()) {
    if (ui::Window* window = ui::internal::LookupWindow(handle)) CollectOwnWindows(*window, &windows);
  }
  return windows;
}

// The shown window of its own that was not there before (`before`).
ui::Window* NewShownWindow(const std::set<ui::Window*>& before) {
  for (ui::Window* window : OwnWindows()) {
    if (before.count(window) == 0 && window->visible()) return window;
  }
  return nullptr;
}

// Times one opening: `open` makes the request (a modal run returns when
// the dialog closes; a modeless window's opener returns at once). The
// dialog is closed with WM_CLOSE once it is painted; `close` then ends
// what WM_CLOSE leaves (a modeless window). Milliseconds, or -1 when the
// dialog was never painted.
double TimeOpening(const std::function<void()>& open, const std::function<void()>& close = {}) {
  Stage& stage = TheStage();
  const std::set<ui::Window*> before = OwnWindows();
  double ms = -1;
  bool done = false;
  const Clock::time_point start = Clock::now();
  ui::PostTask(stage.owner->hwnd(), [&] {
    ui::Window* shown = nullptr;
    const bool painted = rlx_bench::RunLoopWithin([&] {
      shown = NewShownWindow(before);
      return shown != nullptr && PagesPainted(*shown) && ui::gtk::WindowDrawnForTest(*shown);
    });
    if (painted) ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (shown != nullptr) ui::PostMessage(shown->hwnd(), ui::kWmClose);
    done = true;
  });
  open();
  rlx_bench::RunLoopWithin([&] { return done; });
  if (close) close();
  return ms;
}

// One benchmark: `time_one` opens the dialog once and returns its time.
void RunOpening(benchmark::State& state, const std::function<double()>& time_one) {
  if (!TheStage().ready) {
    state.SkipWithError("no display or the owner's page never loaded");
    return;
  }
  for (auto _ : state) {
    const double ms = time_one();
    if (ms < 0) {
      state.SkipWithError("the dialog was never painted");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
  }
}

ui::Window* Owner() { return TheStage().owner.get(); }

// ---- the console's dialogs

void BM_About(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgAbout dialog;
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_MoreInformation(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgAppInfo dialog;
    dialog.SetCallType("2");
    dialog.m_strProgramPath = "C:\\Program Files\\Mail Client\\Bin\\mailclient.exe";
    dialog.m_strParentText = "C:\\Windows\\explorer.exe";
    dialog.SetInfoLookup([](const std::string&) { return std::string("Mail Client|1.0|Mail Maker"); });
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

StatReportTables SomeTables() {
  StatReportTables tables;
  for (StatReportTables::Table* table : {&tables.today, &tables.week, &tables.month}) {
    for (int i = 0; i < 20; ++i) {
      CStatRecord record("C:\\Program Files\\App " + std::to_string(i) + "\\app.exe");
      record.bytes = 100000 - i * 1000;
      record.count = 20 - i;
      table->records.push_back(record);
    }
    table->shown = 20;
  }
  return tables;
}

void BM_Reports(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgReports dialog(kStatModeAppBytes, SomeTables(), [](const std::string&) { return std::string(); });
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_SystemInformation(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgSysInfo dialog;
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_ErrorReport(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgErrorReport dialog;
    dialog.m_report = "Exception: access violation\r\nModule: RLX.exe\r\n";
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_Connections(benchmark::State& state) {
  RunOpening(state, [] {
    CConnectionTable table;
    ConsoleViewServices services;
    services.connections = &table;
    CConnectionMonitoring monitoring;
    CDlgConnections dialog(services, &monitoring);
    return TimeOpening([&] { dialog.Open(); }, [&] { dialog.DestroyWindow(); });
  });
}

void BM_Bandwidth(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgBandwidth dialog;
    return TimeOpening([&] { dialog.Open(); }, [&] { dialog.DestroyWindow(); });
  });
}

void BM_Help(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgHelp help;
    return TimeOpening([&] { help.ShowTopic(kDefaultHelpTopic); }, [&] { help.DestroyWindow(); });
  });
}

// ---- the rule editors and their builders

void BM_AppRuleEditor(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgAppRule dialog(TheStage().external);
    dialog.Reset();
    dialog.m_rule.filename = "C:\\Program Files\\Mail Client\\Bin\\mailclient.exe";
    dialog.m_rule.ports = {25, 25};
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_AppRuleAddressBuilder(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgAppRuleIP dialog(TheStage().external);
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_AppRulePortBuilder(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgBuildPort dialog(TheStage().external);
    dialog.first_port = 25;
    dialog.last_port = 25;
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_AppSettings(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgAppSettings dialog;
    dialog.m_rule.filename = "C:\\Program Files\\Mail Client\\Bin\\mailclient.exe";
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_NetRuleEditor(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgNwRule dialog;
    dialog.SetNewRule(1);
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_NetRuleAddressBuilder(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgNwIP dialog;
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_NetRulePortBuilder(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgNWPort dialog;
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_AllowedProgram(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgAppName dialog;
    dialog.mode = CDlgAppName::kAllowed;
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_Zone(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgZone dialog;
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_PortRange(benchmark::State& state) {
  RunOpening(state, [] {
    CDlgPortRange dialog;
    dialog.m_nStart = 1024;
    dialog.m_nEnd = 2048;
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

void BM_SettingsSheet(benchmark::State& state) {
  RunOpening(state, [] {
    CSettingsSheet sheet(TheStage().external, {}, {});
    return TimeOpening([&] { sheet.DoModal(Owner()); });
  });
}

// The floor: a bare dialog with one small page.
void BM_BareDialogWithSmallPage(benchmark::State& state) {
  RunOpening(state, [] {
    ui::DialogTemplate bare;
    bare.title = "bare";
    bare.cx = 200;
    bare.cy = 80;
    bare.controls = {{ui::ControlKind::kWebView, 1, "", 0, 0, 200, 80, 0}};
    class Bare : public ui::Dialog {
     public:
      using ui::Dialog::Dialog;
      bool OnInitDialog() override {
        Item<ui::WebView>(1)->Navigate(ui::BuildResUrl(ui::ProgramPath(), "help/About.html"));
        return true;
      }
    } dialog(bare);
    return TimeOpening([&] { dialog.DoModal(Owner()); });
  });
}

#define RLX_DIALOG_BENCHMARK(name) \
  BENCHMARK(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)

RLX_DIALOG_BENCHMARK(BM_BareDialogWithSmallPage);
RLX_DIALOG_BENCHMARK(BM_About);
RLX_DIALOG_BENCHMARK(BM_MoreInformation);
RLX_DIALOG_BENCHMARK(BM_Reports);
RLX_DIALOG_BENCHMARK(BM_SystemInformation);
RLX_DIALOG_BENCHMARK(BM_ErrorReport);
RLX_DIALOG_BENCHMARK(BM_Connections);
RLX_DIALOG_BENCHMARK(BM_Bandwidth);
RLX_DIALOG_BENCHMARK(BM_Help);
RLX_DIALOG_BENCHMARK(BM_AppRuleEditor);
RLX_DIALOG_BENCHMARK(BM_AppRuleAddressBuilder);
RLX_DIALOG_BENCHMARK(BM_AppRulePortBuilder);
RLX_DIALOG_BENCHMARK(BM_AppSettings);
RLX_DIALOG_BENCHMARK(BM_NetRuleEditor);
RLX_DIALOG_BENCHMARK(BM_NetRuleAddressBuilder);
RLX_DIALOG_BENCHMARK(BM_NetRulePortBuilder);
RLX_DIALOG_BENCHMARK(BM_AllowedProgram);
RLX_DIALOG_BENCHMARK(BM_Zone);
RLX_DIALOG_BENCHMARK(BM_PortRange);
RLX_DIALOG_BENCHMARK(BM_SettingsSheet);

}  // namespace
