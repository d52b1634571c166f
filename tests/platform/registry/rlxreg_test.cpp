// rlxreg run as its own process on the test's prefix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/reg_key.h"
#include "platform/registry/rlxreg/reg_file.h"
#include "platform/registry/transaction.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_prefix.h"

// Runs the rlxreg program as a child process on a temporary prefix and checks its exit status, its
// messages, the text it exports and the registry it leaves behind. RunRlxreg starts the child and
// waits for it, so a test can look at the results as soon as it returns. Test and child meet in
// the prefix: what RegKey writes here the child reads, and what the child imports or adds is read
// back here through RegKey. Each test makes its own prefix, so no keys or files pass from one test
// to the next.
extern char** environ;

namespace platform {
namespace {

// Runs rlxreg with `args` in the prefix; returns its exit status. With
// `error_output`, what it wrote to stderr lands there.
int RunRlxreg(const rlx_test::ScopedTempPrefix& prefix, const std::vector<std::string>& args,
              std::string* error_output = nullptr) {
  // The test's prefix goes in first and an inherited RLX_PREFIX is dropped below, so the child
  // finds exactly one such entry and can't land in the prefix of the calling shell.
  std::vector<std::string> env_strings = {"RLX_PREFIX=" + prefix.root().string()};
  for (char** e = environ; *e; ++e) {
    // rfind with start position 0 matches only at the beginning, so a variable that merely
    // contains the text RLX_PREFIX= in its value is still passed on.
    if (std::string(*e).rfind("RLX_PREFIX=", 0) != 0) env_strings.push_back(*e);
  }
  // These pointers refer into env_strings, which must not grow or change from here until the
  // spawn. The same holds for argv and argv_strings below.
  std::vector<char*> env;
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_strings = {RLXREG_PATH};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  // posix_spawn finds the end of both arrays by a null pointer, so neither may go without one.
  argv.push_back(nullptr);
  const std::string error_file = (prefix.root() / "rlxreg.stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is redirected only on request; otherwise the child's messages appear in the
  // test's own output. O_TRUNC clears what an earlier run in the same prefix left, so the text
  // read later belongs to this run alone.
  if (error_output != nullptr)
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, RLXREG_PATH, &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number rather than setting errno. The -1 can't be mistaken for an
  // exit status, which lies between 0 and 255.
  if (spawned != 0) return -1;
  int status = 0;
  // The wait must come before the error file is read, since until the child ends its output may be
  // incomplete.
  waitpid(pid, &status, 0);
  if (error_output != nullptr) {
    std::ifstream in(error_file);
    error_output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A child ended by a signal has no exit status and also gives -1, so a crash fails every
  // expectation of 0, 1 or 2.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One registry value as raw bytes. The data includes any terminating NUL, because the tests check
// that a missing or additional one survives.
struct TestValue {
  std::string key;  // below Software\Export
  std::string name;
  RegType type;
  std::string data;
};

// Every form the text has to carry back byte for byte.
const std::vector<TestValue>& TrickyValues() {
  // Data with a NUL inside is given with its length, since a string built from a plain literal
  // would stop at the first NUL: "a\0b\0" with length 4 keeps both, without it only "a" would
  // remain. Numbers are in little-endian order, so the Flags bytes 0a 00 00 80 stand for
  // 0x8000000a.
  static const std::vector<TestValue> values = {
      {"", "", kRegSz, std::string("default\0", 8)},
      {"", "Path", kRegSz, std::string("C:\\Program Files\\\"App\"\0", 24)},
      {"", "NoNul", kRegSz, "no terminator"},
      {"", "InnerNul", kRegSz, std::string("a\0b\0", 4)},
      {"", "Lines", kRegSz, std::string("one\r\ntwo\0", 9)},
      {"", "Empty", kRegSz, ""},
      {"", "Flags", kRegDword, std::string("\x0a\0\0\x80", 4)},
      {"", "Wide", 11, std::string("\1\2\3\4\5\6\7\x08", 8)},
      {"", "Digest", kRegBinary, std::string(20, '\xA5') + std::string(60, '\x01')},
      {"", "NoBytes", kRegBinary, ""},
      {"", "List", kRegMultiSz, std::string("a\0bc\0\0", 6)},
      {"", "Expand", kRegExpandSz, std::string("%WINDIR%\0", 9)},
      {"", "Name \"quoted\" \\ back", kRegNone, "x"},
      {"0", "Flags", kRegDword, std::string(4, '\0')},
      {"0\\Deeper", "Text", kRegSz, std::string("deep\0", 5)},
      {"Empty Key", "", kRegNone, ""},
  };
  return values;
}

// Writes the values through RegKey, exports them, deletes the tree, imports the file and compares.
// Several rows share a key, so RegKey::Create is also called on keys that already exist and must
// succeed there.
TEST(RlxregTest, ExportImportRoundTripIsByteExact) {
  rlx_test::ScopedTempPrefix prefix;
  for (const TestValue& v : TrickyValues()) {
    RegKey key;
    // An empty key means Software\Export itself; "0\Deeper" becomes Software\Export\0\Deeper, with
    // the key between created on the way if needed.
    std::string path = "Software\\Export" + (v.key.empty() ? "" : "\\" + v.key);
    ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, path, kKeyAllAccess, nullptr, &key, nullptr), kSuccess);
    // This row gets a key but no value, to show that a key without values is carried by the export
    // too.
    if (v.key == "Empty Key") continue;
    ASSERT_EQ(key.SetValue(v.name, v.type, v.data.data(), static_cast<std::uint32_t>(v.data.size())),
              kSuccess);
  }
  const std::string file = (prefix.root() / "export.reg").string();
  ASSERT_EQ(RunRlxreg(prefix, {"export", "HKLM\\Software\\Export", file}), 0);
  // Without this delete the old values would still be there, and an import that did nothing would
  // pass. The root is spelled in full here and short in the export, so both forms are exercised.
  ASSERT_EQ(RunRlxreg(prefix, {"delete", "HKEY_LOCAL_MACHINE\\Software\\Export", "/tree"}), 0);
  RegKey gone;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Export", kKeyRead, &gone), kErrorFileNotFound);

  ASSERT_EQ(RunRlxreg(prefix, {"import", file}), 0);
  for (const TestValue& v : TrickyValues()) {
    SCOPED_TRACE(v.name);
    RegKey key;
    std::string path = "Software\\Export" + (v.key.empty() ? "" : "\\" + v.key);
    ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, path, kKeyRead, &key), kSuccess);
    if (v.key == "Empty Key") continue;
    // The longest data in the table is Digest with 80 bytes, so 256 is enough. QueryValue takes
    // the capacity in size and leaves the actual length there.
    std::string data(256, '\0');
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    // No row uses this type, so a QueryValue that left it untouched would fail the comparison.
    RegType type = 0xFFFF;
    ASSERT_EQ(key.QueryValue(v.name, &type, data.data(), &size), kSuccess);
    EXPECT_EQ(type, v.type);
    EXPECT_EQ(data.substr(0, size), v.data);
  }
  // Value order survives too.
  RegKey top;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Export", kKeyRead, &top), kSuccess);
  std::string name;
  // Index 1 is the second value written, after the unnamed one. Had the values been sorted by
  // name, Digest would stand here instead.
  ASSERT_EQ(top.EnumValue(1, &name, nullptr, nullptr), kSuccess);
  EXPECT_EQ(name, "Path");
}

// The text of an export, byte for byte: sections depth first with sub-keys
// in the order of their names without case (not their bytes, which would
// put "Zeta" before "_x"), the exported key named as typed, values in the
// order they were written, every value form. The export is written as
// the hive is read, in pieces: a hive whose text spans many pieces gives
// the same text as the writer that reads through the key handles.
TEST(RlxregTest, ExportWritesTheKnownTextPieceByPiece) {
  rlx_test::ScopedTempPrefix prefix;
  // Builds 80 bytes of hex text: "a5" and 19 more of them, then 60 times "01". The fixture carries
  // them on one unbroken line, while the expected export wraps them with a backslash after 21, 46
  // and 71 bytes.
  std::string digest = "a5";
  for (int i = 1; i < 80; ++i) digest += i < 20 ? ",a5" : ",01";
  // The sub-keys are deliberately out of order, and key 0 appears only as the parent of 0\Deeper.
  // Z is written before y, which sorting without case would turn around.
  std::string fixture = R"(REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Golden]
@="default"
"Path"="C:\\Program Files\\\"App\""
"NoNul"=hex(1):6e,6f
"InnerNul"=hex(1):61,00,62,00
"Lines"=hex(1):6f,6e,65,0d,0a,74,77,6f,00
"Empty"=hex(1):
"Flags"=dword:8000000a
"Wide"=hex(b):01,02,03,04,05,06,07,08
"Digest"=hex:DIGEST
"NoBytes"=hex:
"List"=hex(7):61,00,62,63,00,00
"Expand"=hex(2):25,57,49,4e,44,49,52,25,00
"Name \"quoted\" \\ back"=hex(0):78

[HKEY_LOCAL_MACHINE\Software\Golden\b]
"Z"=dword:00000001
"y"=dword:00000002

[HKEY_LOCAL_MACHINE\Software\Golden\A]

[HKEY_LOCAL_MACHINE\Software\Golden\a1]
"Text"="a one"

[HKEY_LOCAL_MACHINE\Software\Golden\_x]

[HKEY_LOCAL_MACHINE\Software\Golden\Zeta]

[HKEY_LOCAL_MACHINE\Software\Golden\0\Deeper]
"Text"="deep"
)";
  // The search is case-sensitive, so it finds the placeholder and not the value name "Digest" in
  // front of it.
  fixture.replace(fixture.find("DIGEST"), 6, digest);
  const std::string fixture_file = (prefix.root() / "fixture.reg").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the child opens it.
  std::ofstream(fixture_file, std::ios::binary) << fixture;
  ASSERT_EQ(RunRlxreg(prefix, {"import", fixture_file}), 0);
  const std::string file = (prefix.root() / "export.reg").string();
  // The key is typed in another case than it was created with. It must still be found, and each
  // section shows the typed spelling, with the root written out in full.
  ASSERT_EQ(RunRlxreg(prefix, {"export", "hklm\\software\\GOLDEN", file}), 0);
  // Key 0 gets a section of its own although the fixture had none. _x comes before A because names
  // are compared as if in lower case, where "_" (0x5F) is below "a" (0x61); folded to upper case
  // it would come after Zeta.
  EXPECT_EQ(rlx_test::ReadFileBytes(file), R"(REGEDIT4

[HKEY_LOCAL_MACHINE\software\GOLDEN]
@="default"
"Path"="C:\\Program Files\\\"App\""
"NoNul"=hex(1):6e,6f
"InnerNul"=hex(1):61,00,62,00
"Lines"=hex(1):6f,6e,65,0d,0a,74,77,6f,00
"Empty"=hex(1):
"Flags"=dword:8000000a
"Wide"=hex(b):01,02,03,04,05,06,07,08
"Digest"=hex:a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,a5,01,\
  01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,\
  01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,\
  01,01,01,01,01,01,01,01,01
"NoBytes"=hex:
"List"=hex(7):61,00,62,63,00,00
"Expand"=hex(2):25,57,49,4e,44,49,52,25,00
"Name \"quoted\" \\ back"=hex(0):78

[HKEY_LOCAL_MACHINE\software\GOLDEN\0]

[HKEY_LOCAL_MACHINE\software\GOLDEN\0\Deeper]
"Text"="deep"

[HKEY_LOCAL_MACHINE\software\GOLDEN\_x]

[HKEY_LOCAL_MACHINE\software\GOLDEN\A]

[HKEY_LOCAL_MACHINE\software\GOLDEN\a1]
"Text"="a one"

[HKEY_LOCAL_MACHINE\software\GOLDEN\b]
"Z"=dword:00000001
"y"=dword:00000002

[HKEY_LOCAL_MACHINE\software\GOLDEN\Zeta]
)");

