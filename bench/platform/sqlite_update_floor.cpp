// sqlite_update_floor <database> <key path> <value name> <number>: the
// floor of a one-value write to a hive, plain SQLite doing the same work
// in a process of its own: open the hive's file, find the key by walking
// its path from the root (one indexed lookup per part), update the
// value's row to the 4-byte number, durably, and exit. Names are folded
// as ASCII (the benchmark's names are). Exit 0 when one row changed.
#include <sqlite3.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Fold(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: sqlite_update_floor <database> <key path> <value name> <number>\n");
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* child = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE parent = ?1 AND name_fold = ?2", -1, &child, nullptr);
  sqlite3_prepare_v2(db, "UPDATE vals SET data = ?3 WHERE key = ?1 AND name_fold = ?2", -1, &update, nullptr);
  // The root is the key without a parent.
  std::int64_t key = 0;
  sqlite3_stmt* root = nullptr;
  sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE parent = 0", -1, &root, nullptr);
  if (sqlite3_step(root) == SQLITE_ROW) key = sqlite3_column_int64(root, 0);
  sqlite3_finalize(root);
  const std::string path = argv[2];
  for (std::size_t start = 0; key != 0 && start < path.size();) {
    std::size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = Fold(path.substr(start, end - start));
    sqlite3_bind_int64(child, 1, key);
    sqlite3_bind_text(child, 2, part.data(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
    key = sqlite3_step(child) == SQLITE_ROW ? sqlite3_column_int64(child, 0) : 0;
    sqlite3_reset(child);
    start = end + 1;
  }
  const std::string name = Fold(argv[3]);
  const std::uint32_t number = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
  sqlite3_bind_int64(update, 1, key);
  sqlite3_bind_text(update, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(update, 3, &number, sizeof number, SQLITE_TRANSIENT);
  const bool updated = key != 0 && sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1;
  sqlite3_finalize(child);
  sqlite3_finalize(update);
  sqlite3_close(db);
  if (!updated) std::fprintf(stderr, "no row of %s\\%s was updated\n", argv[2], argv[3]);
  return updated ? 0 : 1;
}
