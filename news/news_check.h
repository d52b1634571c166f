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

// Downloads the news into <Logs folder>News.txt and stores it, then
// downloads the update notice into a private temporary file (always
// deleted) and compares its version with the program's own ProductVersion.
// When the notice's version is higher, asks the user (a Yes/No question
// box without owner) and on Yes opens the notice's https: download address
// in the desktop browser. True when the version comparison ran. Runs on the
// UI thread or on a worker while the toolkit runs.
bool CheckNewsAndUpdate();

// Takes rlxnews's single-instance mutex, per user as the console's. False
// when another rlxnews of this user holds it, or it cannot be made: the
// program then ends at once.
bool TakeNewsInstance(platform::NamedMutex* instance);

// One run of the program while it holds the mutex: when the daily check is
// due and the version comparison ran, the check is stamped.
void RunDailyNewsCheck();

// The name of rlxnews's single-instance mutex.
inline constexpr char kNewsMutexName[] = "8DC9F586-EFF6-4b57-B08D-B9BAE4172684";