  {
    // One transaction makes the 3000 keys a single commit. The block ends it before the child
    // starts, and without the Commit at its end all the keys would be rolled back.
    Transaction txn(RegRoot::kLocalMachine);
    for (int k = 0; k < 3000; ++k) {
      RegKey key;
      std::uint32_t value = static_cast<std::uint32_t>(k);
      ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Many\\Entry" + std::to_string(k),
                               kKeyAllAccess, nullptr, &key, nullptr),
                kSuccess);
      ASSERT_EQ(key.SetValue("Flags", kRegDword, &value, 4), kSuccess);
    }
    ASSERT_EQ(txn.Commit(), kSuccess);
  }
  ASSERT_EQ(RunRlxreg(prefix, {"export", "HKLM\\Software\\Many", file}), 0);
  RegKey many;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Many", kKeyRead, &many), kSuccess);
  std::string expected;
  // WriteRegFile runs in this process and reads through the key handle, which gives an independent
  // text to hold against the child's file.
  ASSERT_EQ(rlxreg::WriteRegFile(many, RegRoot::kLocalMachine, "Software\\Many", &expected), kSuccess);
  // Makes sure the text really is large. An entry with a four-digit number takes 69 characters, so
  // 3000 entries come to a little over 205000.
  EXPECT_GT(expected.size(), 200000u);
  // Compared inside EXPECT_TRUE so that a mismatch doesn't print both large texts.
  EXPECT_TRUE(rlx_test::ReadFileBytes(file) == expected);
}

