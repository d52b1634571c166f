// Where rlxnews downloads from, and the download itself.
//
// The server is the prefix setting "news_server": the base of an https:
// URL, e.g. "https://updates.example.net" (a port may follow the host).
// Empty or missing means nothing is downloaded. An http: server is refused
// with a log line. The prefix setting "news_test_ca_file" (host path of a
// PEM bundle) replaces the system's certificate store; only tests set it,
// to trust the certificate authority of their loopback server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The largest news or update text accepted.
inline constexpr std::size_t kMaxNewsFileBytes = 64 * 1024;

// The two addresses on the server (the doubled slashes belong to the
// paths); empty when no server is set.
std::string NewsAddress();
std::string UpdateAddress();

// The User-Agent header: "rlxnews/" and the program's product version.
std::string NewsUserAgent();

// Downloads `url` over HTTPS and, only when the whole answer came with a
// 2xx status and within kMaxNewsFileBytes, writes it to `file_name`
// (Windows or host path; created or emptied, not shared while written).
// When the download fails `file_name` is not touched; every failure puts a
// line saying why on standard error. Blocks the calling thread.
bool DownloadUrlToFile(std::string_view url, const std::string& file_name);

// One line "rlxnews: <text>" on standard error.
void LogNewsLine(std::string_view text);
