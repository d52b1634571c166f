// rlxnews: started by the console after its main page has loaded and then
// every hour. At most once a day it stores the product's news for the
// console and offers a newer version; it has no window but that question.
#include <cstdio>
#include <string>

#include "news/news_check.h"
#include "news/news_resources.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "platform/sync/named_mutex.h"
#include "platform/sync/stop_signals.h"
#include "platform/ui/message_queue.h"

int main() {
  // SIGTERM, SIGINT and SIGHUP end the run between its steps: the question
  // closes unanswered and nothing further is fetched or stored.
  platform::StopSignals& stop = platform::ProcessStopSignals();
  stop.CallOnStop([] { platform::ui::PostQuitMessage(0); });
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "rlxnews: %s\n", error.c_str());
    return 0;
  }
  platform::res::InstallResources(NewsResourceBundle());
  platform::NamedMutex instance;
  if (!TakeNewsInstance(&instance)) return 0;
  // Without a display the question cannot be asked: the check still runs,
  // and a newer version is only named on standard error.
  const bool ui = platform::ui::InitUi();
  RunDailyNewsCheck();
  if (ui) platform::ui::ShutdownUi();
  return 0;
}
