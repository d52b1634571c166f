/*
 * Pins the byte layout of the agent's requests and replies. Encoded messages are compared with
 * literal bytes and fixed offsets, then passed to the decoders whole, shortened or altered, so
 * that an error shared by an encoder and its decoder still shows. Messages open with the same four
 * tag bytes and a command number, and decoding depends on tag, command and length together.
 */
#include "core/wire/agent_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AgentMessageTest, RequestsHaveTheirFixedLayouts) {
  const Bytes version = EncodeAgentVersionRequest();
  EXPECT_EQ((Bytes{0x41, 0x4C, 0x58, 0x52, 1, 0, 0, 0}), version);
  // The wire order is not the argument order: 0x1234 fills bytes 8..11 low byte first, while 0x99
  // comes only at 16..19, after a field holding 1.
  const Bytes process = EncodeAgentProcessRequest(0x1234, 0x99, 1);
  EXPECT_EQ(
      (Bytes{0x41, 0x4C, 0x58, 0x52, 3, 0, 0, 0, 0x34, 0x12, 0, 0, 1, 0, 0, 0, 0x99, 0, 0, 0, 1, 0, 0, 0}),
      process);
  Bytes digests;
  ASSERT_TRUE(EncodeAgentFileDigestRequest("C:\\a.exe", "-", &digests));
  // 528 is the 8-byte head plus two path fields of 260 bytes, so the parent path starts at 8 + 260
  // = 268 however short the program path is.
  ASSERT_EQ(528u, digests.size());
  EXPECT_EQ('C', digests[8]);
  EXPECT_EQ(0, digests[8 + 8]);
  EXPECT_EQ('-', digests[268]);
  EXPECT_EQ(0, digests[269]);
  AgentRequest request;
  ASSERT_TRUE(DecodeAgentRequest(digests, &request));
  EXPECT_EQ("C:\\a.exe", request.program_path);
  EXPECT_EQ("-", request.parent_path);
  // 259 characters fit with their NUL; 260 would be cut, so nothing is encoded.
  EXPECT_TRUE(EncodeAgentFileDigestRequest(std::string(259, 'a'), "-", &digests));
  EXPECT_FALSE(EncodeAgentFileDigestRequest(std::string(260, 'a'), "-", &digests));
  EXPECT_FALSE(EncodeAgentFileDigestRequest("-", std::string(300, 'b'), &digests));
  // Only the first tag byte differs from a valid request, so the refusal can come from nothing but
  // the tag.
  Bytes wrong_tag = process;
  wrong_tag[0] = 0;
  EXPECT_FALSE(DecodeAgentRequest(wrong_tag, &request));
}

TEST(AgentMessageTest, ProcessInfoReplyRoundTripsAndRejectsShortOrForeignReplies) {
  AgentProcessInfo info;
  info.found = 1;
  info.program_digest_valid = 1;
  info.program_path = "C:\\Program Files\\App\\app.exe";
  info.program_digest.fill(0xAB);
  info.parent_digest_valid = 1;
  info.parent_path = "C:\\Windows\\explorer.exe";
  info.parent_digest.fill(0xCD);
  const Bytes reply = EncodeAgentProcessInfo(kAgentCommandProcessInfo, info);
  // The parent block ends the record: its valid flag is at 308, its path at 312..571 and its
  // 20-byte digest at 572..591, which makes 592 bytes.
  ASSERT_EQ(592u, reply.size());
  // A reply carries the number after its request's: process requests send 3 and get 4, version
  // requests send 1 and get 2.
  EXPECT_EQ(4, reply[4]);
  EXPECT_EQ(1, reply[12]);
  EXPECT_EQ('C', reply[20]);
  EXPECT_EQ(0xAB, reply[280]);
  EXPECT_EQ(1, reply[308]);
  EXPECT_EQ('C', reply[312]);
  EXPECT_EQ(0xCD, reply[591]);
  AgentProcessInfo decoded;
  ASSERT_TRUE(DecodeAgentProcessInfo(kAgentCommandProcessInfo, reply, &decoded));
  EXPECT_EQ(info.program_path, decoded.program_path);
  EXPECT_EQ(info.parent_path, decoded.parent_path);
  EXPECT_EQ(info.program_digest, decoded.program_digest);
  EXPECT_EQ(info.parent_digest, decoded.parent_digest);

  EXPECT_FALSE(
      DecodeAgentProcessInfo(kAgentCommandProcessInfo, Bytes(reply.begin(), reply.end() - 1), &decoded));
  EXPECT_FALSE(
      DecodeAgentProcessInfo(kAgentCommandFileDigests, reply, &decoded));  // 592 is not a digest reply
  Bytes other_command = reply;
  other_command[4] = 6;
  EXPECT_FALSE(DecodeAgentProcessInfo(kAgentCommandProcessInfo, other_command, &decoded));

  // A path field without its NUL gives at most 259 characters.
  Bytes unterminated = reply;
  // This overwrites the whole field, bytes 20..279, so a decoder that searched on for a NUL would
  // run into the digest at 280.
  std::fill(unterminated.begin() + 20, unterminated.begin() + 280, 'x');
  ASSERT_TRUE(DecodeAgentProcessInfo(kAgentCommandProcessInfo, unterminated, &decoded));
  EXPECT_EQ(std::string(259, 'x'), decoded.program_path);

  const Bytes digest_reply = EncodeAgentProcessInfo(kAgentCommandFileDigests, info);
  EXPECT_EQ(600u, digest_reply.size());
  EXPECT_TRUE(DecodeAgentProcessInfo(kAgentCommandFileDigests, digest_reply, &decoded));
}

TEST(AgentMessageTest, VersionReply) {
  const Bytes reply = EncodeAgentVersionReply({1, 0, 42});
  EXPECT_EQ((Bytes{0x41, 0x4C, 0x58, 0x52, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0}), reply);
  AgentVersion version;
  ASSERT_TRUE(DecodeAgentVersionReply(reply, &version));
  EXPECT_EQ(42u, version.build);
  // Sixteen bytes end just before the build number at 16..19, so a reply lacking only its last
  // field is refused.
  EXPECT_FALSE(DecodeAgentVersionReply(Bytes(reply.begin(), reply.begin() + 16), &version));
}

}  // namespace
