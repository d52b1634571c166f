// The application-rule list on the headless toolkit with 2,000 stored
// rules of 300 programs:
//  - Fill(true): the store read, sorted and every row rebuilt with its
//    program's icon (the icon lookups of the first fill are cached, as in
//    the running console) (target: under 100 ms);
//  - Fill(false): sorted and rebuilt without reading the store.
// The prefix is a fresh folder under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/bench_prefix.h"
#include "console/app/app_info.h"
#include "console/controls/app_rule_list.h"
#include "console/framework/dialog.h"
#include "core/config/app_rules_store.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/program_icon.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"

namespace {

namespace ui = platform::ui;

class ListHost : public CDialog {
 public:
  ListHost()
      : CDialog(Template()),
        list(nullptr, nullptr,
             [this](const std::string& path, IconCacheEntry* entry, int* index, std::vector<IconCacheEntry>* cache) {
               // As the console's GetAppIconIndex: each program's icon, as the
               // toolkit finds it, looked up once per fill.
               for (std::size_t i = 0; i < cache->size(); ++i) {
                 if ((*cache)[i].path == path) {
                   *entry = (*cache)[i];
                   *index = static_cast<int>(i);
                   return true;
                 }
               }
               cache->push_back({platform::ui::ProgramIconSource(path), path});
               *entry = cache->back();
               *index = static_cast<int>(cache->size()) - 1;
               return false;
             },
             ConfigNotify{}) {}
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.cx = 400;
    t.cy = 200;
    t.controls = {{ui::ControlKind::kListView, 1242, "", 0, 0, 400, 200, 0}};
    return t;
  }
  CAppRuleList list;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    list.SubclassDlgItem(1242, this);
    return TRUE;
  }
};

// 2,000 rules of 300 programs (host programs and programs of the C:
// drive), each rule of a program with a port of its own.
void StoreRules() {
  std::vector<CAppRule> rules(2000);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    CAppRule& rule = rules[i];
    const std::size_t program = i % 300;
    rule.filename = program % 2 == 0 ? "Z:\\usr\\bin\\tool" + std::to_string(program)
                                     : "C:\\Program Files\\App " + std::to_string(program) + "\\app.exe";
    rule.ports.first = rule.ports.last = static_cast<std::uint16_t>(1000 + i);
    rule.response = static_cast<std::int32_t>(i % 3);
    rule.address.SetRange(0x0A000000u + static_cast<std::uint32_t>(i), 0x0A00FFFF);
    if (i % 5 == 0) {
      rule.limited = 1;
      rule.num_conn = 20;
    }
  }
  std::vector<CAppRule> old;
  int keys = 0;
  ReadAppRules(&old, &keys);
  WriteAppRules(rules, keys);
}

struct Rig {
  explicit Rig(benchmark::State& state) {
    rlx_bench::UseBenchPrefix();
    if (!ui::InitUi()) {
      state.SkipWithError("toolkit did not start");
      return;
    }
    platform::res::InstallResources(ConsoleResourceBundle());
    host = std::make_unique<ListHost>();
    host->Create(nullptr);
    StoreRules();
    host->list.Init();
  }
  ~Rig() {
    if (host) host->DestroyWindow();
    host.reset();
    ui::ShutdownUi();
  }
  std::unique_ptr<ListHost> host;
};

void BM_FillRereadTwoThousandRules(benchmark::State& state) {
  Rig rig(state);
  for (auto _ : state) rig.host->list.Fill(true);
  state.counters["rows"] = rig.host->list.list()->item_count();
  state.counters["images"] = rig.host->list.list()->image_list()->count();
}
BENCHMARK(BM_FillRereadTwoThousandRules)->Unit(benchmark::kMillisecond);

void BM_FillTwoThousandRules(benchmark::State& state) {
  Rig rig(state);
  for (auto _ : state) rig.host->list.Fill(false);
}
BENCHMARK(BM_FillTwoThousandRules)->Unit(benchmark::kMillisecond);

}  // namespace
