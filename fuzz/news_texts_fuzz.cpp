// The two texts rlxnews downloads from the product's server: the news and
// the update notice, read as the program reads them, with the version
// comparison and the check of the download address. Besides the
// sanitizers' findings, each reader's promises are checked.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "news/news_texts.h"
#include "platform/http/https_download.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (const auto news = NewsTextOf(bytes)) {
    // The stored text has no line feed and no zero byte (the value's own
    // terminating zero is the only one), and comes from after the header.
    Check(news->find('\n') == std::string::npos);
    Check(news->find('\0') == std::string::npos);
    Check(news->size() + kNewsHeader.size() + 1 <= size);
    Check(bytes.substr(0, kNewsHeader.size() + 1) == std::string(kNewsHeader) + "\n");
  }

  if (const auto notice = UpdateNoticeOf(bytes)) {
    Check(notice->version.find('\n') == std::string::npos);
    Check(notice->download_url.find('\n') == std::string::npos);
    // The comparison is a strict order on what it can read.
    for (const char* own : {"1.1.0.2", "0.0.0.0", "65535.65535.65535.65535"}) {
      Check(!(CompareVersions(own, notice->version) && CompareVersions(notice->version, own)));
    }
    Check(!CompareVersions(notice->version, notice->version));
    if (IsOpenableDownloadUrl(notice->download_url)) {
      Check(platform::http::IsHttpsUrl(notice->download_url));
      for (unsigned char c : notice->download_url) Check(c > 0x20 && c != 0x7F);
    }
  }
  return 0;
}
