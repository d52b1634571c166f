// The security recorded on the keys that the configuration stores create:
// exactly one access-allowed entry giving "EveryOne" (S-1-1-0) all access,
// no owner and no group, so the console of any user can rewrite them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "core/config/firewall_settings.h"
#include "core/config/net_rules_store.h"
#include "core/config/zones.h"
#include "core/util/ipv4_text.h"
#include "core/util/sec_attributes.h"
#include "platform/registry/reg_key.h"
#include "platform/security/security_descriptor.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

// Lets each configuration store create its keys, then opens every key listed for it and decodes
// the security recorded there. Cases pairs a store's write function with the paths that write is
// expected to create, and the test applies the same checks to all of them. A new store is covered
// by adding a case, with no change to the test body.
struct StoreKeysCase {
  const char* name;
  std::function<bool()> write;    // creates the keys below through the store
  std::vector<std::string> keys;  // under HKEY_LOCAL_MACHINE
};

std::vector<StoreKeysCase> Cases() {
  const std::string product = kProductKey;
  return {
      {"application rules",
       [] {
         std::vector<CAppRule> rules(1);
         rules[0].filename = "C:\\a.exe";
         rules[0].parent_filename = "-";
         return WriteAppRules(rules, 0);
       },
       {kAppsKey, kAppsKey + "\\0", kAppsKey + "\\0\\0"}},
      {"zones",
       [] {
         std::vector<CZone> zones = {CZone{"Home", ParseIpAddress("10.0.0.0"), ParseIpAddress("10.0.0.255")}};
         return WriteZones(zones, 0);
       },
       {kZonesKey, kZonesKey + "\\0"}},
      {"address list",
       [] {
         // A default address will do, since only the creation of the keys matters here and not the
         // values in them.
         std::vector<CAddrSpec> list(1);
         return SaveAddrList(list, 0);
       },
       {kAddrsKey, kAddrsKey + "\\0"}},
      {"network rules",
       [] {
         std::vector<CNetRule> rules(1);
         return RewriteNetRules(rules, 0);
       },
       {product + "\\NetCtrl\\Rules", product + "\\NetCtrl\\Rules\\0"}},
      {"settings",
       [] {
         CPromptQueueSettings prompt;
         CFirewallSettings settings(prompt);
         return settings.WriteAll();
       },
       {product, product + "\\NetCtrl"}},  // AppCtrl is written only where it exists
  };
}

TEST(StoreSecurityTest, CreatedKeysAllowEveryoneAllAccessAndNothingElse) {
  platform::Sid everyone;
  ASSERT_TRUE(platform::Sid::Parse("S-1-1-0", &everyone));
  for (const StoreKeysCase& store : Cases()) {
    SCOPED_TRACE(store.name);
    // A fresh prefix for each store, so that no key checked is left over from the case before.
    rlx_test::ScopedTempPrefix prefix;
    ASSERT_TRUE(store.write());
    for (const std::string& path : store.keys) {
      SCOPED_TRACE(path);
      RegKey key;
      // Reading a key's owner, group and DACL takes the read-control right; no access to its
      // values is asked for.
      ASSERT_EQ(platform::kSuccess, RegKey::Open(RegRoot::kLocalMachine, path, platform::kReadControl, &key));
      std::vector<std::uint8_t> bytes;
      ASSERT_EQ(platform::kSuccess, key.GetSecurity(&bytes));
      platform::SecurityDescriptor descriptor;
      ASSERT_TRUE(platform::SecurityDescriptor::FromSelfRelative(bytes.data(), bytes.size(), &descriptor));
      EXPECT_FALSE(descriptor.owner.has_value());
      EXPECT_FALSE(descriptor.group.has_value());
      EXPECT_FALSE(descriptor.sacl_present);
      // Present and having a value are separate facts: a DACL that is present but null grants
      // everyone access without any entry, which is not the form expected here. Both asserts also
      // guard the dereferences below.
      ASSERT_TRUE(descriptor.dacl_present);
      ASSERT_TRUE(descriptor.dacl.has_value());
      EXPECT_EQ(platform::kAclRevisionDs, descriptor.dacl->revision());
      ASSERT_EQ(1u, descriptor.dacl->entries().size());
      const platform::Ace& ace = descriptor.dacl->entries()[0];
      EXPECT_EQ(platform::kAccessAllowedAceType, ace.type);
      // No flags means that the entry is not inherited by subkeys, so each key has to carry its
      // own.
      EXPECT_EQ(0, ace.flags);
      EXPECT_EQ(kAllUsersAccess, ace.mask);
      EXPECT_EQ(everyone, ace.sid);
      // 8 bytes of ACL header + 4 of entry header + 4 of mask + 12 of SID = 28. The SID takes 12
      // because S-1-1-0 has a single subauthority.
      EXPECT_EQ(28u, descriptor.dacl->Size());  // header, entry header and mask, a 12-byte SID
    }
  }
}

}  // namespace
