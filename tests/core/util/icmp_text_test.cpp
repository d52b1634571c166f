// ICMP type and code names.
#include "core/util/icmp_text.h"

#include <gtest/gtest.h>

namespace {

// The table covers three shapes of text: a type alone, a type with its sub code in brackets, and
// ICMP_OTHER_TYPE for a type that has no name. Sub codes fall back on their own, so 3.12 is named
// while 3.13 keeps ICMP_UNREACH and reads [OTHER].
TEST(IcmpTypeTextTest, Names) {
  struct Case {
    // Held as int so that a failure prints "3.13"; a std::uint8_t would be streamed as a
    // character. The call below narrows both, and 255 is the largest value used.
    int type, code;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "ICMP_ECHOREPLY(echo reply)"},
      {0, 9, "ICMP_ECHOREPLY(echo reply)"},  // codes of other types are not named
      {3, 0, "ICMP_UNREACH[ICMP_UNREACH_NET](bad net)"},
      {3, 2, "ICMP_UNREACH[ICMP_UNREACH_PROTOCOL](bad protocol)"},
      {3, 12, "ICMP_UNREACH[ICMP_UNREACH_TOSHOST](bad tos for host)"},
      {3, 13, "ICMP_UNREACH[OTHER](Unknow Sub Code)"},
      {4, 0, "ICMP_SOURCEQUENCH(packet lost, slow down)"},
      {5, 3, "ICMP_REDIRECT(shorter route)[ICMP_REDIRECT_TOSHOST](for tos and host)"},
      {5, 4, "ICMP_REDIRECT(shorter route)[OTHER](Unknow Sub Code)"},
      {7, 0, "ICMP_OTHER_TYPE"},
      {8, 0, "ICMP_ECHO(echo service)"},
      {11, 1, "ICMP_TIMXCEED(time exceeded)[ICMP_TIMXCEED_REASS](ttl==0 in reass)"},
      {12, 0, "ICMP_PARAMPROB(ip header bad)[OTHER](Unknow Sub Code)"},
      {12, 1, "ICMP_PARAMPROB(ip header bad)[ICMP_PARAMPROB_OPTABSENT](req. opt. absent)"},
      {18, 0, "ICMP_MASKREPLY(address mask reply)"},
      {19, 0, "ICMP_OTHER_TYPE"},
      {255, 255, "ICMP_OTHER_TYPE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, IcmpTypeText(static_cast<std::uint8_t>(c.type), static_cast<std::uint8_t>(c.code)))
        << c.type << "." << c.code;
}

}  // namespace
