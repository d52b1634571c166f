/*
 * Fetches an https: URL into memory with one blocking libcurl transfer. DownloadHttps checks the
 * scheme, sets up a fresh handle and runs it; libcurl hands the body block by block to WriteBlock,
 * which collects it through a Sink and enforces the size cap. Afterwards the Sink's flag, the curl
 * code and the HTTP status are judged in that order, and the body is handed out once all three
 * pass.
 */
#include "platform/http/https_download.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/base/crt.h"

namespace platform::http {
namespace {

constexpr long kMaxRedirects = 5;

struct Sink {
  std::string* body;
  std::size_t max_bytes;
  bool too_large = false;
};

// Appends a block of the body, or stops the transfer (libcurl then fails it
// with CURLE_WRITE_ERROR) once the body would pass the cap.
std::size_t WriteBlock(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t length = size * count;
  // The body never grows past max_bytes, so this subtraction cannot wrap, whereas adding length to
  // the size might. With a cap of 65536 and 65000 bytes held, a block of 536 still fits and one of
  // 537 stops the transfer.
  if (length > sink->max_bytes - sink->body->size()) {
    sink->too_large = true;
    return 0;
  }
  sink->body->append(data, length);
  return length;
}

void InitCurlOnce() {
  // curl_global_init is not thread-safe in every libcurl build, so first downloads on several
  // threads must share one call, finished before a handle is made.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

DownloadError ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      return DownloadError::kConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
      return DownloadError::kTls;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return DownloadError::kNotHttps;  // a redirect to another scheme
    case CURLE_FILESIZE_EXCEEDED:
      return DownloadError::kTooLarge;
    default:
      return DownloadError::kTransfer;
  }
}

DownloadResult Failure(DownloadError error, long status, std::string detail) {
  DownloadResult result;
  result.error = error;
  result.http_status = status;
  result.detail = std::move(detail);
  return result;
}

}  // namespace

bool IsHttpsUrl(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  return url.size() >= kScheme.size() && ToLowerAscii(url.substr(0, kScheme.size())) == kScheme;
}

DownloadResult DownloadHttps(std::string_view url, const DownloadOptions& options) {
  if (!IsHttpsUrl(url)) return Failure(DownloadError::kNotHttps, 0, "not an https: URL");
  InitCurlOnce();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Failure(DownloadError::kTransfer, 0, "libcurl could not start a transfer");

  std::string body;
  Sink sink{&body, options.max_bytes};
  char error_text[CURL_ERROR_SIZE] = {};
  const std::string url_text(url);
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
  // Keeps libcurl from using signals for its time-outs, since signal handling is shared by the
  // whole process.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, options.stall_timeout_seconds);
  // Lets libcurl refuse early when the server announces the length; a body of unannounced length
  // is caught by WriteBlock.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBlock);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // Tested before the curl code, because stopping in WriteBlock yields CURLE_WRITE_ERROR, which
  // ErrorOf would report as kTransfer.
  if (sink.too_large) return Failure(DownloadError::kTooLarge, status, "the answer is longer than allowed");
  if (code != CURLE_OK) {
    std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return Failure(ErrorOf(code), status, std::move(detail));
  }
  // A 404 still ends as CURLE_OK with its error page in body; returning here drops that text.
  if (status < 200 || status > 299)
    return Failure(DownloadError::kHttpStatus, status, "HTTP status " + std::to_string(status));
  DownloadResult result;
  result.http_status = status;
  result.body = std::move(body);
  return result;
}

}  // namespace platform::http
