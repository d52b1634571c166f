#include <gtest/gtest.h>

#include <fstream>

#include "platform/process/process_table.h"
#include "sim/command_line.h"
#include "sim/commands.h"
#include "sim/engines.h"
#include "sim/sha1.h"
#include "tests/support/temp_prefix.h"

namespace sim {
namespace {

// Quotes group words and are dropped, and a backslash is an ordinary character, so Windows paths
// need no doubling in a scenario. An empty pair of quotes still yields an empty word, while a line
// holding only a comment yields none and succeeds. A quote left open makes the whole line fail.
TEST(CommandLineTest, SplitsWordsWithQuotesAndComments) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"process 10 \"C:\\Program Files\\a.exe\" C:\\b.exe",
       {"process", "10", "C:\\Program Files\\a.exe", "C:\\b.exe"}},
      {"  request pid=1\tport=80  # a comment", {"request", "pid=1", "port=80"}},
      {"# only a comment", {}},
      {"a \"\" b", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    ASSERT_TRUE(SplitWords(c.line, &words)) << c.line;
    EXPECT_EQ(c.words, words) << c.line;
  }
  std::vector<std::string> words;
  EXPECT_FALSE(SplitWords("process 1 \"C:\\open", &words));
}

// A refused value is distinct from a parsed zero. The limit of ParseNumber is inclusive, so 255
// passes and 256 does not, and trailing characters refuse the number instead of being cut off. The
// protocol bit needs a direction in the name, which is why plain tcp fails.
TEST(CommandLineTest, ValuesParseOrAreRefused) {
  EXPECT_EQ(0x0A000001u, ParseIpv4("10.0.0.1"));
  EXPECT_EQ(0xFFFFFFFFu, ParseIpv4("255.255.255.255"));
  for (const char* bad : {"10.0.0", "10.0.0.256", "1.2.3.4.5", "a.b.c.d", "", "1..2.3"}) {
    EXPECT_FALSE(ParseIpv4(bad)) << bad;
  }
  EXPECT_EQ(255u, ParseNumber("0xff", 255));
  EXPECT_FALSE(ParseNumber("256", 255));
  EXPECT_FALSE(ParseNumber("12x", 1000));
  EXPECT_EQ(8, ParseProtocolBit("udp-out"));
  EXPECT_EQ(17, ParseIpProtocol("UDP"));
  EXPECT_FALSE(ParseProtocolBit("tcp"));
}

// The README's command table: the usage in the first cell of each row of the
// table under "Scenario files and commands", grouped by verb in order.
std::vector<std::pair<std::string, std::string>> ReadmeUsages() {
  // An unreadable file is noted here and yields an empty list, on which the caller then stops.
  std::ifstream readme(RLX_SIM_README);
  EXPECT_TRUE(readme) << RLX_SIM_README;
  std::vector<std::pair<std::string, std::string>> usages;
  // A table row: "| `usage` | ...", with "\|" standing for "|" inside the
  // usage. (Read by hand: GCC 12 warns falsely inside <regex> under ASan.)
  bool in_section = false;
  std::string line;
  while (std::getline(readme, line)) {
    // Each second-level heading decides anew, so the section ends at the next one. Deeper headings
    // do not match, because their third character is not a blank.
    if (line.rfind("## ", 0) == 0) in_section = line == "## Scenario files and commands";
    if (!in_section || line.rfind("| `", 0) != 0) continue;
    // The usage begins at index 3, after the bar, the blank and the backtick. The search starts
    // one further on, so the usage holds at least one character.
    const std::size_t end = line.find("` |", 4);
    if (end == std::string::npos) continue;
    std::string usage;
    for (std::size_t i = 3; i < end; ++i) {
      // Only the backslash is dropped here; the next pass adds the bar. So a\|b in the README
      // becomes a|b.
      if (line[i] == '\\' && i + 1 < end && line[i + 1] == '|') continue;
      usage += line[i];
    }
    // For a usage of a single word no blank is found, and the whole text is the verb.
    const std::string verb = usage.substr(0, usage.find(' '));
    // Only neighbouring rows are joined, one usage per line. Rows of one verb that stand apart in
    // the README would give two entries and fail the comparison.
    if (!usages.empty() && usages.back().first == verb) {
      usages.back().second += "\n" + usage;
    } else {
      usages.emplace_back(verb, usage);
    }
  }
  return usages;
}

