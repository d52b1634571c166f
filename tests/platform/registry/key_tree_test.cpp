// The mirror's containers against plain models: a key's values (one block
// of records and bytes, which may sit in its node's own allocation), its
// sub-keys (sorted names with folded prefixes beside them), and the name
// comparison every lookup runs.
#include "platform/registry/key_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// Equal names differing only in the case of byte `at`, and names differing
// in byte `at` itself, for every size up to 40 and every position: the
// compare takes different paths by size (word pairs, half-word pairs,
// memcmp) before its case-blind walk.
TEST(RegNameEqualTest, EverySizeAndPosition) {
  for (std::size_t size = 1; size <= 40; ++size) {
    const std::string base(size, 'k');
    EXPECT_TRUE(RegNameEqual(base, base)) << size;
    EXPECT_FALSE(RegNameEqual(base, base + "k")) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string upper = base, other = base, near = base;
      upper[at] = 'K';
      other[at] = 'x';
      near[at] = 'k' ^ 0x20 ^ 0x01;  // not a case variant of 'k'
      EXPECT_TRUE(RegNameEqual(base, upper)) << size << " at " << at;
      EXPECT_TRUE(RegNameEqual(upper, base)) << size << " at " << at;
      EXPECT_FALSE(RegNameEqual(base, other)) << size << " at " << at;
      EXPECT_FALSE(RegNameEqual(base, near)) << size << " at " << at;
    }
  }
  EXPECT_TRUE(RegNameEqual("", ""));
  // Only ASCII letters fold.
  EXPECT_FALSE(RegNameEqual("\xC9t\xC9", "\xE9t\xE9"));
  EXPECT_FALSE(RegNameEqual("[", "{"));
}

struct ModelValue {
  std::string name;
  RegType type;
  std::string data;
  std::int64_t order;
};

void ExpectSame(const ValueList& list, const std::vector<ModelValue>& model, int step) {
  ASSERT_EQ(list.size(), model.size()) << "step " << step;
  for (std::size_t i = 0; i < model.size(); ++i) {
    const ValueList::Ref value = list[i];
    EXPECT_EQ(value.name, model[i].name) << "step " << step;
    EXPECT_EQ(value.type, model[i].type) << "step " << step;
    EXPECT_EQ(value.data, model[i].data) << "step " << step;
    EXPECT_EQ(value.order, model[i].order) << "step " << step;
    EXPECT_EQ(list.Find(RegNameFold(model[i].name)), i) << "step " << step;
  }
}

// Random puts (new values, same-size and other-size replacements, names in
// another case) and removes, with copies, moves and packing into a node's
// storage along the way, against a vector of values.
TEST(ValueListTest, FollowsAModelThroughPutsRemovesCopiesAndPacking) {
  const std::vector<std::string> names = {"",         "A",          "Flags",    "PortStart", "portstart2",
                                          "NumConn",  "AddrStart",  "AddrEnd",  "Zone",      "Name",
                                          "Response", std::string(70, 'v'), std::string(63, 'w')};
  std::mt19937 random(12);
  ValueList list;
  std::vector<ModelValue> model;
  std::vector<std::vector<std::byte>> storages;  // kept as long as a list may use them
  std::int64_t next_order = 0;
  for (int step = 0; step < 3000; ++step) {
    std::string name = names[random() % names.size()];
    if (random() % 2 == 0) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto in_model = std::find_if(model.begin(), model.end(),
                                 [&](const ModelValue& value) { return RegNameFold(value.name) == RegNameFold(name); });
    const int what = static_cast<int>(random() % 10);
    if (what < 6) {
      const std::size_t size = random() % 3 == 0 && in_model != model.end() ? in_model->data.size() : random() % 200;
      const std::string data(size, static_cast<char>('a' + step % 26));
      const RegType type = static_cast<RegType>(random() % 12);
      list.Put(name, type, data, next_order);
      if (in_model == model.end()) {
        model.push_back({name, type, data, next_order});
      } else {
        in_model->type = type;
        in_model->data = data;
      }
      ++next_order;
    } else if (what < 8) {
      list.Remove(name);
      if (in_model != model.end()) model.erase(in_model);
      EXPECT_EQ(list.Find(name), list.size()) << "step " << step;
    } else if (what == 8) {
      ValueList copy(list);
      list = std::move(copy);
    } else {
      storages.emplace_back(list.PackedSize() + 8);
      list.PackInto(storages.back().data());
      EXPECT_TRUE(list.packed() || list.empty());
      ValueList moved(std::move(list));  // a packed block is copied, not taken
      list = ValueList(moved);
    }
    ExpectSame(list, model, step);
    for (std::string_view absent : {"Absent", "Zon", "Flag"}) EXPECT_EQ(list.Find(absent), list.size());
  }
}

