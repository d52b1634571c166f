// The application database lookup against small databases built for each
// case in the program folder of a temporary prefix.
#include "core/util/app_database.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/util/file_sha1.h"
#include "platform/db/read_only_db.h"
#include "platform/fs/path_map.h"
#include "tests/support/temp_prefix.h"

namespace {

// Ver_Hash ties a digest to a program, and the program's row points to its company and risk by
// number: program 1 leads to 'Tessaro Software' and 'Low'. Ver_Hash stays empty here, and each
// case appends the rows it needs.
constexpr char kSchema[] =
    "CREATE TABLE Company (Company_ID INTEGER PRIMARY KEY, Company_Name TEXT);"
    "CREATE TABLE SecurityRisk (Security_ID INTEGER PRIMARY KEY, Security_Risk TEXT);"
    "CREATE TABLE Executable (Exe_ID INTEGER PRIMARY KEY, Company INTEGER, Security_Risk INTEGER, Description "
    "TEXT);"
    "CREATE TABLE Ver_Hash (Ver_ID INTEGER PRIMARY KEY, Exe_ID INTEGER, File_Version TEXT, Sha1_Hash TEXT);"
    "INSERT INTO Company VALUES (1, 'Tessaro Software'), (2, 'Other');"
    "INSERT INTO SecurityRisk VALUES (1, 'Low'), (2, 'High');"
    "INSERT INTO Executable VALUES (1, 1, 1, 'App'), (2, 2, 2, 'Other program');";

class AppDatabaseTest : public ::testing::Test {
 protected:
  // Program folder C:\Program Files\Norvane\Vudizevi Zadozazo (the default).
  std::filesystem::path ProgramFolder() const {
    return prefix_.drive_c() / "Program Files" / "Norvane" / "Vudizevi Zadozazo";
  }
  // A failed ASSERT returns from this helper only. The test itself goes on and then fails at its
  // own lookup.
  void BuildDatabase(const std::string& rows) {
    std::filesystem::create_directories(ProgramFolder());
    std::string error;
    ASSERT_TRUE(platform::BuildDatabaseFromSql((ProgramFolder() / "data.edb").string(), kSchema + rows, &error))
        << error;
  }
  // A program file and its digest.
  std::string Program(const std::string& name, const std::string& content, std::string* digest) {
    std::filesystem::create_directories(prefix_.drive_c() / "Apps");
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // the file is hashed.
    std::ofstream(prefix_.drive_c() / "Apps" / name) << content;
    *digest = "C:\\Apps\\" + name;
    // One string serves both ways: it goes in as the path and comes back as the file's SHA-1 in
    // hexadecimal.
    EXPECT_TRUE(HashFileSha1Hex(digest));
    return "C:\\Apps\\" + name;
  }

