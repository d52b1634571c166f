// Registry key handles: rights checks, and each call handed to the hive
// of the handle. Thread rules in reg_key.h: any thread, also several at
// once; the hive does the locking.
#include "platform/registry/reg_key.h"

#include "platform/registry/hive.h"
#include "platform/registry/hive_table.h"

namespace platform {
namespace {

// The rights a handle records: the generic rights map to the key rights
// they stand for, and the 32/64-bit view flags have no meaning here.
RegAccess EffectiveAccess(RegAccess access) {
  constexpr RegAccess kGenericRead = 0x80000000, kGenericWrite = 0x40000000, kGenericAll = 0x10000000;
  constexpr RegAccess kMaximumAllowed = 0x02000000;
  if (access & (kGenericAll | kMaximumAllowed)) access |= kKeyAllAccess;
  if (access & kGenericRead) access |= kKeyRead;
  if (access & kGenericWrite) access |= kKeyWrite;
  return access & kKeyAllAccess;
}

thread_local std::uint64_t calls_on_this_thread = 0;

std::string SecurityBytes(const SecurityAttributes* attributes) {
  if (attributes == nullptr) return {};
  std::vector<std::uint8_t> bytes = attributes->descriptor.ToSelfRelative();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Status RegKey::Open(RegRoot root, std::string_view path, RegAccess access, RegKey* out) {
  ++calls_on_this_thread;
  std::shared_ptr<Hive> hive;
  if (Status s = OpenHive(root, &hive); s != kSuccess) return s;
  std::int64_t id = 0;
  if (Status s = hive->Resolve(hive->root_id(), path, &id); s != kSuccess) return s;
  out->hive_ = std::move(hive);
  out->id_ = id;
  out->access_ = EffectiveAccess(access);
  return kSuccess;
}

Status RegKey::Create(RegRoot root, std::string_view path, RegAccess access,
                      const SecurityAttributes* attributes, RegKey* out, RegDisposition* disposition) {
  ++calls_on_this_thread;
  std::shared_ptr<Hive> hive;
  if (Status s = OpenHive(root, &hive); s != kSuccess) return s;
  std::int64_t id = 0;
  if (Status s = hive->CreatePath(hive->root_id(), path, SecurityBytes(attributes), true, &id, disposition);
      s != kSuccess)
    return s;
  out->hive_ = std::move(hive);
  out->id_ = id;
  out->access_ = EffectiveAccess(access);
  return kSuccess;
}

Status RegKey::Check(RegAccess needed) const {
  ++calls_on_this_thread;
  if (!hive_) return kErrorInvalidHandle;
  return (access_ & needed) == needed ? kSuccess : kErrorAccessDenied;
}

Status RegKey::OpenSubKey(std::string_view path, RegAccess access, RegKey* out) const {
  if (Status s = Check(0); s != kSuccess) return s;
  std::int64_t id = 0;
  if (Status s = hive_->Resolve(id_, path, &id); s != kSuccess) return s;
  // A handle opened again over the same hive (a list reader opens its
  // entries into one) keeps its reference rather than counting it again.
  if (out->hive_ != hive_) out->hive_ = hive_;
  out->id_ = id;
  out->access_ = EffectiveAccess(access);
  return kSuccess;
}

Status RegKey::CreateSubKey(std::string_view path, RegAccess access, const SecurityAttributes* attributes,
                            RegKey* out, RegDisposition* disposition) const {
  if (Status s = Check(0); s != kSuccess) return s;
  std::int64_t id = 0;
  bool may_create = (access_ & kKeyCreateSubKey) != 0;
  // Most creates find the key there (a list rewrite keeps its entry keys):
  // a lookup answers them, without the security descriptor that only a
  // key created records.
  Status status = hive_->Resolve(id_, path, &id);
  if (status == kSuccess) {
    if (disposition != nullptr) *disposition = kRegOpenedExistingKey;
  } else if (status == kErrorFileNotFound) {
    status = hive_->CreatePath(id_, path, SecurityBytes(attributes), may_create, &id, disposition);
  }
  if (status != kSuccess) return status;
  out->hive_ = hive_;
  out->id_ = id;
  out->access_ = EffectiveAccess(access);
  return kSuccess;
}

Status RegKey::QueryValue(std::string_view name, RegType* type, void* data, std::uint32_t* size) const {
  if (Status s = Check(kKeyQueryValue); s != kSuccess) return s;
  return hive_->QueryValue(id_, name, type, data, size);
}

Status RegKey::QueryValues(std::span<RegValueRead> reads) const {
  if (Status s = Check(kKeyQueryValue); s != kSuccess) return s;
  return hive_->QueryValues(id_, reads);
}

Status RegKey::QueryValuesInPlace(std::span<RegValueRead> reads) const {
  if (Status s = Check(kKeyQueryValue); s != kSuccess) return s;
  return hive_->QueryValuesInPlace(id_, reads);
}

Status RegKey::SetValue(std::string_view name, RegType type, const void* data, std::uint32_t size) const {
  if (Status s = Check(kKeySetValue); s != kSuccess) return s;
  if (type == kRegDword && size != 4) return kErrorInvalidParameter;
  return hive_->SetValue(id_, name, type, data, size);
}

Status RegKey::DeleteValue(std::string_view name) const {
  if (Status s = Check(kKeySetValue); s != kSuccess) return s;
  return hive_->DeleteValue(id_, name);
}

Status RegKey::DeleteSubKey(std::string_view path) const {
  // As on the host, the right to delete is the deleted key's, which this
  // layer does not enforce; the parent handle needs no particular right.
  if (Status s = Check(0); s != kSuccess) return s;
  return hive_->DeleteKey(id_, path);
}

Status RegKey::DeleteTree(std::string_view path) const {
  if (Status s = Check(kDelete | kKeyEnumerateSubKeys | kKeyQueryValue); s != kSuccess) return s;
  return hive_->DeleteTree(id_, path);
}

Status RegKey::EnumSubKey(std::uint32_t index, std::string* name) const {
  if (Status s = Check(kKeyEnumerateSubKeys); s != kSuccess) return s;
  return hive_->EnumSubKey(id_, index, name);
}

Status RegKey::EnumValue(std::uint32_t index, std::string* name, RegType* type,
                         std::vector<std::uint8_t>* data) const {
  if (Status s = Check(kKeyQueryValue); s != kSuccess) return s;
  return hive_->EnumValue(id_, index, name, type, data);
}

Status RegKey::WalkTree(KeyWalkVisitor* visitor) const {
  if (Status s = Check(kKeyEnumerateSubKeys | kKeyQueryValue); s != kSuccess) return s;
  return hive_->WalkTree(id_, visitor);
}

Status RegKey::QueryInfo(RegKeyInfo* info) const {
  if (Status s = Check(kKeyQueryValue); s != kSuccess) return s;
  return hive_->QueryInfo(id_, info);
}

Status RegKey::GetSecurity(std::vector<std::uint8_t>* descriptor) const {
  if (Status s = Check(kReadControl); s != kSuccess) return s;
  return hive_->GetSecurity(id_, descriptor);
}

void RegKey::Close() {
  hive_.reset();
  id_ = 0;
  access_ = 0;
}

std::uint64_t RegistryCallsOnThisThread() { return calls_on_this_thread; }

Status RegistryChangeCount(RegRoot root, std::uint64_t* count) {
  std::shared_ptr<Hive> hive;
  if (Status s = OpenHive(root, &hive); s != kSuccess) return s;
  *count = hive->ChangeCount();
  return kSuccess;
}

}  // namespace platform
