// The network-rule list on the headless toolkit with 1,000 stored rules:
//  - Reload: the store read and every row rebuilt (target: under 50 ms);
//  - Move Up of the last rule: the swap stored in one commit, the rows
//    updated and the network engine told (a stand-in engine in this
//    process reads the rules on each reload) (target: under 20 ms).
// The prefix is a fresh folder under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/bench_prefix.h"
#include "console/controls/net_rule_list.h"
#include "console/framework/dialog.h"
#include "core/config/net_rules_store.h"
#include "core/wire/network_engine_device.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "sim/engines.h"

namespace {

namespace ui = platform::ui;

class ListHost : public CDialog {
 public:
  explicit ListHost(std::function<void()> reload)
      : CDialog(Template()), list([](CNetRule&, bool, ui::Window*) { return false; }, std::move(reload)) {}
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.cx = 400;
    t.cy = 200;
    t.controls = {{ui::ControlKind::kListView, 1264, "", 0, 0, 400, 200, 0}};
    return t;
  }
  CNetRuleList list;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    list.SubclassDlgItem(1264, this);
    return TRUE;
  }
};

// 1,000 rules of every protocol, with ranges, sets and names.
void StoreThousandRules() {
  std::vector<CNetRule> old;
  ReadNetRules(&old);
  std::vector<CNetRule> rules(1000);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    CNetRule& rule = rules[i];
    const std::int32_t protocols[] = {kNetProtoTcp, kNetProtoUdp, kNetProtoTcpUdp, kNetProtoIp, kNetProtoIcmp};
    rule.protocol = protocols[i % 5];
    rule.addresses.source = {kNetAddrRange, 0, 0x0A000000u + static_cast<std::uint32_t>(i), 0x0A0000FF, "", ""};
    rule.addresses.destination.host_name = i % 7 == 0 ? "host" + std::to_string(i) + ".example" : "";
    rule.ports.destination = {{}, 0, 0, 0, kNetPortSet, "21,80,443,"};
    rule.ip_proto = 47;
  }
  RewriteNetRules(rules, static_cast<int>(old.size()));
}

struct Rig {
  explicit Rig(benchmark::State& state) {
    rlx_bench::UseBenchPrefix();
    if (!ui::InitUi()) {
      state.SkipWithError("toolkit did not start");
      return;
    }
    std::string error;
    if (engines.Start({}, &error) != platform::kSuccess) {
      state.SkipWithError(error.c_str());
      return;
    }
    device = std::make_unique<CInspectDevice>(kInspectDeviceName);
    host = std::make_unique<ListHost>([this] { device->ReloadConfig(); });
    host->Create(nullptr);
    StoreThousandRules();
    host->list.Init();
  }
  ~Rig() {
    if (host) host->DestroyWindow();
    host.reset();
    device.reset();
    engines.Stop();
    ui::ShutdownUi();
  }
  sim::Engines engines;
  std::unique_ptr<CInspectDevice> device;
  std::unique_ptr<ListHost> host;
};

void BM_ReloadThousandRules(benchmark::State& state) {
  Rig rig(state);
  for (auto _ : state) rig.host->list.Reload();
  state.counters["rows"] = rig.host->list.list()->item_count();
}
BENCHMARK(BM_ReloadThousandRules)->Unit(benchmark::kMillisecond);

void BM_MoveUpInThousandRules(benchmark::State& state) {
  Rig rig(state);
  ui::ListView& view = *rig.host->list.list();
  view.SetItemState(999, ui::kStateSelected, ui::kStateSelected);
  bool up = true;
  for (auto _ : state) {
    // Up and down in turns, so the rule stays near the end.
    if (up) rig.host->list.MoveUp();
    else rig.host->list.MoveDown();
    up = !up;
  }
}
BENCHMARK(BM_MoveUpInThousandRules)->Unit(benchmark::kMillisecond);

}  // namespace
