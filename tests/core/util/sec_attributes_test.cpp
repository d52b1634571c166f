/*
 * Checks how access lists are built from account names and how the all-users security attributes
 * use them. Allow and Deny look up an account and collect an entry, and Build then lays the
 * entries out as one list with the denials first. The attributes object wraps a list with a single
 * entry for everyone, but yields a null pointer when the settings name a Windows 9x system, so its
 * users must accept null there.
 */
#include "core/util/sec_attributes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/util/system_info.h"
#include "platform/fs/prefix.h"
#include "platform/security/account.h"
#include "tests/support/temp_prefix.h"

namespace {

TEST(AclBuilderTest, OneEveryoneEntryMakesTwentyEightBytes) {
  CAclBuilder builder;
  ASSERT_TRUE(builder.Allow("EveryOne", kAllUsersAccess));
  EXPECT_EQ(builder.AclSize(), 28u);  // header 8 + entry 8 + SID 12
  const platform::Acl& acl = builder.Build();
  EXPECT_EQ(acl.Size(), 28u);
  ASSERT_EQ(acl.entries().size(), 1u);
  EXPECT_EQ(acl.entries()[0].mask, kAllUsersAccess);
  EXPECT_EQ(acl.entries()[0].sid, platform::EveryoneSid());
  EXPECT_EQ(acl.Bytes()[0], platform::kAclRevisionDs);
}

// The masks 1 to 4 number the calls. They come out as 2, 4, 1, 3: denials first, and call order
// kept within each group. Windows walks a list from the top, so an allow entry placed earlier
// could grant a right before its denial is reached.
TEST(AclBuilderTest, DenyEntriesPrecedeAllowEntries) {
  CAclBuilder builder;
  ASSERT_TRUE(builder.Allow("EveryOne", 1));
  ASSERT_TRUE(builder.Deny("SYSTEM", 2));
  ASSERT_TRUE(builder.Allow("Administrators", 3));
  ASSERT_TRUE(builder.Deny("EveryOne", 4));
  const platform::Acl& acl = builder.Build();
  ASSERT_EQ(acl.entries().size(), 4u);
  EXPECT_EQ(acl.entries()[0].mask, 2u);
  EXPECT_EQ(acl.entries()[1].mask, 4u);
  EXPECT_EQ(acl.entries()[2].mask, 1u);
  EXPECT_EQ(acl.entries()[3].mask, 3u);
  EXPECT_EQ(acl.entries()[0].type, platform::kAccessDeniedAceType);
  EXPECT_EQ(acl.entries()[2].type, platform::kAccessAllowedAceType);
}

TEST(AclBuilderTest, UnknownAccountAddsNothing) {
  CAclBuilder builder;
  EXPECT_FALSE(builder.Allow("No Such Group", kAllUsersAccess));
  // Even a name that resolves locally fails when it is looked up on a host that isn't known.
  EXPECT_FALSE(builder.Allow("EveryOne", kAllUsersAccess, "OTHERHOST"));
  EXPECT_TRUE(builder.empty());
  // Only the list header of 8 bytes is left, so the failed calls reserved no room.
  EXPECT_EQ(builder.AclSize(), 8u);
}

TEST(AllUsersSecurityTest, EveryoneAllowedOnTheNtLineOnly) {
  rlx_test::ScopedTempPrefix prefix;
  AllUsersSecurity nt;
  ASSERT_NE(nt.attributes(), nullptr);
  const platform::SecurityDescriptor& descriptor = nt.attributes()->descriptor;
  EXPECT_TRUE(descriptor.dacl_present);
  // A descriptor can say that a list is present and still carry none, which Windows treats as full
  // access for everyone. Hence both checks before the entries are read.
  ASSERT_TRUE(descriptor.dacl.has_value());
  ASSERT_EQ(descriptor.dacl->entries().size(), 1u);
  EXPECT_EQ(descriptor.dacl->entries()[0].sid, platform::EveryoneSid());

  // Opened without append, so these two lines replace the whole settings file.
  std::ofstream(prefix.root() / "settings") << "os_platform=1\nos_version=4.10\n";
  platform::SetPrefixRoot(prefix.root());  // drop the cached settings
  EXPECT_TRUE(IsWin9x());
  AllUsersSecurity win9x;
  EXPECT_EQ(win9x.attributes(), nullptr);
}

}  // namespace
