// The application database: what a read-only database of known programs
// says about a program file (version, company, security risk,
// description), found by the SHA-1 digest of the file so that a known
// program is recognised under any name and in any folder. The database is
// "data.edb" in the program folder, an SQLite file opened read-only for
// every lookup; nothing is cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/read_only_db.h"

// One row of a lookup: the program path and what the database says.
struct CAppInfoRow {
  std::string path;
  std::string file_version;
  std::string company_name;
  std::string security_risk;
  std::string description;
};

// RC4 (ARCFOUR) applied in place to `length` bytes of `buffer` under `key`
// (`key_length` bytes, at least 1). Enciphering and deciphering are the
// same operation.
void Rc4Crypt(std::uint8_t* buffer, std::size_t length, const std::uint8_t* key, std::size_t key_length);

// Replaces *path by the 40 lowercase hexadecimal digits of the SHA-1 of
// the file it names (Windows or host form). False, with *path unchanged,
// when the file cannot be read.
bool HashFileSha1Hex(std::string* path);

// The database password: the prefix settings "app_db_password_cipher" (the
// ciphertext as hexadecimal digits, 15 bytes) and "app_db_password_key"
// (the 10-character key phrase), deciphered with Rc4Crypt. Empty when
// either setting is missing or malformed.
std::string AppDatabasePassword();

// The status text of a failed database call: "Error:\n", then the code,
// its meaning, the source and the description, one per line.
std::string FormatDbError(std::uint32_t code, std::string_view meaning, std::string_view source,
                          std::string_view description);

// One lookup's connection. Lives on the caller's stack; one thread.
class CAppDatabase {
 public:
  CAppDatabase();
  ~CAppDatabase();
  CAppDatabase(const CAppDatabase&) = delete;
  CAppDatabase& operator=(const CAppDatabase&) = delete;

  // Appends the database's rows for the program file `path` to *rows, in
  // the order the query returns them. True when at least one row was read
  // and the rows ended normally. False for an empty path, a file that
  // cannot be read, a missing or damaged database, a failed query, no row
  // for the digest, or a field that cannot be read (rows appended before
  // stay in *rows; callers do not use them then). Never shows anything.
  bool LookupBySha1(const std::string& path, std::vector<CAppInfoRow>* rows);

  // Opens the database named by the "Data Source" of `connection`, a
  // connection string of the form LookupBySha1 builds. The password of the
  // string is not applied: the file is an unencrypted SQLite database (the
  // SQLite library the registry links has no encryption). False with the
  // error in status_text().
  bool Open(const std::string& connection);

  // "NULL POINTER" after construction, "Success" after a successful
  // operation, the error report of the last failed one otherwise.
  const std::string& status_text() const { return status_; }

  // The statement of a lookup; the digest is its one parameter.
  static const char kLookupStatement[];

 private:
  platform::ReadOnlyDatabase db_;
  std::string status_ = "NULL POINTER";
  std::string program_path_;
  std::string digest_text_;
  std::mutex query_lock_;
};