// One value rewritten through sizes up and down, beside none, one or a few
// small values, in a list copied before each rewrite (as a commit copies
// the keys it changes: exactly the bytes in use) or kept: the block grows
// and drops the old bytes while the value being rewritten is most of it.
TEST(ValueListTest, RewritesOfOneValueThroughSizesUpAndDown) {
  for (int neighbours : {0, 1, 3, 20}) {
    ValueList list;
    std::vector<ModelValue> model;
    for (int i = 0; i < neighbours; ++i) {
      list.Put("N" + std::to_string(i), kRegDword, "abcd", i);
      model.push_back({"N" + std::to_string(i), kRegDword, "abcd", i});
    }
    list.Put("Text", kRegSz, "", 10);
    model.push_back({"Text", kRegSz, "", 10});
    for (int round = 0; round < 200; ++round) {
      const std::string data(static_cast<std::size_t>((round * 37) % 300), static_cast<char>('a' + round % 26));
      if (round % 3 != 0) list = ValueList(list);
      list.Put("text", kRegSz, data, 99);
      model.back().data = data;
      ExpectSame(list, model, neighbours * 1000 + round);
    }
  }
}

TEST(ValueListTest, SortByOrderPutsLoadedValuesInWriteOrder) {
  ValueList list;
  list.Append("third", kRegDword, "3333", 30);
  list.Append("first", kRegSz, "1", 10);
  list.Append("second", kRegBinary, "", 20);
  list.SortByOrder();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "first");
  EXPECT_EQ(list[1].name, "second");
  EXPECT_EQ(list[2].data, "3333");
}

// Inserts in and out of order, renames by case, erases and a load sorted
// once, against a map in the same order; every name and some absent ones
// are looked up. Names share long prefixes, so the folded prefixes tie.
TEST(ChildListTest, FollowsAModelThroughInsertsErasesAndLoads) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back(std::to_string(i * 7919 % 1000));
  for (int i = 0; i < 40; ++i) names.push_back("LongPrefixName" + std::to_string(i));
  for (int i = 0; i < 10; ++i) names.push_back(std::string(i, 'a') + "\x01" + std::to_string(i));
  names.push_back("ab");
  names.push_back(std::string("ab\0", 3));
  names.push_back("\xFFz");
  names.push_back("Zz");
  std::mt19937 random(7);
  ChildList list;
  std::map<std::string, std::int64_t, RegNameLess> model;
  auto check = [&](int step) {
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    std::size_t i = 0;
    for (const auto& [name, id] : model) {
      EXPECT_EQ(list[i].name, name) << "step " << step;
      EXPECT_EQ(list[i].id, id) << "step " << step;
      auto found = list.find(RegNameFold(name));
      ASSERT_NE(found, list.end()) << name;
      EXPECT_EQ(found->id, id);
      ++i;
    }
    for (std::string_view absent : {"", "LongPrefixName", "LongPrefixName400", "a", "1000", "abc"})
      EXPECT_EQ(list.find(absent) == list.end(), model.find(std::string(absent)) == model.end()) << absent;
  };
  for (int step = 0; step < 2000; ++step) {
    std::string name = names[random() % names.size()];
    if (random() % 3 == 0) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (random() % 4 == 0) {
      list.erase(name);
      model.erase(name);
    } else {
      list.insert_or_assign(name, step);
      model.erase(name);
      model.emplace(name, step);
    }
    if (step % 50 == 0) check(step);
  }
  check(2000);

  ChildList loaded;
  for (auto it = model.rbegin(); it != model.rend(); ++it) loaded.Append(it->first, it->second);
  loaded.Sort();
  list = loaded;
  check(2001);
}

