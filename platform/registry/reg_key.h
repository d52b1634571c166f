// Registry keys: the calls the system makes on the host registry, over
// hives shared by every process of the prefix.
//
//   RegKey key;
//   RegDisposition how;
//   if (RegKey::Create(RegRoot::kLocalMachine, "Software\\Vendor\\App", kKeyAllAccess,
//                      nullptr, &key, &how) == kSuccess) {
//     std::uint32_t flags = 1;
//     key.SetValue("Flags", kRegDword, &flags, sizeof flags);
//   }
//
// Paths are backslash-separated and relative to the root or key they start
// from. Key and value names compare without ASCII case and keep the case
// they were created with. Every call returns a platform Status: kSuccess,
// kErrorFileNotFound (no such key or value), kErrorAccessDenied (the
// handle lacks the right, or the host would refuse), kErrorInvalidHandle
// (a closed handle), kErrorKeyDeleted (the key is gone), kErrorMoreData,
// kErrorNoMoreItems, kErrorInvalidParameter, kErrorTimeout (other writers
// held the hive too long), kErrorBadDb (a damaged hive).
//
// Threads: a handle may be used from any thread, also from several at
// once. Writes outside a Transaction (transaction.h) are each one durable
// commit; reads see other processes' commits without any call to refresh.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/registry/registry_types.h"
#include "platform/registry/store_failure.h"  // FirstRegistryStoreFailure, part of this interface
#include "platform/security/security_descriptor.h"

namespace platform {

class Hive;

// What RegKey::WalkTree hands each key and value to.
class KeyWalkVisitor {
 public:
  // A key, by its path below the key the walk started at ("" for that key
  // itself; names as created, joined with '\'). Its values follow.
  virtual Status Key(std::string_view sub_path) = 0;
  // A value of the key given last; the bytes are valid during the call.
  virtual Status Value(std::string_view name, RegType type, std::string_view data) = 0;

 protected:
  ~KeyWalkVisitor() = default;
};

class RegKey {
 public:
  RegKey() = default;  // not open
  RegKey(RegKey&&) noexcept = default;
  RegKey& operator=(RegKey&&) noexcept = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  // Opens an existing key; never creates. An empty path opens the root.
  // `access` is recorded on the handle and checked by each call below.
  static Status Open(RegRoot root, std::string_view path, RegAccess access, RegKey* out);
  // Opens the key, creating it and any missing keys on the way. Each key it
  // creates records `attributes`' descriptor (self-relative); keys that
  // existed keep theirs. `attributes` and `disposition` may be null.
  static Status Create(RegRoot root, std::string_view path, RegAccess access,
                       const SecurityAttributes* attributes, RegKey* out, RegDisposition* disposition);

  // The same, relative to this key. CreateSubKey needs kKeyCreateSubKey on
  // this handle when it has to create a key.
  Status OpenSubKey(std::string_view path, RegAccess access, RegKey* out) const;
  Status CreateSubKey(std::string_view path, RegAccess access, const SecurityAttributes* attributes,
                      RegKey* out, RegDisposition* disposition) const;

