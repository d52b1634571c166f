/*
 * Identifies a program by hashing its file and asking an SQLite database for rows with that
 * digest. LookupBySha1 drives the rest: it builds a connection string from the program folder,
 * hashes the file, lets Open cut the database path back out of the string, and then runs the query
 * and copies the rows. Database errors are left as text in status_, while the return value alone
 * tells whether the lookup succeeded.
 */
#include "core/util/app_database.h"

#include <array>
#include <cstdio>

#include "core/util/file_sha1.h"
#include "platform/fs/prefix.h"
#include "platform/process/module_path.h"

// The joins are inner ones, so a digest whose program lacks a matching company or risk row yields
// nothing. LookupBySha1 fetches the columns by these names without the table prefix, so a change
// here must be matched there.
const char CAppDatabase::kLookupStatement[] =
    "SELECT Ver_Hash.File_Version, Company.Company_Name, SecurityRisk.Security_Risk, Ver_Hash.Sha1_Hash, "
    "Executable.Description\t\t\t\t\tFROM SecurityRisk INNER JOIN ((Company INNER JOIN Executable ON "
    "Company.Company_ID = Executable.Company) INNER JOIN Ver_Hash ON Executable.Exe_ID = Ver_Hash.Exe_ID) ON "
    "SecurityRisk.Security_ID = Executable.Security_Risk\t\t\t\t\tWHERE (((Ver_Hash.Sha1_Hash)=?1))";

namespace {

constexpr std::size_t kPasswordSize = 15;
constexpr std::size_t kKeyPhraseSize = 10;
constexpr char kDataSource[] = "Data Source=";
constexpr char kUserId[] = ";User ID=";
// The provider's code for a failed open or query, as the status text
// reports it.
constexpr std::uint32_t kDbFailure = 0x80004005;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void Rc4Crypt(std::uint8_t* buffer, std::size_t length, const std::uint8_t* key, std::size_t key_length) {
  // An empty key would make the modulo below divide by zero; the buffer is left as it was.
  if (key_length == 0) return;
  std::array<std::uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  unsigned j = 0;
  for (unsigned i = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % key_length]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  unsigned i = 0;
  j = 0;
  for (std::size_t n = 0; n < length; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    // Each byte is XORed with a key stream that depends only on the key and the position, which is
    // why a second run with the same key restores the input.
    buffer[n] ^= s[(s[i] + s[j]) & 0xFF];
  }
}

bool HashFileSha1Hex(std::string* path) {
  CFileSha1 sha1;
  if (!sha1.DigestFile(*path)) return false;
  sha1.Finish();
  std::string digest;
  sha1.FormatDigest(&digest, 0);
  *path = digest;
  return true;
}

std::string AppDatabasePassword() {
  const std::string cipher_hex = platform::PrefixSetting("app_db_password_cipher", "");
  const std::string key = platform::PrefixSetting("app_db_password_key", "");
  // Exactly 30 hexadecimal digits and 10 key characters are accepted, so the loop below can index
  // the text without further checks.
  if (cipher_hex.size() != 2 * kPasswordSize || key.size() != kKeyPhraseSize) return {};
  std::array<std::uint8_t, kPasswordSize> bytes{};
  for (std::size_t i = 0; i < kPasswordSize; ++i) {
    const int high = HexValue(cipher_hex[2 * i]);
    const int low = HexValue(cipher_hex[2 * i + 1]);
    if (high < 0 || low < 0) return {};
    // Two digits make one byte: "4f" gives 4 * 16 + 15 = 79.
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  Rc4Crypt(bytes.data(), bytes.size(), reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
  // Built from the range rather than from a C string, so a zero byte does not end the password
  // early.
  return std::string(bytes.begin(), bytes.end());
}

std::string FormatDbError(std::uint32_t code, std::string_view meaning, std::string_view source,
                          std::string_view description) {
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, "%08x", code);
  std::string text = "Error:\n";
  text += "Code = " + std::string(code_text) + "\n";
  text += "Code meaning = " + std::string(meaning) + "\n";
  text += "Source = " + std::string(source) + "\n";
  text += "Description = " + std::string(description);
  return text;
}

CAppDatabase::CAppDatabase() = default;
CAppDatabase::~CAppDatabase() = default;

bool CAppDatabase::Open(const std::string& connection) {
  const std::size_t start = connection.find(kDataSource);
  // Searched from the end, so a folder name that itself contains ";User ID=" stays part of the
  // path.
  const std::size_t end = connection.rfind(kUserId);
  if (start == std::string::npos || end == std::string::npos || end < start) {
    status_ = FormatDbError(kDbFailure, "Unspecified error", "CAppDatabase", "No data source");
    return false;
  }
  // sizeof counts the terminating NUL, hence the 1: the marker's array is 13 bytes long, its text
  // 12.
  const std::size_t from = start + sizeof kDataSource - 1;
  std::string error;
  if (!db_.Open(connection.substr(from, end - from), &error)) {
    status_ = FormatDbError(kDbFailure, "Unspecified error", "SQLite", error);
    return false;
  }
  status_ = "Success";
  return true;
}

bool CAppDatabase::LookupBySha1(const std::string& path, std::vector<CAppInfoRow>* rows) {
  if (path.empty()) return false;
  program_path_ = path;
  // Holds the path only until HashFileSha1Hex replaces it with the digest that the query binds.
  digest_text_ = path;
  std::string folder = platform::ModuleFileName();
  const std::size_t slash = folder.find_last_of('\\');
  // Cuts the file name off: "C:\Tools\app.exe" leaves "C:\Tools". Without any backslash the folder
  // becomes empty.
  folder.erase(slash == std::string::npos ? 0 : slash);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const std::string connection = "Provider=SQLite;Data Source=" + folder + "\\data.edb;User ID=;Database Password=" +
                                 AppDatabasePassword() + ";";
  // Hashing comes before Open, so an unreadable file costs no database access; status_ is not
  // touched in that case.
  if (!HashFileSha1Hex(&digest_text_)) return false;
  if (!Open(connection)) return false;

  std::lock_guard<std::mutex> lock(query_lock_);
  platform::ReadOnlyQuery query;
  std::string error;
  if (!db_.Query(kLookupStatement, {digest_text_}, &query, &error)) {
    status_ = FormatDbError(kDbFailure, "Unspecified error", "SQLite", error);
    return false;
  }
  status_ = "Success";
  while (!query.at_end()) {
    CAppInfoRow row;
    row.path = program_path_;
    const std::pair<const char*, std::string*> fields[] = {{"File_Version", &row.file_version},
                                                           {"Company_Name", &row.company_name},
                                                           {"Security_Risk", &row.security_risk},
                                                           {"Description", &row.description}};
    for (const auto& [name, out] : fields) {
      if (!query.ColumnText(name, out)) {
        status_ += "\n**For Field Name:" + std::string(name);
        return false;
      }
    }
    // Appended before the step to the next row, so a failing Next returns false with this row
    // already in *rows.
    rows->push_back(std::move(row));
    if (!query.Next(&error)) {
      status_ = FormatDbError(kDbFailure, "Unspecified error", "SQLite", error);
      return false;
    }
    if (query.at_end()) return true;
  }
  // Reached only when the query gave no row at all, since the loop returns by itself after the
  // last one. status_ still says "Success" then, so callers must go by the return value.
  return false;
}
