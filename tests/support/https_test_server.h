// A loopback HTTPS server for one test: a certificate authority made for
// the test with openssl, a server certificate for "localhost" signed by it,
// and tests/support/https_test_server.py serving files from a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_prefix.h"

namespace rlx_test {

class HttpsTestServer {
 public:
  // Makes the certificates and starts the server; a failure is reported
  // as a test failure and leaves port() at 0.
  HttpsTestServer();
  // Stops the server.
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "https://localhost:<port>".
  std::string base_url() const;
  // The PEM file of the test's certificate authority.
  std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }

  // Serves `bytes` at `path` ("update/news.txt"); `mode` is "" (plain), "404"
  // or "partial" (see the script).
  void SetFile(const std::string& path, const std::string& bytes, const std::string& mode = "");

  // The paths of the requests served so far, in order.
  std::vector<std::string> RequestPaths() const;
  // The User-Agent of each request, in order.
  std::vector<std::string> UserAgents() const;

 private:
  std::vector<std::pair<std::string, std::string>> Requests() const;

  ScopedTempDir dir_;
  std::uint32_t pid_ = 0;
  std::uint16_t port_ = 0;
};

// A loopback port on which nothing listens (a server that is down).
std::uint16_t ClosedLoopbackPort();

}  // namespace rlx_test
