#include "core/monitor/adapter_watch.h"

#include <memory>
#include <mutex>
#include <string>

#include "core/util/adapter_list.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "platform/net/net_tables.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"

namespace {

struct AdapterWatch {
  platform::Event stop{platform::ResetMode::kManual};
  platform::Thread thread;
};

std::mutex g_lock;
std::unique_ptr<AdapterWatch> g_watch;

// Each post carries its own copy of the text, so a rewrite after the next
// change never meets a handler still reading the previous one.
void PostAdapterText(const CAdapterList& list) {
  std::string text = BuildAdapterText(list);
  if (text.size() > kAdapterTextMax) text.resize(kAdapterTextMax);
  PostToMainDialog(WM_ADAPTERS_CHANGED, 0, 0, std::make_unique<AdapterTextPayload>(std::move(text)));
}

void AdapterWatchThread(platform::Event& stop) {
  if (MainDialogWindow() == platform::ui::kNoWindow) return;
  // Opened before the first read, so a change while the list is read ends
  // the first wait instead of going unseen.
  const std::unique_ptr<platform::AddressChangeWatch> watch =
      platform::CurrentNetTables().WatchAddressChanges();
  CAdapterList list;
  for (;;) {
    list.Refresh();
    PostAdapterText(list);
    for (;;) {
      const platform::Status waited = watch->Wait(stop);
      if (waited == platform::kSuccess) break;
      if (waited == platform::kErrorOperationAborted) return;
      if (stop.Wait(kAdapterWaitRetryMs) == platform::kSuccess) return;
    }
  }
}

}  // namespace

bool StartAdapterWatch() {
  std::lock_guard guard(g_lock);
  if (g_watch) return false;
  auto watch = std::make_unique<AdapterWatch>();
  if (!watch->stop.is_open()) return false;
  platform::Event* stop = &watch->stop;
  if (!watch->thread.Start("rlx-adapters", [stop](std::stop_token) { AdapterWatchThread(*stop); }))
    return false;
  g_watch = std::move(watch);
  return true;
}

void StopAdapterWatch() {
  std::unique_ptr<AdapterWatch> watch;
  {
    std::lock_guard guard(g_lock);
    watch = std::move(g_watch);
  }
  if (!watch) return;
  watch->stop.Set();
  watch->thread.Join();
}
