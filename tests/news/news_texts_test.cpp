/*
 * Runs text, version, language and address rules over literal inputs, with no fixture or shared
 * state. News texts and update notices must both begin with the same exact header line. A notice
 * then yields a version and an address, and the later tests cover how versions are ordered and
 * which addresses may be opened. Details that one function lets through, such as a trailing
 * carriage return, turn up again as inputs to the others.
 */
#include "news/news_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(NewsTextTest, TextAfterTheHeader) {
  struct Case {
    std::string file;
    // nullopt means the header was refused; an empty string means it was accepted with nothing
    // after it.
    std::optional<std::string> text;
  };
  // Lines are joined without a separator, and the text ends at the first NUL. The s suffix keeps
  // that NUL inside the string; a plain literal would be cut there, and the case would lose the
  // bytes it is about.
  const Case cases[] = {
      {"NORVANE Vudizevi Zadozazo\nline one\nline two\n", "line oneline two"},
      // Carriage returns stay; only line feeds go.
      {"NORVANE Vudizevi Zadozazo\nline one\r\nline two\r\n", "line one\rline two\r"},
      {"NORVANE Vudizevi Zadozazo\n", ""},
      {"NORVANE Vudizevi Zadozazo\nafter\0hidden"s, "after"},
      // The header is compared whole and with its case.
      {"Norvane Vudizevi Zadozazo\nnews\n", std::nullopt},
      {"NORVANE Vudizevi Zadozazo\r\nnews\n", std::nullopt},
      {"NORVANE Vudizevi Zadozazo extra\nnews\n", std::nullopt},
      {"NORVANE Vudizevi Zadozazo\0junk\nnews\n"s, std::nullopt},
      // Without any line feed there is no header line.
      {"NORVANE Vudizevi Zadozazo", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NewsTextOf(c.file), c.text) << c.file;
}

TEST(NewsTextTest, UpdateNoticeLines) {
  auto notice = UpdateNoticeOf("NORVANE Vudizevi Zadozazo\n1.0.0.10\nhttps://d.example/setup.exe\n");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->version, "1.0.0.10");
  EXPECT_EQ(notice->download_url, "https://d.example/setup.exe");

  notice = UpdateNoticeOf("NORVANE Vudizevi Zadozazo\r\n1.0.0.10\r\nhttps://d.example/setup.exe\r\n");
  EXPECT_FALSE(notice) << "the header line keeps its carriage return";

  // Carriage returns after the header stay in the values. CompareVersions still reads such a
  // version by its leading digits, but IsOpenableDownloadUrl refuses such an address.
  notice = UpdateNoticeOf("NORVANE Vudizevi Zadozazo\n2.0.0.0\r\nhttps://d.example/a\r\n");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->version, "2.0.0.0\r");
  EXPECT_EQ(notice->download_url, "https://d.example/a\r");

  // A missing third line still gives a notice, with an empty address that IsOpenableDownloadUrl
  // turns down.
  notice = UpdateNoticeOf("NORVANE Vudizevi Zadozazo\n2.0.0.0");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->version, "2.0.0.0");
  EXPECT_EQ(notice->download_url, "");

  EXPECT_FALSE(UpdateNoticeOf("NORVANE VUDIZEVI ZADOZAZO\n2.0.0.0\n"));
  EXPECT_FALSE(UpdateNoticeOf(""));
}

TEST(CompareVersionsTest, FourNumericFields) {
  struct Case {
    const char* first;
    const char* second;
    // True only when first is strictly lower than second; equal versions give false.
    bool lower;
  };
  const Case cases[] = {
      {"1.0.0.9", "1.0.0.10", true},  // numbers, not texts
      {"1.0.0.10", "1.0.0.9", false},
      {"1.0.0.9", "1.0.0.9", false},
      {"1.1.0.2", "2.0.0.0", true},
      {"2.0.0.0", "1.9.9.9", false},
      {"1.0.0.9", "1.0.1", false},  // a missing field offers nothing
      {"1.0.1", "9.9.9.9", false},
      {"1.0.0.9", "1.0.0.10\r", true},  // fields are read from their leading digits
      {"1.0.0.9", "1.0.x.0", false},    // "x" reads as 0
      {"1.0.0.9", "1.0.0.9.5", false},  // everything after the third dot is the fourth field
      {"", "", false},
      {"1.0.0.0", "1.0.0.99999999999", true},  // an overlong field clamps
  };
  for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.first, c.second), c.lower) << c.first << " < " << c.second;
}

TEST(FindTranslationTest, ChoiceInOrder) {
  using platform::res::Translation;
  struct Case {
    std::vector<Translation> list;
    std::uint16_t language;
    // Whether a translation that shares only the primary language may be chosen before the neutral
    // ones.
    bool also_primary;
    Translation chosen;
  };
  // Each row removes the better matches to expose the next choice. 0x0409 and 0x0809 share the low
  // byte 0x09, English, and differ in the region. The third row turns also_primary off, so 0x0809
  // is passed over and the neutral 0x0000 wins. In the first row the exact match wins although it
  // stands second in the list.
  const Case cases[] = {
      {{{0x0407, 1252}, {0x0409, 1252}}, 0x0409, true, {0x0409, 1252}},  // exactly the user's
      {{{0x0407, 1252}, {0x0809, 1252}}, 0x0409, true, {0x0809, 1252}},  // same primary language
      {{{0x0407, 1252}, {0x0809, 1252}, {0x0000, 1200}}, 0x0409, false, {0x0000, 1200}},  // neutral
      {{{0x0407, 1252}, {0x0400, 1200}}, 0x040C, true, {0x0400, 1200}},  // low byte 0
      {{{0x0407, 1252}, {0x0009, 1200}, {0x0809, 1252}}, 0x040C, true, {0x0009, 1200}},  // English
      {{{0x0407, 1252}, {0x0809, 1252}}, 0x040C, true, {0x0809, 1252}},  // any English
      {{{0x0407, 1252}, {0x0410, 1252}}, 0x040C, true, {0x0407, 1252}},  // the first
  };
  for (const Case& c : cases) {
    // No list contains 0xFFFF, so a call that returned true without filling in the result would
    // fail the comparison.
    Translation chosen{0xFFFF, 0xFFFF};
    ASSERT_TRUE(FindTranslation(c.list, c.language, &chosen, c.also_primary));
    EXPECT_EQ(chosen, c.chosen) << std::hex << c.language << " chose " << chosen.language_id;
  }
  // With an empty list there is not even a first entry to fall back on, so the call fails and the
  // output keeps its old value.
  Translation untouched{1, 2};
  EXPECT_FALSE(FindTranslation({}, 0x0409, &untouched, true));
  EXPECT_EQ(untouched, (Translation{1, 2}));
}

TEST(DownloadUrlTest, OnlyCleanHttpsAddressesOpen) {
  EXPECT_TRUE(IsOpenableDownloadUrl("https://d.example/setup.exe"));
  // The scheme is matched without regard to case, and a query with percent escapes is accepted.
  EXPECT_TRUE(IsOpenableDownloadUrl("HTTPS://d.example/setup.exe?v=2&x=%20"));
  // Refused are other schemes, a scheme with no host after it, a space or control character
  // anywhere, an empty text and a plain file path.
  for (const char* url : {"http://d.example/setup.exe", "file:///C:/setup.exe", "https://", "https://d.example/a b",
                          "https://d.example/setup.exe\r", "javascript:alert(1)", "", "C:\\setup.exe"})
    EXPECT_FALSE(IsOpenableDownloadUrl(url)) << url;
}

}  // namespace
