/*
 * Checks how FormatText replaces %1 to %9 with the numbered arguments and leaves other percent
 * signs alone.
 */
#include "platform/res/format_text.h"

#include <gtest/gtest.h>

namespace platform::res {
namespace {

TEST(FormatTextTest, InsertsArgumentsByNumber) {
  struct Case {
    const char* pattern;
    std::vector<std::string> args;
    const char* expected;
  };
  // An argument that isn't there becomes empty text. In "%%1" the first percent sign stays and the
  // following %1 is replaced, giving "%x". Inserted text isn't scanned again.
  const Case cases[] = {
      {"%1 blocked %2", {"app.exe", "port 80"}, "app.exe blocked port 80"},
      {"%2 before %1, %1 again", {"a", "b"}, "b before a, a again"},
      {"no arguments", {"unused"}, "no arguments"},
      {"missing: [%3]", {"a", "b"}, "missing: []"},
      {"%9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
      {"%10", {"one"}, "one0"},  // one digit only
      {"100%", {"x"}, "100%"},
      {"%% and %0 and % 1", {"x"}, "%% and %0 and % 1"},
      {"%%1", {"x"}, "%x"},
      // An inserted "%1" is text, not a placeholder.
      {"%1/%2", {"%2", "b"}, "%2/b"},
      {"", {"x"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatText(c.pattern, c.args), c.expected) << c.pattern;
}

}  // namespace
}  // namespace platform::res
