/*
 * Runs DownloadHttps against a local HTTPS server and checks both the body it returns and the
 * error it reports for each kind of failure. The fixture owns the server, so each test starts with
 * its own files and request log. Options() ties the two together by naming the server's own
 * authority, without which the handshake fails.
 */
#include "platform/http/https_download.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/https_test_server.h"

namespace {

using platform::http::DownloadError;
using platform::http::DownloadHttps;
using platform::http::DownloadOptions;

class HttpsDownloadTest : public ::testing::Test {
 protected:
  // The default cap of 64 bytes is what the size tests are built around: a body of 64 passes and
  // one of 65 is refused.
  DownloadOptions Options(std::size_t max_bytes = 64) const {
    DownloadOptions options;
    options.user_agent = "rlx-test/1.2.3.4";
    options.max_bytes = max_bytes;
    options.ca_file = server_.ca_file().string();
    return options;
  }

  rlx_test::HttpsTestServer server_;
};

TEST_F(HttpsDownloadTest, WholeBodyWithTheCallersUserAgent) {
  const std::string body(64, 'x');  // exactly the cap
  server_.SetFile("update/news.txt", body);
  // The doubled slashes in the URL still lead to the file set as "update/news.txt".
  const auto result = DownloadHttps(server_.base_url() + "//update//news.txt", Options(64));
  ASSERT_TRUE(result.ok()) << result.detail;
  EXPECT_EQ(result.body, body);
  EXPECT_EQ(result.http_status, 200);
  ASSERT_EQ(server_.UserAgents().size(), 1u);
  EXPECT_EQ(server_.UserAgents()[0], "rlx-test/1.2.3.4");
}

TEST_F(HttpsDownloadTest, FailuresReturnNoBody) {
  server_.SetFile("ok.txt", "fine");
  server_.SetFile("missing.txt", "hidden", "404");
  server_.SetFile("cut.txt", "the first part", "partial");
  server_.SetFile("big.txt", std::string(65, 'x'));
  const std::string base = server_.base_url();
  const std::string closed = "https://localhost:" + std::to_string(rlx_test::ClosedLoopbackPort());
  DownloadOptions system_store = Options();
  // With no authority file named, the system's store decides, and the test server's authority is
  // not in it.
  system_store.ca_file.clear();

  struct Case {
    const char* what;
    std::string url;
    DownloadOptions options;
    DownloadError error;
  };
  const Case cases[] = {
      {"status 404", base + "/missing.txt", Options(), DownloadError::kHttpStatus},
      {"broken off part-way", base + "/cut.txt", Options(1024), DownloadError::kTransfer},
      {"one byte over the cap", base + "/big.txt", Options(64), DownloadError::kTooLarge},
      {"plain http", "http://localhost:" + std::to_string(server_.port()) + "/ok.txt", Options(),
       DownloadError::kNotHttps},
      {"another scheme", "file:///etc/hostname", Options(), DownloadError::kNotHttps},
      {"server down", closed + "/ok.txt", Options(), DownloadError::kConnect},
      {"authority not in the system's store", base + "/ok.txt", system_store, DownloadError::kTls},
      {"certificate for another host name", "https://127.0.0.1:" + std::to_string(server_.port()) + "/ok.txt",
       Options(), DownloadError::kTls},
  };
  // Every failure must leave the body empty, even when part of it had arrived as with cut.txt, and
  // must carry a detail text for the caller.
  for (const Case& c : cases) {
    const auto result = DownloadHttps(c.url, c.options);
    EXPECT_EQ(result.error, c.error) << c.what << ": " << result.detail;
    EXPECT_TRUE(result.body.empty()) << c.what;
    EXPECT_FALSE(result.detail.empty()) << c.what;
  }
  // Only the https: requests that reached the server were served.
  EXPECT_EQ(server_.RequestPaths(), (std::vector<std::string>{"/missing.txt", "/cut.txt", "/big.txt"}));
}

TEST(HttpsUrlTest, SchemeWithoutCase) {
  EXPECT_TRUE(platform::http::IsHttpsUrl("https://a.example/"));
  EXPECT_TRUE(platform::http::IsHttpsUrl("HTTPS://a.example/"));
  EXPECT_FALSE(platform::http::IsHttpsUrl("http://a.example/"));
  // Leading space is not trimmed, so such a URL does not count as https.
  EXPECT_FALSE(platform::http::IsHttpsUrl(" https://a.example/"));
  EXPECT_FALSE(platform::http::IsHttpsUrl("https:/a.example/"));
}

}  // namespace
