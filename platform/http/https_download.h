// Downloads of small files over HTTPS, through libcurl. Only https: URLs
// are fetched; the server's certificate is verified against the system's
// certificate store (or the bundle the caller names) together with its
// host name, and nothing turns that off.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::http {

struct DownloadOptions {
  // The User-Agent header, e.g. "rlxnews/1.0.0.9".
  std::string user_agent;
  // The largest body accepted; a longer answer fails as kTooLarge and none
  // of it is returned.
  std::size_t max_bytes = 64 * 1024;
  // Host path of a PEM bundle of certificate authorities used instead of
  // the system's store; empty for the system's store.
  std::string ca_file;
  // A connection that is not made within this time fails, and so does a
  // transfer that moves less than one byte a second for this long.
  long connect_timeout_seconds = 30;
  long stall_timeout_seconds = 30;
};

enum class DownloadError {
  kNone,
  kNotHttps,    // the URL is not an https: URL; nothing was sent
  kConnect,     // no connection (no network, name not resolved, refused, timed out)
  kTls,         // the handshake failed or the certificate or host name did not verify
  kHttpStatus,  // the server answered with a status other than 2xx
  kTooLarge,    // the body is longer than max_bytes
  kTransfer,    // the transfer broke off part-way or failed otherwise
};

struct DownloadResult {
  DownloadError error = DownloadError::kNone;
  long http_status = 0;  // the last status line's code, 0 when none came
  std::string detail;    // what went wrong, for a log line; empty on success
  std::string body;      // the whole body on success, empty on any failure

  bool ok() const { return error == DownloadError::kNone; }
};

// Fetches `url` with GET, following up to five redirects to https: URLs.
// Succeeds only when the whole body arrived with a 2xx status; on any
// failure the body is empty, so a caller never stores part of a file.
// Proxies come from the environment (https_proxy, no_proxy), as libcurl
// reads them. Blocks the calling thread; any thread.
DownloadResult DownloadHttps(std::string_view url, const DownloadOptions& options);

// True when `url` begins with "https://" (the scheme without regard to
// case).
bool IsHttpsUrl(std::string_view url);

}  // namespace platform::http