// Lookups by turns in two lists holding the same names under other ids,
// in name order, in number order (as list readers go) and at random, with
// absent names and a list changed between lookups: each finds its own
// list's entry, whatever the lookups before it found.
TEST(ChildListTest, FindsTheRightEntryWhateverWasLookedUpBefore) {
  ChildList first, second;
  for (int i = 0; i < 300; ++i) {
    first.Append(std::to_string(i), i);
    second.Append(std::to_string(i), 1000 + i);
  }
  first.Sort();
  second.Sort();
  std::vector<std::string> order;
  for (int i = 0; i < 300; ++i) order.push_back(std::to_string(i));
  std::vector<std::string> sorted = order;
  std::sort(sorted.begin(), sorted.end(), RegNameLess());
  std::vector<std::string> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  for (const std::vector<std::string>* names : {&order, &sorted, &shuffled}) {
    for (const std::string& name : *names) {
      auto in_first = first.find(name);
      ASSERT_NE(in_first, first.end()) << name;
      EXPECT_EQ(in_first->id, std::stoi(name));
      EXPECT_EQ(first.find(name + "x"), first.end());
      auto in_second = second.find(name);
      ASSERT_NE(in_second, second.end()) << name;
      EXPECT_EQ(in_second->id, 1000 + std::stoi(name));
    }
  }
  // The entries move under the names last found: every lookup still
  // finds the entry of its own name.
  first.find("10");
  first.erase("100");
  first.erase("101");
  EXPECT_EQ(first.find("100"), first.end());
  EXPECT_EQ(first.find("101"), first.end());
  ASSERT_NE(first.find("102"), first.end());
  EXPECT_EQ(first.find("102")->id, 102);
  first.insert_or_assign("1000", 5);
  ASSERT_NE(first.find("1000"), first.end());
  EXPECT_EQ(first.find("1000")->id, 5);
  EXPECT_EQ(first.find("103")->id, 103);
}

// A tree copied before a change keeps the values it had, also for keys
// whose values sit in their node's storage; packing keeps every value.
TEST(KeyTreeTest, PackedKeysStayWithTheTreeThatHoldsThem) {
  KeyTree tree;
  KeyNode root;
  root.id = 1;
  tree.Insert(std::make_shared<KeyNode>(root));
  tree.set_root_id(1);
  KeyNode key;
  key.id = 2;
  key.parent = 1;
  key.name = "Rule";
  tree.AddKey(key);
  for (int i = 0; i < 20; ++i) tree.PutValue(2, StoredValue{"V" + std::to_string(i), kRegDword, "abcd", i});
  const std::vector<std::int64_t> ids = {2, 2, 3};
  tree.Pack(ids);
  ASSERT_TRUE(tree.Find(2)->values.packed());

  KeyTree before = tree;
  tree.PutValue(2, StoredValue{"V3", kRegSz, std::string(300, 'x'), 3});  // outgrows the node's storage
  tree.PutValue(2, StoredValue{"V4", kRegDword, "efgh", 4});             // the same size, in place
  tree.RemoveValue(2, "v0");
  tree.Pack(ids);

  const ValueList& old_values = before.Find(2)->values;
  ASSERT_EQ(old_values.size(), 20u);
  EXPECT_EQ(old_values[3].data, "abcd");
  EXPECT_EQ(old_values[4].data, "abcd");
  const ValueList& new_values = tree.Find(2)->values;
  ASSERT_EQ(new_values.size(), 19u);
  EXPECT_TRUE(new_values.packed());
  EXPECT_EQ(new_values[new_values.Find("V3")].data, std::string(300, 'x'));
  EXPECT_EQ(new_values[new_values.Find("V4")].data, "efgh");
  EXPECT_EQ(new_values.Find("V0"), new_values.size());
  EXPECT_EQ(tree.Child(tree.Find(1), "RULE"), tree.Find(2));
}