TEST(CommandTableTest, TheReadmeListsEveryVerbOfTheTableAndNoOther) {
  const auto readme = ReadmeUsages();
  ASSERT_FALSE(readme.empty());
  std::vector<std::pair<std::string, std::string>> table;
  for (const CommandVerb& verb : CommandVerbs()) {
    table.emplace_back(verb.verb, verb.usage);
    // Comparing addresses shows that the lookup returns this very entry. A verb listed twice would
    // fail here, since one name cannot lead to two entries.
    EXPECT_EQ(&verb, FindCommandVerb(verb.verb));
    EXPECT_NE(nullptr, verb.handler) << verb.verb;
  }
  // The vectors are compared in order, so the README must list the verbs in the same sequence as
  // the table, with identical usage text.
  EXPECT_EQ(readme, table);
  EXPECT_EQ(nullptr, FindCommandVerb("frobnicate"));
}

// Missing words are answered with the usage, a word that does not parse with its own text. The
// zero count shows that the failed commands queued nothing, and the request after them shows that
// the engines still work.
TEST(CommandTableTest, ACommandOfMissingWordsAnswersItsUsage) {
  Engines engines;  // not started: nothing is served, commands still run
  EXPECT_EQ("error: usage: process PID PROGRAM [PARENT] [ptag=0]", engines.Execute("process 12"));
  EXPECT_EQ("error: bad process id x", engines.Execute("process x C:\\a.exe"));
  EXPECT_EQ("error: bad ptag=y", engines.Execute("process 12 C:\\a.exe ptag=y"));
  EXPECT_EQ(0u, engines.app().QueuedEvents());
  EXPECT_EQ("ok\ntag=5", engines.Execute("request pid=12 tag=5"));
  EXPECT_EQ(1u, engines.app().QueuedEvents());
}

// A process-information request and the agent's answer to it.
AgentProcessInfo AskAgent(Agent& agent, std::uint32_t pid, std::uint32_t tag) {
  AgentProcessInfo info;
  EXPECT_TRUE(DecodeAgentProcessInfo(kAgentCommandProcessInfo,
                                     agent.Answer(EncodeAgentProcessRequest(pid, tag, 1)), &info));
  return info;
}

// The host table also has a process 500, so an agent that fell back to the host on a tag mismatch
// would be caught.
TEST(AgentTest, AScriptedProcessIsKnownOnlyUnderItsOwnTag) {
  platform::FakeProcessTable host;
  host.Add({500, 1, "/usr/bin/host-program"});
  platform::ScopedProcessTable installed(host);
  Engines engines;
  ASSERT_EQ("ok", engines.Execute("process 500 C:\\App\\app.exe C:\\Windows\\explorer.exe ptag=7"));
  ASSERT_EQ("ok", engines.Execute("process 600 C:\\App\\other.exe"));
  Agent& agent = engines.agent();

  const AgentProcessInfo same = AskAgent(agent, 500, 7);
  EXPECT_EQ(1u, same.found);
  EXPECT_EQ("C:\\App\\app.exe", same.program_path);
  EXPECT_EQ("C:\\Windows\\explorer.exe", same.parent_path);

  // An earlier process with the id 500: unknown, not the scripted one and
  // not the host's process of that id either.
  for (std::uint32_t other_tag : {0u, 6u, 8u}) {
    const AgentProcessInfo reused = AskAgent(agent, 500, other_tag);
    EXPECT_EQ(0u, reused.found) << other_tag;
    EXPECT_EQ("", reused.program_path) << other_tag;
    EXPECT_EQ("", reused.parent_path) << other_tag;
    EXPECT_EQ(0u, reused.program_digest_valid) << other_tag;
  }
  EXPECT_EQ(1u, AskAgent(agent, 600, 0).found);  // the tag defaults to 0
  EXPECT_EQ(0u, AskAgent(agent, 600, 1).found);
}

// The lengths exercise the padding. 56 bytes plus the marker byte and the 8-byte length make 65,
// one more than a 64-byte block, so a second block is needed. A million bytes are exactly 15625
// blocks, so the padding fills a block of its own.
TEST(Sha1Test, KnownDigests) {
  rlx_test::ScopedTempDir dir;
  struct Case {
    std::string content;
    const char* hex;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    const auto file = dir.path() / "data";
    // Opening the file again empties it, and the temporary stream is closed at the end of this
    // statement, so the digest is taken over this case's content alone.
    std::ofstream(file, std::ios::binary) << c.content;
    Sha1Digest digest{};
    ASSERT_TRUE(Sha1OfFile(file, &digest));
    std::string hex;
    for (std::uint8_t byte : digest) {
      static const char kDigits[] = "0123456789abcdef";
      // The high half of the byte comes first: 0xda gives d, then a.
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    EXPECT_EQ(c.hex, hex) << c.content.size();
  }
  Sha1Digest digest{};
  // A file that cannot be read is a failure, not the digest of empty content.
  EXPECT_FALSE(Sha1OfFile(dir.path() / "missing", &digest));
}

}  // namespace
}  // namespace sim