TEST(RlxregTest, ImportDeletesKeysMarkedWithMinus) {
  rlx_test::ScopedTempPrefix prefix;
  // The 0x prefix makes the number hexadecimal, so 0x10 must be read back as 16.
  ASSERT_EQ(
      RunRlxreg(prefix, {"add", "HKCU\\Software\\Old\\Sub", "/v", "N", "/t", "REG_DWORD", "/d", "0x10"}), 0);
  RegKey key;
  ASSERT_EQ(RegKey::Open(RegRoot::kCurrentUser, "Software\\Old\\Sub", kKeyRead, &key), kSuccess);
  std::uint32_t n = 0, size = 4;
  ASSERT_EQ(key.QueryValue("N", nullptr, &n, &size), kSuccess);
  EXPECT_EQ(n, 16u);

  const std::string file = (prefix.root() / "change.reg").string();
  // Puts several features of the format in one file: a UTF-8 byte-order mark, the version 5
  // header, CRLF line ends, a comment, and hex data continued on a second line. The minus section
  // names only Old, and its sub-key Sub has to go with it.
  std::ofstream(file) << "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                         "[-HKEY_CURRENT_USER\\Software\\Old]\r\n\r\n"
                         "; a comment\r\n"
                         "[HKEY_CURRENT_USER\\Software\\New]\r\n"
                         "\"Bin\"=hex:01,02,\\\r\n  03\r\n";
  ASSERT_EQ(RunRlxreg(prefix, {"import", file}), 0);
  // Until this call the variable still holds Old\Sub open, so the import also had to delete a key
  // that another process had a handle to.
  EXPECT_EQ(RegKey::Open(RegRoot::kCurrentUser, "Software\\Old", kKeyRead, &key), kErrorFileNotFound);
  ASSERT_EQ(RegKey::Open(RegRoot::kCurrentUser, "Software\\New", kKeyRead, &key), kSuccess);
  std::string bytes(8, '\0');
  // The earlier query used size for a 4-byte number, so it must be set to the new capacity before
  // it is passed again.
  size = 8;
  ASSERT_EQ(key.QueryValue("Bin", nullptr, bytes.data(), &size), kSuccess);
  EXPECT_EQ(bytes.substr(0, size), "\1\2\3");
}

