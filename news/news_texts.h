// The two texts rlxnews downloads, read as the program reads them, and the
// version comparison of the update notice. Pure functions over bytes; no
// file, registry or network access.
//
// Both texts are lines ended by a single line feed; a carriage return
// before it stays part of the line. Line 1 is the header below.
//   news.txt:   header, then the news text
//   update.txt: header, the newest version ("a.b.c.d"), its download address
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/res/resource_bundle.h"

// Line 1 of both texts, compared exactly (case and all).
inline constexpr std::string_view kNewsHeader = "NORVANE Vudizevi Zadozazo";

// The news text of a downloaded news.txt: everything after line 1, up to
// the first zero byte, with every line feed removed and carriage returns
// kept. Nothing when the text has no line feed or line 1 is not the header.
std::optional<std::string> NewsTextOf(std::string_view file_bytes);

struct UpdateNotice {
  std::string version;       // line 2 as it stands
  std::string download_url;  // line 3 as it stands (empty when missing)
};
// The lines of a downloaded update.txt, read up to the first zero byte.
// Nothing when line 1 is missing or not the header. A line without its
// line feed ends at the end of the text.
std::optional<UpdateNotice> UpdateNoticeOf(std::string_view file_bytes);

// True when the four-part version `first` is lower than `second`. Each text
// is split at its first three dots and each field read as a decimal number
// from its leading digits (as atoi reads it). When either text lacks one of
// the three dots the answer is false.
bool CompareVersions(std::string_view first, std::string_view second);

// Chooses the translation of a version table for `language`, taking the
// first match of: `language` exactly; when `also_primary`, an entry with
// the same primary language (low byte); language 0, then any entry whose
// low byte is 0; language 9 (English), then any entry whose low byte is 9;
// else the first entry. False (and *result untouched) for an empty list.
bool FindTranslation(std::span<const platform::res::Translation> translations, std::uint16_t language,
                     platform::res::Translation* result, bool also_primary);

// True for a download address the desktop browser may be given: an https:
// URL without blanks or control characters (a carriage return left from
// the line included).
bool IsOpenableDownloadUrl(std::string_view url);
