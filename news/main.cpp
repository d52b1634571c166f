// rlxnews: started by the console after its main page has loaded and then
// every hour. At most once a day it stores the product's news for the
// console and offers a newer version; it has no window but that question.
// It takes no argument; --help prints its usage and exit statuses.
#include <cstdio>
#include <string>
#include <string_view>

#include "news/news_check.h"
#include "news/news_resources.h"
#include "platform/fs/prefix.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/sync/named_mutex.h"
#include "platform/sync/stop_signals.h"
#include "platform/ui/message_queue.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: rlxnews\n"
    "\n"
    "Fetches the product's news and update notice from the server that the\n"
    "prefix setting news_server names, at most once a day; the console starts\n"
    "it. A second rlxnews started while one runs ends at once.\n"
    "\n"
    "Exit status:\n"
    "  0  the news was fetched, or it was fetched earlier today, or another\n"
    "     rlxnews is running\n"
    "  1  nothing was fetched (no server is set, every download failed, or the\n"
    "     registry failed); the reason is on standard error\n"
    "  2  the command line is wrong (rlxnews takes no argument but --help)\n";

int Failed(std::string_view why) {
  std::fprintf(stderr, "rlxnews: %.*s\n", static_cast<int>(why.size()), why.data());
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // SIGTERM, SIGINT and SIGHUP end the run between its steps: the question
  // closes unanswered and nothing further is fetched or stored.
  platform::StopSignals& stop = platform::ProcessStopSignals();
  stop.CallOnStop([] { platform::ui::PostQuitMessage(0); });
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (argc > 1) {
    std::fprintf(stderr, "rlxnews: unknown argument \"%s\"\n%s", argv[1], kUsage);
    return kExitUsage;
  }
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) return Failed(error);
  platform::res::InstallResources(NewsResourceBundle());
  platform::NamedMutex instance;
  if (!TakeNewsInstance(&instance)) return kExitOk;
  // The toolkit starts only for the question of a newer version
  // (CheckNewsAndUpdate); most runs end before it.
  const NewsRunOutcome outcome = RunDailyNewsCheck();
  if (platform::ui::IsUiStarted()) platform::ui::ShutdownUi();
  if (const platform::Status status = platform::FirstRegistryStoreFailure(); status != platform::kSuccess)
    return Failed("the registry failed: " + platform::StatusText(status));
  switch (outcome) {
    case NewsRunOutcome::kNotDue:
    case NewsRunOutcome::kChecked:
      return kExitOk;
    case NewsRunOutcome::kNoServer:
      return Failed("no news server is set (the prefix setting news_server); nothing was fetched");
    case NewsRunOutcome::kAllFailed:
      return Failed("every download failed; the check is tried again at the next start");
  }
  return kExitFailed;
}