TEST(RlxregTest, BadInputFailsWithoutWriting) {
  rlx_test::ScopedTempPrefix prefix;
  const std::string bad_file = (prefix.root() / "bad.reg").string();
  // The first section is fine; the error on line 5 must stop the whole import.
  std::ofstream(bad_file)
      << "Windows Registry Editor Version 5.00\n\n[HKLM\\Software\\Partial]\n\"A\"=dword:1\n"
         "\"B\"=dword:123456789\n";
  const std::string no_header = (prefix.root() / "noheader.reg").string();
  std::ofstream(no_header) << "[HKLM\\Software\\X]\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  // Status 2 stands for a command or file text that can't be accepted, such as an unknown root, a
  // bad number or the deletion of a whole root. Status 1 stands for a well-formed request whose
  // key or file doesn't exist.
  const Case cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"query", "HKXX\\Software"}, 2},
      {{"query", "HKLM\\Software\\Missing"}, 1},
      {{"add", "HKLM\\Software\\X", "/v", "N", "/t", "REG_DWORD", "/d", "ten"}, 2},
      {{"add", "HKLM\\Software\\X", "/v", "N", "/t", "REG_QWORDISH", "/d", "1"}, 2},
      {{"add", "HKLM\\Software\\X", "/v"}, 2},
      {{"delete", "HKLM\\Software\\Missing"}, 1},
      {{"delete", "HKLM"}, 2},
      {{"import", bad_file}, 2},
      {{"import", no_header}, 2},
      {{"import", (prefix.root() / "missing.reg").string()}, 1},
      {{"export", "HKLM\\Software\\Missing", (prefix.root() / "out.reg").string()}, 1},
  };
  // Uses EXPECT so that one wrong status doesn't hide the others; the joined arguments tell which
  // command it was.
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(RunRlxreg(prefix, c.args), c.exit_code) << joined;
  }
  // The refused add commands and the file without a header all name X, so its absence shows that
  // none of them created the key before failing.
  RegKey key;
  EXPECT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Partial", kKeyRead, &key), kErrorFileNotFound);
  EXPECT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\X", kKeyRead, &key), kErrorFileNotFound);
}

