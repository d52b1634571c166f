// Columns and parameters of the hives' SQLite statements as string views,
// without copies. Include only in .cpp files of platform/registry (it
// brings in sqlite3.h). Any thread, on statements the caller owns.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string_view>

namespace platform {

inline std::string_view ColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? std::string_view(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
              : std::string_view();
}

inline std::string_view ColumnBlob(sqlite3_stmt* statement, int column) {
  const void* blob = sqlite3_column_blob(statement, column);
  return blob ? std::string_view(static_cast<const char*>(blob),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
              : std::string_view();
}

// Bound without a copy: the bytes must live until the statement has run
// (the store resets it right after). Every statement's parameters are all
// bound again before each run, so what stays bound after a reset is never
// read.
inline void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

inline void BindBlob(sqlite3_stmt* statement, int index, std::string_view bytes) {
  // A zero-length blob, not NULL, so an empty value stays an empty value.
  sqlite3_bind_blob(statement, index, bytes.data() ? bytes.data() : "", static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
}

}  // namespace platform
