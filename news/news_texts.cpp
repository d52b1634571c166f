/*
 * Parses the downloaded texts and makes the decisions that rest on them. Both parsers cut the
 * bytes at the first zero, then take lines off the front with NextLine, whose views point into the
 * caller's bytes; what they return is copied into strings. The version from a notice goes on to
 * CompareVersions, and its address to IsOpenableDownloadUrl before a browser gets it.
 */
#include "news/news_texts.h"

#include <array>
#include <functional>

#include "platform/base/crt.h"
#include "platform/http/https_download.h"

namespace {

// The text as a C string would see it: up to the first zero byte.
std::string_view UpToZero(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

// Splits off the next line (without its line feed) from *rest; a last line
// without a line feed runs to the end. False when *rest is empty.
bool NextLine(std::string_view* rest, std::string_view* line, bool* had_line_feed = nullptr) {
  // An empty line in the middle still counts as a line; only an exhausted text ends the walk, so
  // "a\n" yields one line, not two.
  if (rest->empty()) return false;
  const std::size_t end = rest->find('\n');
  if (had_line_feed != nullptr) *had_line_feed = end != std::string_view::npos;
  if (end == std::string_view::npos) {
    *line = *rest;
    *rest = {};
  } else {
    *line = rest->substr(0, end);
    rest->remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

std::optional<std::string> NewsTextOf(std::string_view file_bytes) {
  std::string_view rest = UpToZero(file_bytes);
  std::string_view header;
  bool had_line_feed = false;
  // The header must have its line feed: a header alone is refused, while header and line feed give
  // an empty news text, which is valid.
  if (!NextLine(&rest, &header, &had_line_feed) || !had_line_feed || header != kNewsHeader)
    return std::nullopt;
  std::string text;
  text.reserve(rest.size());
  for (char c : rest)
    if (c != '\n') text += c;
  return text;
}

std::optional<UpdateNotice> UpdateNoticeOf(std::string_view file_bytes) {
  std::string_view rest = UpToZero(file_bytes);
  std::string_view line;
  if (!NextLine(&rest, &line) || line != kNewsHeader) return std::nullopt;
  UpdateNotice notice;
  // Missing lines leave their fields empty. An empty version has no dots, so CompareVersions
  // answers false and no update is offered.
  if (NextLine(&rest, &line)) notice.version = line;
  if (NextLine(&rest, &line)) notice.download_url = line;
  return notice;
}

namespace {

// The four fields of a version, or nothing when a dot is missing.
std::optional<std::array<std::int32_t, 4>> VersionFields(std::string_view text) {
  std::array<std::int32_t, 4> fields{};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    fields[i] = platform::Atoi(text.substr(0, dot));
    text.remove_prefix(dot + 1);
  }
  // The rest after the third dot goes in whole; in "1.2.3.4.5" the number ends at the next dot,
  // giving 4.
  fields[3] = platform::Atoi(text);
  return fields;
}

}  // namespace

bool CompareVersions(std::string_view first, std::string_view second) {
  const auto a = VersionFields(first);
  const auto b = VersionFields(second);
  if (!a || !b) return false;
  return *a < *b;
}

bool FindTranslation(std::span<const platform::res::Translation> translations, std::uint16_t language,
                     platform::res::Translation* result, bool also_primary) {
  if (translations.empty()) return false;
  // Each call scans the whole list for one rule, so a better match later in the list beats a
  // weaker one before it: for 0x0409, the list 0x0809, 0x0409 gives the second entry. 0x0809 alone
  // is found by its low byte, 09, if also_primary is set.
  auto find = [&](const std::function<bool(std::uint16_t)>& matches) {
    for (const platform::res::Translation& entry : translations) {
      if (matches(entry.language_id)) {
        *result = entry;
        return true;
      }
    }
    return false;
  };
  auto low_byte = [](std::uint16_t id) { return id & 0xFF; };
  if (find([&](std::uint16_t id) { return id == language; })) return true;
  if (also_primary && find([&](std::uint16_t id) { return low_byte(id) == low_byte(language); })) return true;
  if (find([](std::uint16_t id) { return id == 0; })) return true;
  if (find([&](std::uint16_t id) { return low_byte(id) == 0; })) return true;
  if (find([](std::uint16_t id) { return id == 9; })) return true;
  if (find([&](std::uint16_t id) { return low_byte(id) == 9; })) return true;
  *result = translations.front();
  return true;
}

bool IsOpenableDownloadUrl(std::string_view url) {
  // The size test refuses a bare scheme with nothing after it.
  if (!platform::http::IsHttpsUrl(url) || url.size() == std::string_view("https://").size()) return false;
  // Unsigned, so that bytes from 0x80 up pass; as negative chars they would fall under the 0x20
  // limit.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}