  rlx_test::ScopedTempPrefix prefix_;
};

// RC4 combines the data with a key stream by exclusive or, in place. The same call with the same
// key therefore turns the cipher bytes back into the plain text, which the second call checks.
TEST(Rc4CryptTest, KnownVectorsAndItsOwnInverse) {
  struct Case {
    std::string key, plain, cipher_hex;
  };
  for (const Case& c : {Case{"Key", "Plaintext", "bbf316e8d940af0ad3"}, Case{"Wiki", "pedia", "1021bf0420"},
                        Case{"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"}}) {
    std::string data = c.plain;
    Rc4Crypt(reinterpret_cast<std::uint8_t*>(data.data()), data.size(),
             reinterpret_cast<const std::uint8_t*>(c.key.data()), c.key.size());
    std::string hex;
    for (unsigned char b : data) {
      // Room for two digits and the terminating zero that snprintf writes.
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    EXPECT_EQ(c.cipher_hex, hex) << c.key;
    Rc4Crypt(reinterpret_cast<std::uint8_t*>(data.data()), data.size(),
             reinterpret_cast<const std::uint8_t*>(c.key.data()), c.key.size());
    EXPECT_EQ(c.plain, data);
  }
}

TEST_F(AppDatabaseTest, WithoutPasswordSettingsThePasswordIsEmpty) { EXPECT_EQ("", AppDatabasePassword()); }

TEST_F(AppDatabaseTest, PasswordSettingsAreDeciphered) {
  // Enciphering here yields what the settings hold, since the cipher is its own inverse. The 15
  // bytes become 30 upper-case hexadecimal digits, because raw cipher bytes could include a line
  // break and cut the setting short.
  std::string cipher = "fifteen-letters";
  const std::string key = "ten-letter";
  Rc4Crypt(reinterpret_cast<std::uint8_t*>(cipher.data()), cipher.size(),
           reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
  std::string hex;
  for (unsigned char b : cipher) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  // Opened for appending, so settings already in the file are kept. The cipher is stored as
  // hexadecimal, the key as plain text.
  std::ofstream(prefix_.root() / "settings", std::ios::app)
      << "app_db_password_cipher=" << hex << "\napp_db_password_key=" << key << "\n";
  EXPECT_EQ("fifteen-letters", AppDatabasePassword());
}

TEST_F(AppDatabaseTest, TwoVersionRowsGiveTwoRecordsInOrder) {
  std::string digest;
  const std::string path = Program("app.exe", "app bytes", &digest);
  std::string other;
  Program("other.exe", "other bytes", &other);
  BuildDatabase("INSERT INTO Ver_Hash VALUES (1, 1, '2.4.0.1', '" + digest + "'), (2, 2, '9.9', '" + other +
                "'), (3, 1, '2.5.0.0', '" + digest + "');");
  std::vector<CAppInfoRow> rows;
  CAppDatabase db;
  ASSERT_TRUE(db.LookupBySha1(path, &rows)) << db.status_text();
  ASSERT_EQ(2u, rows.size());
  // The tables have no path column; the record repeats the path that was asked for.
  EXPECT_EQ(path, rows[0].path);
  EXPECT_EQ("2.4.0.1", rows[0].file_version);
  EXPECT_EQ("Tessaro Software", rows[0].company_name);
  EXPECT_EQ("Low", rows[0].security_risk);
  EXPECT_EQ("App", rows[0].description);
  EXPECT_EQ("2.5.0.0", rows[1].file_version);
  EXPECT_EQ("Success", db.status_text());
}

TEST_F(AppDatabaseTest, MissingDatabaseFileOrDigestGivesFalse) {
  std::string digest;
  const std::string path = Program("app.exe", "app bytes", &digest);
  std::vector<CAppInfoRow> rows;
  {
    CAppDatabase db;  // no data.edb yet
    EXPECT_FALSE(db.LookupBySha1(path, &rows));
    // rfind with position 0 matches only at the start, so this fixes the first two lines of the
    // message and leaves the rest open.
    EXPECT_EQ(0u, db.status_text().rfind("Error:\nCode = 80004005\n", 0)) << db.status_text();
  }
  // This is the SHA-1 of empty input, a valid digest that "app bytes" does not have. The database
  // opens, yet finds no row.
  BuildDatabase("INSERT INTO Ver_Hash VALUES (1, 1, '1.0', 'da39a3ee5e6b4b0d3255bfef95601890afd80709');");
  CAppDatabase unknown;
  EXPECT_FALSE(unknown.LookupBySha1(path, &rows));
  // Each case uses a new object, so none depends on the state an earlier failure left behind.
  CAppDatabase missing_file;
  EXPECT_FALSE(missing_file.LookupBySha1("C:\\Apps\\missing.exe", &rows));
  CAppDatabase empty_path;
  EXPECT_FALSE(empty_path.LookupBySha1("", &rows));
  // The same vector went through all four failed lookups, and none of them may add a record.
  EXPECT_TRUE(rows.empty());
}

// The digest travels as a bound value: a quote in it is part of the value
// and cannot end the text and add a condition.
TEST_F(AppDatabaseTest, ADigestWithAQuoteCannotChangeTheQuery) {
  std::string digest;
  Program("app.exe", "app bytes", &digest);
  BuildDatabase("INSERT INTO Ver_Hash VALUES (1, 1, '1.0', '" + digest + "');");
  platform::ReadOnlyDatabase db;
  std::string error;
  ASSERT_TRUE(db.Open((ProgramFolder() / "data.edb").string(), &error)) << error;
  platform::ReadOnlyQuery query;
  // Pasted into the statement between quotes, this value would add a condition that is true for
  // each row. Bound, it is compared as a whole with the stored digests and matches none.
  ASSERT_TRUE(db.Query(CAppDatabase::kLookupStatement, {"x' OR '1'='1"}, &query, &error)) << error;
  EXPECT_TRUE(query.at_end());
  // The same statement with the real digest does find the row, which shows that the empty result
  // above came from the value and not from a statement that never matches.
  ASSERT_TRUE(db.Query(CAppDatabase::kLookupStatement, {digest}, &query, &error)) << error;
  EXPECT_FALSE(query.at_end());
}

// Runs against the real data file and a real demo program, copied into the prefix. The lookup goes
// by digest, so changing the bytes of quillmail.exe without its row in the database makes this
// case fail.
TEST_F(AppDatabaseTest, TheShippedDatabaseKnowsTheDemoPrograms) {
  std::filesystem::create_directories(ProgramFolder());
  std::filesystem::copy_file(RLX_APP_DATABASE, ProgramFolder() / "data.edb");
  std::filesystem::create_directories(prefix_.drive_c() / "Apps");
  std::filesystem::copy_file(std::string(RLX_DEMO_PROGRAMS) + "/quillmail.exe",
                             prefix_.drive_c() / "Apps" / "quillmail.exe");
  std::vector<CAppInfoRow> rows;
  CAppDatabase db;
  ASSERT_TRUE(db.LookupBySha1("C:\\Apps\\quillmail.exe", &rows)) << db.status_text();
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("Quillmail Ltd.", rows[0].company_name);
}

}  // namespace