// A folder where a file belongs, and a file in an encoding that is not read,
// are named as such rather than as an empty or malformed file.
TEST(RlxregTest, MessagesNameTheFolderAndTheEncoding) {
  rlx_test::ScopedTempPrefix prefix;
  // The key must exist, or the export below would fail with status 1 for the missing key and not
  // for the folder.
  ASSERT_EQ(RunRlxreg(prefix, {"add", "HKLM\\Software\\X"}), 0);
  const std::string big_endian = (prefix.root() / "big_endian.reg").string();
  // The length of 8 is needed because the text has NUL bytes: the mark FE FF, then R, E and G,
  // each with its high byte first.
  std::ofstream(big_endian, std::ios::binary) << std::string("\xFE\xFF\0R\0E\0G", 8);
  const std::string folder = prefix.root().string();
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  const Case cases[] = {
      {{"import", folder}, 1, "rlxreg: " + folder + " is a folder, not a .reg file\n"},
      {{"export", "HKLM\\Software\\X", folder}, 1, "rlxreg: " + folder + " is a folder, not a .reg file\n"},
      {{"import", big_endian},
       2,
       "rlxreg: " + big_endian +
           ": unknown encoding (UTF-16 big-endian); expected UTF-8, or UTF-16LE with a byte-order mark\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    std::string message;
    EXPECT_EQ(RunRlxreg(prefix, c.args, &message), c.exit_code);
    // The whole of stderr is compared, so an additional line or a missing newline fails as well.
    EXPECT_EQ(message, c.message);
  }
}

// Data on the command line takes only its own form: a REG_DWORD written
// with a leading zero is decimal, a REG_BINARY byte is two hex digits.
TEST(RlxregTest, AddStoresCommandLineDataExactly) {
  rlx_test::ScopedTempPrefix prefix;
  // Read as octal, 010 would be 8; the check below wants 10.
  ASSERT_EQ(RunRlxreg(prefix, {"add", "HKLM\\Software\\X", "/v", "N", "/t", "REG_DWORD", "/d", "010"}), 0);
  // "+f" has the right length of two, and a general number parser would take it as 15, so each
  // character has to be checked as a hex digit.
  EXPECT_EQ(RunRlxreg(prefix, {"add", "HKLM\\Software\\X", "/v", "B", "/t", "REG_BINARY", "/d", "+f"}), 2);
  RegKey key;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\X", kKeyRead, &key), kSuccess);
  std::uint32_t n = 0, size = 4;
  ASSERT_EQ(key.QueryValue("N", nullptr, &n, &size), kSuccess);
  EXPECT_EQ(n, 10u);
  // With no buffer this only asks whether B exists. The refused command must not leave a value,
  // even though its key was already there.
  EXPECT_EQ(key.QueryValue("B", nullptr, nullptr, &size), kErrorFileNotFound);
}

}  // namespace
}  // namespace platform
