#include "news/news_check.h"

#include <optional>

#include "core/util/browser.h"
#include "news/logs_folder.h"
#include "news/news_download.h"
#include "news/news_status.h"
#include "news/news_texts.h"
#include "platform/fs/file.h"
#include "platform/fs/temp_file.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"

namespace {

constexpr char kUpdateCaption[] = "Norvane Vudizevi Zadozazo Update";
constexpr char kUpdateQuestion[] =
    "A newer version of Norvane Vudizevi Zadozazo is available. In order to install that first you will "
    "have to un-install the existing one and then will have to install this downloaded setup. Do you want "
    "to download it now?";

// The language whose version texts the program reads: US English, the
// language of every version table the system carries.
constexpr std::uint16_t kUserLanguage = 0x0409;

// The whole file, or nothing when it cannot be read or is longer than a
// download may be.
std::optional<std::string> ReadSmallFile(const std::string& file_name) {
  platform::File file;
  if (file.Open(file_name, platform::OpenMode::kReadWrite, platform::File::kExclusive) != platform::kSuccess)
    return std::nullopt;
  std::string bytes(kMaxNewsFileBytes + 1, '\0');
  std::size_t read = 0;
  if (file.Read(bytes.data(), bytes.size(), &read) != platform::kSuccess || read > kMaxNewsFileBytes)
    return std::nullopt;
  bytes.resize(read);
  return bytes;
}

// The ProductVersion text of the program's version table in the chosen
// translation; nothing when the program has no version texts.
std::optional<std::string> OwnProductVersion() {
  const platform::res::VersionTable version = platform::res::ProgramVersion();
  platform::res::Translation chosen;
  if (!FindTranslation(version.translations, kUserLanguage, &chosen, true)) return std::nullopt;
  // The table holds one set of texts, the one every translation names.
  if (version.product_version_text.empty()) return std::nullopt;
  return version.product_version_text;
}

void OfferUpdate(const UpdateNotice& notice) {
  // The toolkit starts here, for the one box the program shows: a run that
  // asks nothing (not due, no server, nothing newer, the console's start
  // every hour) never opens the display, which costs more than the run
  // itself. Where it runs already, this changes nothing. Without a display
  // the box is not shown and counts as No.
  platform::ui::InitUi();
  const int answer = platform::ui::MessageBox(platform::ui::kNoWindow, kUpdateQuestion, kUpdateCaption,
                                              platform::ui::kMbYesNo | platform::ui::kMbIconQuestion);
  if (answer != platform::ui::kIdYes) return;
  if (!IsOpenableDownloadUrl(notice.download_url)) {
    LogNewsLine("the download address is not an https: address and is not opened");
    return;
  }
  LaunchBrowser(notice.download_url);
}

}  // namespace

bool StoreNewsText(const std::string& file_name) {
  const std::optional<std::string> bytes = ReadSmallFile(file_name);
  if (!bytes) return false;
  const std::optional<std::string> text = NewsTextOf(*bytes);
  if (!text) {
    LogNewsLine("the news has no valid header and is not stored");
    return false;
  }
  WriteStatusValue("News", *text, kStatusKeyPath);
  return true;
}

NewsCheckResult CheckNewsAndUpdate() {
  NewsCheckResult result;
  // A program asked to end (a stop signal) takes no further step.
  if (platform::ui::QuitRequested()) return result;
  const std::string news_file = GetLogsFolder() + "News.txt";
  if (DownloadUrlToFile(NewsAddress(), news_file)) {
    ++result.downloads;
    StoreNewsText(news_file);
  }
  if (platform::ui::QuitRequested()) return result;

  platform::TempFile notice_file;
  if (const platform::Status status = notice_file.Create("rlx"); status != platform::kSuccess) {
    LogNewsLine("cannot create a temporary file for the update notice: " + platform::StatusText(status));
    return result;
  }
  if (!DownloadUrlToFile(UpdateAddress(), notice_file.path())) return result;
  ++result.downloads;
  const std::optional<std::string> bytes = ReadSmallFile(notice_file.path());
  notice_file.Remove();
  if (!bytes) return result;
  const std::optional<UpdateNotice> notice = UpdateNoticeOf(*bytes);
  if (!notice) return result;
  const std::optional<std::string> own_version = OwnProductVersion();
  if (!own_version) return result;
  if (CompareVersions(*own_version, notice->version)) OfferUpdate(*notice);
  result.compared = true;
  return result;
}

bool TakeNewsInstance(platform::NamedMutex* instance) {
  return instance->Create(kNewsMutexName) == platform::kSuccess;
}

NewsRunOutcome RunDailyNewsCheck() {
  if (!IsUpdateCheckDue()) return NewsRunOutcome::kNotDue;
  if (NewsAddress().empty()) return NewsRunOutcome::kNoServer;
  if (CheckNewsAndUpdate().downloads == 0) return NewsRunOutcome::kAllFailed;
  StampUpdateCheck();
  return NewsRunOutcome::kChecked;
}
