// The Settings sheet on the headless toolkit over a large configuration:
// 2,000 application rules, 500 addresses, 100 zones and 200 port ranges.
//  - Open: from DoModal to the first page (Applications) shown with every
//    rule listed (target: under 500 ms);
//  - OK: every page shown and modified, then OK applies all four (target:
//    under 300 ms).
// The prefix is a fresh folder under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/support/bench_prefix.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/port_list.h"
#include "core/config/zones.h"
#include "editors/settings/settings_sheet.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"

namespace {

namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

// Writes each store in one call with a second argument of 0. The zones vector is built first
// because the address and rule loops pass it to SetZone by name.
void FillStores() {
  std::vector<CZone> zones(100);
  for (std::uint32_t i = 0; i < zones.size(); ++i)
    zones[i] = {"zone" + std::to_string(i), 0x0A000000u + (i << 8), 0x0A0000FFu + (i << 8)};
  WriteZones(zones, 0);
  std::vector<CAddrSpec> addresses(500);
  for (std::uint32_t i = 0; i < addresses.size(); ++i) {
    // Every tenth address refers to a zone, so i = 490 uses zone49; the others are single
    // addresses counting up from 192.168.0.0.
    if (i % 10 == 0) {
      addresses[i].SetZone("zone" + std::to_string(i / 10), zones);
    } else {
      addresses[i].SetSingle(0xC0A80000u + i);
    }
  }
  SaveAddrList(addresses, 0);
  std::vector<CAppRule> rules(2000);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    rules[i].filename = "C:\\Program Files\\App" + std::to_string(i) + "\\app.exe";
    rules[i].ports = {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i)};
    // Every twentieth rule gets a zone address. The last is i = 1980, which needs zone99, so fewer
    // than 100 zones would leave names without a match.
    if (i % 20 == 0) rules[i].address.SetZone("zone" + std::to_string(i / 20), zones);
  }
  WriteAppRules(rules, 0);
  std::vector<CPortPair> ports(200);
  // Ranges start 10 apart and end 5 above their start (1000-1005, 1010-1015), so they stay
  // disjoint and fit 16 bits.
  for (std::size_t i = 0; i < ports.size(); ++i)
    ports[i] = {static_cast<std::uint16_t>(1000 + i * 10), static_cast<std::uint16_t>(1005 + i * 10)};
  WritePortList(1, ports, 0);
}

ui::DialogTemplate OwnerTemplate() {
  ui::DialogTemplate t;
  t.cx = 10;
  t.cy = 10;
  return t;
}

struct Rig {
  explicit Rig(benchmark::State& state) {
    rlx_bench::UseBenchPrefix();
    if (!ui::InitUi()) {
      state.SkipWithError("toolkit did not start");
      return;
    }
    platform::res::InstallResources(ConsoleResourceBundle());
    external.Install();
    owner.Create(nullptr);
    FillStores();
  }
  ~Rig() {
    // Members are destroyed only after this body, so the owner's window is closed explicitly while
    // the toolkit is still up.
    owner.DestroyWindow();
    ui::ShutdownUi();
  }
  CExternalDispatch external;
  ui::Dialog owner{OwnerTemplate()};
};

void BM_OpenSheet(benchmark::State& state) {
  Rig rig(state);
  for (auto _ : state) {
    CSettingsSheet sheet(rig.external, {}, {});
    Clock::time_point shown;
    // Posted before DoModal blocks, so the sheet's modal loop runs it; the captured locals outlive
    // that call.
    ui::PostTask(rig.owner.hwnd(), [&] {
      // Taken before EndDialog, so closing the sheet stays out of the figure.
      shown = Clock::now();
      sheet.sheet().EndDialog(ui::kIdCancel);
    });
    const Clock::time_point start = Clock::now();
    sheet.DoModal(&rig.owner);
    if (sheet.apps().rules().size() != 2000) state.SkipWithError("rules missing");
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
}
BENCHMARK(BM_OpenSheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OkAppliesAllPages(benchmark::State& state) {
  Rig rig(state);
  for (auto _ : state) {
    CSettingsSheet sheet(rig.external, {}, {});
    double seconds = 0;
    ui::PostTask(rig.owner.hwnd(), [&] {
      // Counts down from 3 so that every page is activated and page 0 is the one left showing.
      for (int page = 3; page >= 0; --page) sheet.sheet().SetActivePage(page);
      sheet.apps().MarkModified();
      sheet.prompts().MarkModified();
      const Clock::time_point start = Clock::now();
      // SendMessage returns only once the command is handled, so the clock covers the work of OK;
      // a posted message would time just the queueing.
      ui::SendMessage(sheet.sheet().hwnd(), ui::kWmCommand, ui::MakeWParam(ui::kIdOk, 0));
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    });
    sheet.DoModal(&rig.owner);
    state.SetIterationTime(seconds);
  }
}
// Only the time set by hand counts, and the fixed count stops the library from adding iterations,
// each with its untimed sheet setup.
BENCHMARK(BM_OkAppliesAllPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
