/*
 * Checks the security types against fixed byte strings and expected texts. A SID is parsed from
 * text or bytes and written back. SIDs go into the entries of an Acl, and owner, group and ACLs go
 * into a SecurityDescriptor, whose self-relative form is one flat buffer holding all its parts.
 * Because the bytes nest in this way, the sizes expected of ACLs and descriptors are sums of the
 * SID sizes. Failure cases matter as much as round trips: bad input must return false, and a
 * failed account lookup must also leave its output as it was.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/security/account.h"
#include "platform/security/acl.h"
#include "platform/security/security_descriptor.h"
#include "platform/security/sid.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SidTest, BinaryFormsMatchTheHostLayout) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  // The bytes are revision, sub-authority count, six authority bytes, then four bytes for each
  // sub-authority, so the length is 8 + 4 * count. For example, 544 is 0x220 and is stored as 20
  // 02 00 00, while the authority 1108152157446 is 0x010203040506 and keeps that byte order.
  const Case cases[] = {
      {"S-1-1-0", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"S-1-5-18", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}},
      {"S-1-5-32-544", {1, 2, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 0, 0x20, 0x02, 0, 0}},
      // A 48-bit authority is big-endian, sub-authorities little-endian.
      {"S-1-1108152157446-4294967295", {1, 1, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Sid sid;
    ASSERT_TRUE(Sid::Parse(c.text, &sid));
    EXPECT_EQ(sid.Bytes(), c.bytes);
    EXPECT_EQ(sid.Length(), c.bytes.size());
    EXPECT_EQ(sid.ToString(), c.text);
    Sid back;
    std::size_t used = 0;
    // The reader reports how many bytes it used, which a caller needs to find what follows a SID
    // inside a larger buffer.
    ASSERT_TRUE(Sid::FromBytes(c.bytes.data(), c.bytes.size(), &back, &used));
    EXPECT_EQ(used, c.bytes.size());
    EXPECT_EQ(back, sid);
  }
  EXPECT_EQ(EveryoneSid().Length(), 12u);
}

TEST(SidTest, RejectsMalformedTextAndBytes) {
  Sid sid;
  // Text with no sub-authority is refused, as is trailing punctuation. 4294967296 is 2^32, one
  // more than a sub-authority can hold, and the last text has 16 sub-authorities where a SID may
  // have at most 15.
  for (const char* text : {"", "S-1", "S-1-5", "S-2-5-18", "S-1-5-x", "S-1-5-18-", "X-1-5-18",
                           "S-1-5-4294967296", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
    EXPECT_FALSE(Sid::Parse(text, &sid)) << text;
  }
  const Bytes short_sid = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0};  // declares 2 sub-authorities, has 1
  EXPECT_FALSE(Sid::FromBytes(short_sid.data(), short_sid.size(), &sid, nullptr));
  const Bytes bad_revision = {2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_FALSE(Sid::FromBytes(bad_revision.data(), bad_revision.size(), &sid, nullptr));
}

TEST(AccountTest, WellKnownNamesResolveWithoutLookup) {
  struct Case {
    const char* name;
    const char* sid;
  };
  // Names match without regard to case, with or without their domain prefix.
  const Case cases[] = {
      {"EveryOne", "S-1-1-0"},
      {"everyone", "S-1-1-0"},
      {"SYSTEM", "S-1-5-18"},
      {"nt authority\\system", "S-1-5-18"},
      {"Administrators", "S-1-5-32-544"},
      {"BUILTIN\\Administrators", "S-1-5-32-544"},
      {"Users", "S-1-5-32-545"},
  };
  for (const Case& c : cases) {
    Sid sid;
    ASSERT_TRUE(LookupAccountName(c.name, &sid)) << c.name;
    EXPECT_EQ(sid.ToString(), c.sid) << c.name;
  }
  // The output starts with a known value so that the check after the loop can show that failed
  // lookups did not write to it. "BUILTIN\\SYSTEM" joins a known domain to a name of another one,
  // so the prefix has to be checked and not just stripped.
  Sid untouched = EveryoneSid();
  for (const char* unknown : {"", "Nobody Here", "BUILTIN\\SYSTEM", "Every one"}) {
    EXPECT_FALSE(LookupAccountName(unknown, &untouched)) << unknown;
  }
  EXPECT_EQ(untouched, EveryoneSid());
}

TEST(AccountTest, CurrentUserMapsToUidDerivedSid) {
  // The last part is the uid plus 1000, so uid 1000 gives S-1-5-21-0-0-0-2000.
  const std::string expected = "S-1-5-21-0-0-0-" + std::to_string(1000 + getuid());
  EXPECT_EQ(CurrentUserSid().ToString(), expected);
  // The test needs a user database entry for the running uid; without one it stops here.
  passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  Sid sid;
  ASSERT_TRUE(LookupAccountName(entry->pw_name, &sid));
  EXPECT_EQ(sid.ToString(), expected);
}

TEST(AclTest, OneAllowEntryForEveryoneIs28Bytes) {
  Acl acl;
  // The size adds up as 8 bytes of ACL header, 4 of entry header, 4 of mask and 12 of SID, 28 in
  // all. The entry's own size field counts only the last three, 20.
  ASSERT_TRUE(acl.AddAllowed(EveryoneSid(), 0x000F003F, kContainerInheritAce));
  const Bytes expected = {2,    0, 28,   0, 1, 0, 0, 0,  // header: revision 2, size 28, one entry
                          0,    2, 20,   0,              // allowed, container-inherit, entry size 20
                          0x3F, 0, 0x0F, 0,              // mask
                          1,    1, 0,    0, 0, 0, 0, 1, 0, 0, 0, 0};  // S-1-1-0
  EXPECT_EQ(acl.Size(), 28u);
  EXPECT_EQ(acl.Bytes(), expected);
}

// Entries are added out of order on purpose, and each mask is a distinct number that serves as a
// label for its entry when the order is read back.
TEST(AclTest, KeepsCanonicalOrder) {
  Acl acl;
  ASSERT_TRUE(acl.AddAllowed(EveryoneSid(), 1));
  ASSERT_TRUE(acl.AddAllowed(LocalSystemSid(), 2, kInheritedAce));
  ASSERT_TRUE(acl.AddDenied(AdministratorsSid(), 3, kInheritedAce));
  ASSERT_TRUE(acl.AddAllowed(AdministratorsSid(), 4));
  ASSERT_TRUE(acl.AddDenied(EveryoneSid(), 5));
  std::vector<std::uint32_t> masks;
  for (const Ace& ace : acl.entries()) masks.push_back(ace.mask);
  // explicit deny, explicit allows in the order added, inherited deny, inherited allow
  EXPECT_EQ(masks, (std::vector<std::uint32_t>{5, 1, 4, 3, 2}));
  EXPECT_FALSE(acl.AddAllowed(Sid(), 1));  // an empty SID is no trustee
}

TEST(SecurityDescriptorTest, SelfRelativeRoundTrip) {
  SecurityDescriptor sd;
  sd.control = kSeDaclProtected;
  sd.owner = AdministratorsSid();
  sd.group = LocalSystemSid();
  Acl dacl;
  dacl.AddAllowed(EveryoneSid(), kGenericRead);
  dacl.AddDenied(CurrentUserSid(), kGenericWrite, kObjectInheritAce);
  sd.SetDacl(dacl);
  sd.sacl_present = true;
  sd.sacl = Acl();

  const Bytes bytes = sd.ToSelfRelative();
  ASSERT_GE(bytes.size(), 20u);
  EXPECT_EQ(bytes[0], 1);
  // The control word is little-endian at offsets 2 and 3. The test put only kSeDaclProtected into
  // it directly; the self-relative and present bits have to be there as well once the descriptor
  // is written.
  const std::uint16_t control = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
  EXPECT_EQ(control, kSeSelfRelative | kSeDaclProtected | kSeDaclPresent | kSeSaclPresent);
  // The terms are the fixed header, the empty SACL (a bare ACL header), the DACL, the owner with
  // two sub-authorities and the group with one.
  EXPECT_EQ(bytes.size(), 20 + 8 + dacl.Size() + 16 + 12);

  SecurityDescriptor back;
  ASSERT_TRUE(SecurityDescriptor::FromSelfRelative(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back, sd);

  // A null DACL (present, no list) stays distinct from an absent one.
  SecurityDescriptor null_dacl;
  // With the flag set and no list, only the 20-byte header is written. Since back still holds the
  // DACL read above, the last check also shows that reading replaces old contents.
  null_dacl.dacl_present = true;
  const Bytes null_bytes = null_dacl.ToSelfRelative();
  EXPECT_EQ(null_bytes.size(), 20u);
  ASSERT_TRUE(SecurityDescriptor::FromSelfRelative(null_bytes.data(), null_bytes.size(), &back));
  EXPECT_TRUE(back.dacl_present);
  EXPECT_FALSE(back.dacl.has_value());
}

TEST(SecurityDescriptorTest, RejectsTruncatedOrMisdirectedBytes) {
  SecurityDescriptor sd;
  sd.owner = EveryoneSid();
  Acl dacl;
  dacl.AddAllowed(EveryoneSid(), 1);
  sd.SetDacl(dacl);
  const Bytes bytes = sd.ToSelfRelative();
  SecurityDescriptor out;
  // 19 is one byte short of the fixed header, and size - 1 cuts into the last part stored.
  for (std::size_t size : {std::size_t{0}, std::size_t{19}, bytes.size() - 1}) {
    EXPECT_FALSE(SecurityDescriptor::FromSelfRelative(bytes.data(), size, &out)) << size;
  }
  Bytes bad_offset = bytes;
  // Byte 4 is the low byte of the owner offset. The whole buffer is 20 + 28 + 12 = 60 bytes, so an
  // offset of at least 255 points outside it.
  bad_offset[4] = 0xFF;  // owner offset beyond the end
  EXPECT_FALSE(SecurityDescriptor::FromSelfRelative(bad_offset.data(), bad_offset.size(), &out));
  Bytes absolute = bytes;
  // The self-relative flag is 0x8000, the top bit of the control word's high byte, hence byte 3
  // and the mask 0x7F.
  absolute[3] &= 0x7F;  // self-relative bit cleared
  EXPECT_FALSE(SecurityDescriptor::FromSelfRelative(absolute.data(), absolute.size(), &out));
}

}  // namespace
}  // namespace platform