  // Reads a value (kKeyQueryValue); "" is the default value. *size is the
  // buffer's size on entry and the value's size on return. With a null
  // `data` only type and size are reported. A buffer that is too small
  // gives kErrorMoreData with the needed size in *size and the buffer left
  // untouched. `type` may be null.
  Status QueryValue(std::string_view name, RegType* type, void* data, std::uint32_t* size) const;
  // Reads several values of the key in one call, each as QueryValue would
  // (its status in its entry), all of one committed state of the key. The
  // call fails only for the key itself (a closed handle, a deleted key,
  // no kKeyQueryValue). Names listed in the order they were written are
  // found fastest.
  Status QueryValues(std::span<RegValueRead> reads) const;
  // The same without a copy, for a reader of thousands of keys: inside a
  // ReadSnapshot of the key's hive (snapshot.h), each found value's
  // `in_place` is set to its bytes as the registry holds them, valid until
  // the snapshot ends, and its size to their count; `data` is not used and
  // there is no kErrorMoreData. Outside a snapshot, and in a transaction
  // of the calling thread, nothing is read: kErrorNotSupported, and the
  // caller reads copies with QueryValues.
  Status QueryValuesInPlace(std::span<RegValueRead> reads) const;
  // Writes a value byte for byte (kKeySetValue). A kRegDword of any size
  // but 4 is refused with kErrorInvalidParameter; texts are stored as
  // given, so a kRegSz should carry its terminating NUL. Writing the type
  // and bytes the value already holds changes nothing (outside a
  // transaction: no commit, the change count stays).
  Status SetValue(std::string_view name, RegType type, const void* data, std::uint32_t size) const;
  // Deletes a value (kKeySetValue); kErrorFileNotFound when absent.
  Status DeleteValue(std::string_view name) const;

  // Deletes the sub-key at `path` (an empty path: this key).
  // kErrorAccessDenied while it has sub-keys, and for a hive's root.
  Status DeleteSubKey(std::string_view path) const;
  // Deletes the sub-key at `path` and everything below it; with an empty
  // path, this key's values and sub-keys while the key stays. Needs
  // kDelete, kKeyEnumerateSubKeys and kKeyQueryValue.
  Status DeleteTree(std::string_view path) const;

  // Sub-keys (kKeyEnumerateSubKeys) in order of their names compared
  // without case, values (kKeyQueryValue) in the order they were first
  // written; kErrorNoMoreItems past the end. The order is stable while the
  // key is not changed. Out-parameters of EnumValue may be null.
  Status EnumSubKey(std::uint32_t index, std::string* name) const;
  Status EnumValue(std::uint32_t index, std::string* name, RegType* type,
                   std::vector<std::uint8_t>* data) const;
  // Hands this key and every key below it to `visitor`, depth first: the
  // sub-keys of each key in the order EnumSubKey lists them, after the
  // key's values in the order EnumValue lists them; all of one commit.
  // For an export of a hive of any size: the keys are read from the
  // hive's file on a connection of the call's own, one key at a time, and
  // none is loaded into this process's copy of the hive. It reads
  // committed data, so in a transaction of the calling thread it gives
  // kErrorNotSupported. Needs kKeyEnumerateSubKeys and kKeyQueryValue.
  // kErrorKeyDeleted when the key is gone; the first status other than
  // kSuccess that the visitor returns ends the walk and is returned.
  Status WalkTree(KeyWalkVisitor* visitor) const;
  // Counts and longest lengths (kKeyQueryValue).
  Status QueryInfo(RegKeyInfo* info) const;
  // The descriptor recorded when the key was created (self-relative
  // bytes), empty when it was created without one (kReadControl).
  Status GetSecurity(std::vector<std::uint8_t>* descriptor) const;

  // Closes the handle; later calls give kErrorInvalidHandle.
  void Close();
  bool is_open() const { return hive_ != nullptr; }
  RegAccess access() const { return access_; }

 private:
  Status Check(RegAccess needed) const;

  std::shared_ptr<Hive> hive_;
  std::int64_t id_ = 0;
  RegAccess access_ = 0;
};

// How many RegKey calls (Open, Create and every member call on an open
// handle) the calling thread has made so far. Tests measure the work of a
// reader with it, in calls rather than on the clock. Never reset; take the
// difference of two readings. One thread-local increment per call.
std::uint64_t RegistryCallsOnThisThread();

// A number that moves whenever any process of the prefix commits a change
// to the hive of `root` (this process's own commits included), for callers
// that keep a parsed copy of registry data: the copy is current while the
// number stays the same. One atomic load after the hive is open. Any
// thread.
Status RegistryChangeCount(RegRoot root, std::uint64_t* count);

}  // namespace platform