// Keys loaded packed side by side and held by this tree alone (a change
// works in the node itself, not in a copy), whose values then grow, shrink
// or are removed and put again, a few changes per commit with the keys
// packed again after each: a write past a key's block would land in a
// neighbour's, so every key is checked against a model after every change.
// Some rounds take a copy of the tree now and then (a shared node is
// copied out of its storage first).
TEST(KeyTreeTest, ValuesGrowingInPackedKeysStayInsideTheirKey) {
  struct Change {
    const char* value;
    std::size_t size;  // of the new data; ignored by a remove
    bool remove = false;
  };
  std::vector<std::vector<Change>> commits = {
      {{"V1", 5}, {"V1", 6}, {"V1", 30}, {"V1", 31}},
      {{"V0", 4}, {"V0", 300}, {"V2", 1}, {"V0", 301}},
      {{"V3", 0, true}, {"V2", 2}, {"V2", 200}, {"New", 17}, {"New", 18}},
      {{"V1", 1000}, {"V0", 0, true}, {"V0", 8}, {"V0", 9}, {"V4", 90}},
      {{"V1", 1}, {"V4", 2}, {"V4", 3}, {"V4", 64}, {"V1", 2}},
  };
  // One byte more at a time, until the block's spare room runs out.
  std::vector<Change>& creeping = commits.emplace_back();
  for (std::size_t size = 10; size < 80; ++size) creeping.push_back({"V2", size});
  for (int copy_every : {0, 2, 3}) {
    SCOPED_TRACE(copy_every);
    KeyTree tree;
    std::map<std::int64_t, std::map<std::string, std::string>> model;
    KeyNode root;
    root.id = 1;
    tree.Insert(std::make_shared<KeyNode>(root));
    tree.set_root_id(1);
    const std::vector<std::int64_t> ids = {2, 3, 4, 5, 6, 7, 8, 9};
    for (std::int64_t id : ids) {
      auto key = std::make_shared<KeyNode>();
      key->id = id;
      key->parent = 1;
      key->name = "K" + std::to_string(id);
      for (int i = 0; i < 5; ++i) {
        const std::string name = "V" + std::to_string(i);
        const std::string data(4, static_cast<char>('a' + id));
        key->values.Append(name, kRegDword, data, i);
        model[id][name] = data;
      }
      tree.Insert(std::move(key));  // packed, as a load leaves it
      ASSERT_TRUE(tree.Find(id)->values.packed());
    }
    KeyTree kept;
    int step = 0;
    for (const std::vector<Change>& commit : commits) {
      for (const Change& change : commit) {
        for (std::int64_t id : ids) {
          ++step;
          if (copy_every != 0 && step % copy_every == 0) kept = tree;
          if (change.remove) {
            tree.RemoveValue(id, change.value);
            model[id].erase(change.value);
          } else {
            const std::string data(change.size, static_cast<char>('A' + step % 26));
            tree.PutValue(id, StoredValue{change.value, kRegSz, data, 100 + step});
            model[id][change.value] = data;
          }
          for (const auto& [checked, values] : model) {
            const ValueList& list = tree.Find(checked)->values;
            ASSERT_EQ(list.size(), values.size()) << "key " << checked << " step " << step;
            for (const auto& [name, data] : values) {
              const std::size_t at = list.Find(name);
              ASSERT_LT(at, list.size()) << name << " of key " << checked << " step " << step;
              EXPECT_EQ(list[at].data, data) << name << " of key " << checked << " step " << step;
            }
          }
        }
      }
      tree.Pack(ids);  // as after a commit: the changed keys packed again
    }
  }
}


// Keys of megabytes in all, loaded whole (InsertAll) or packed after a
// commit (Pack), share one block: they lie in the order given, and each
// stays readable in every tree that holds it, whichever tree changed or
// dropped it first (the block is freed with its last key).
TEST(KeyTreeTest, KeysPackedIntoOneBlockLieInOrderAndOutliveTheirTree) {
  constexpr std::int64_t kKeys = 3000;  // of a kilobyte of values each
  auto data_of = [](std::int64_t id) { return std::string(1000, static_cast<char>('a' + id % 26)); };
  for (const bool load : {true, false}) {
    SCOPED_TRACE(load ? "InsertAll" : "Pack");
    auto tree = std::make_unique<KeyTree>();
    KeyNode root;
    root.id = 1;
    tree->Insert(std::make_shared<KeyNode>(root));
    tree->set_root_id(1);
    // Walk order differs from id order: the ids run backwards.
    std::vector<std::int64_t> order;
    for (std::int64_t id = kKeys + 1; id >= 2; --id) order.push_back(id);
    std::vector<std::shared_ptr<KeyNode>> nodes;
    for (std::int64_t id : order) {
      auto key = std::make_shared<KeyNode>();
      key->id = id;
      key->parent = 1;
      key->name = "K" + std::to_string(id);
      key->values.Append("Data", kRegBinary, data_of(id), 0);
      if (load) {
        nodes.push_back(std::move(key));
      } else {
        tree->AddKey(*key);
        tree->PutValue(id, StoredValue{"Data", kRegBinary, data_of(id), 0});
      }
    }
    if (load) {
      tree->InsertAll(nodes);
    } else {
      tree->Pack(order);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      ASSERT_TRUE(tree->Find(order[i])->values.packed());
      if (i > 0) {
        EXPECT_LT(tree->Find(order[i - 1]), tree->Find(order[i]));
      }
    }

    KeyTree kept = *tree;
    for (std::int64_t id = 2; id <= kKeys + 1; id += 2) {
      tree->PutValue(id, StoredValue{"Data", kRegBinary, "changed", 0});
    }
    tree->RemoveKey(3);
    tree.reset();
    for (std::int64_t id = 2; id <= kKeys + 1; ++id) {
      const KeyNode* key = kept.Find(id);
      ASSERT_NE(key, nullptr);
      ASSERT_EQ(key->values.size(), 1u);
      ASSERT_EQ(key->values[0].data, data_of(id)) << id;
    }
  }
}

}  // namespace
}  // namespace platform
