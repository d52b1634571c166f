/*
 * Builds the two download addresses from the configured server and brings one file at a time from
 * there to disk. The setting is read anew for each address, and an empty address carries "no
 * server" through to DownloadUrlToFile, which then fetches nothing. The answer is held in memory,
 * bounded by kMaxNewsFileBytes, before the target file is opened.
 */
#include "news/news_download.h"

#include <cstdio>

#include "platform/fs/file.h"
#include "platform/fs/prefix.h"
#include "platform/http/https_download.h"
#include "platform/res/resource_bundle.h"

namespace {

std::string ServerBase() {
  // Trailing slashes are cut because the paths bring their own; a setting of slashes alone becomes
  // empty and so counts as no server.
  std::string server = platform::PrefixSetting("news_server", "");
  while (!server.empty() && server.back() == '/') server.pop_back();
  return server;
}

std::string AddressOf(std::string_view path) {
  const std::string server = ServerBase();
  return server.empty() ? std::string() : server + std::string(path);
}

}  // namespace

std::string NewsAddress() { return AddressOf("//update//news.txt"); }
std::string UpdateAddress() { return AddressOf("//update//update.txt"); }

std::string NewsUserAgent() { return "rlxnews/" + platform::res::ProgramVersion().product_version_text; }

void LogNewsLine(std::string_view text) {
  std::fprintf(stderr, "rlxnews: %.*s\n", static_cast<int>(text.size()), text.data());
}

bool DownloadUrlToFile(std::string_view url, const std::string& file_name) {
  // No server is set: this refusal alone writes no log line.
  if (url.empty()) return false;
  if (!platform::http::IsHttpsUrl(url)) {
    LogNewsLine("refused to download " + std::string(url) + ": only https: addresses are fetched");
    return false;
  }
  platform::http::DownloadOptions options;
  options.user_agent = NewsUserAgent();
  options.max_bytes = kMaxNewsFileBytes;
  options.ca_file = platform::PrefixSetting("news_test_ca_file", "");
  const platform::http::DownloadResult result = platform::http::DownloadHttps(url, options);
  if (!result.ok()) {
    LogNewsLine("download of " + std::string(url) + " failed: " + result.detail);
    return false;
  }
  // Opened only after the download succeeded, since kCreateAlways empties a file that exists.
  platform::File file;
  platform::Status status =
      file.Open(file_name, platform::OpenMode::kCreateAlways, platform::File::kExclusive);
  if (status == platform::kSuccess) status = file.Write(result.body);
  if (status == platform::kSuccess) status = file.Close();
  if (status != platform::kSuccess) {
    LogNewsLine("cannot write " + file_name + ": " + platform::StatusText(status));
    return false;
  }
  return true;
}
