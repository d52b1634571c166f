// The daily work of rlxnews: store the news for the console's main page and
// offer a newer version.
#pragma once

#include <string>

#include "platform/sync/named_mutex.h"

// Reads the news file `file_name` (Windows or host path) and, when its
// first line is the header, writes the text after it (line feeds removed)
// as the Status value `News`. False when the file cannot be read, is
// longer than a download may be, or its header is wrong; `News` then
// keeps its text.
bool StoreNewsText(const std::string& file_name);

// What one CheckNewsAndUpdate did.
struct NewsCheckResult {
  int downloads = 0;      // files that came down whole (the news, the update notice: 0 to 2)
  bool compared = false;  // the notice's version was compared with the program's own
};

// Downloads the news into <Logs folder>News.txt and stores it, then
// downloads the update notice into a private temporary file (always
// deleted) and compares its version with the program's own ProductVersion.
// When the notice's version is higher, asks the user (a Yes/No question
// box without owner) and on Yes opens the notice's https: download address
// in the desktop browser. Runs on the UI thread or on a worker while the
// toolkit runs; when the toolkit does not run yet, it is started on the
// calling thread for the question, which makes that thread the UI thread.
NewsCheckResult CheckNewsAndUpdate();

// Takes rlxnews's single-instance mutex, per user as the console's. False
// when another rlxnews of this user holds it, or it cannot be made: the
// program then ends at once.
bool TakeNewsInstance(platform::NamedMutex* instance);

// How one run of the daily check ended.
enum class NewsRunOutcome {
  kNotDue,     // checked earlier today: nothing was fetched
  kChecked,    // at least one file came down; the check is stamped
  kNoServer,   // no news server is set: nothing was fetched
  kAllFailed,  // every download failed (each said why on stderr)
};

// One run of the program while it holds the mutex: when the daily check is
// due and a server is set, the news and the update notice are fetched;
// the check is stamped only when a download succeeded, so a day whose
// downloads all failed is tried again at the next start.
NewsRunOutcome RunDailyNewsCheck();

// The name of rlxnews's single-instance mutex.
inline constexpr char kNewsMutexName[] = "8DC9F586-EFF6-4b57-B08D-B9BAE4172684";
