/*
 * Compares application rules for equality and for sorting, and fills in a rule's long paths and
 * file digests. QueryHashes first rewrites the paths and then asks for the digests of those
 * rewritten names, from the installed provider or else through the agent's pipe. The provider
 * pointer is the only state shared between rules. Equality and sort order follow different
 * criteria, so neither can stand in for the other.
 */
#include "core/config/app_rule.h"

#include <atomic>

#include "core/util/path_text.h"
#include "core/wire/agent_client.h"
#include "platform/base/crt.h"
#include "platform/fs/path_map.h"

namespace {

std::atomic<FileDigestProvider> g_digest_provider{nullptr};

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Drive paths ("C:..." of three characters or more) are put in long form.
bool IsDrivePath(std::string_view path) { return path.size() > 2 && path[1] == ':'; }

// What the file-digest request carries for `path`: a path too long for the
// request's field goes as "-", which names no file, so that the other
// path's digest can still be asked for.
std::string_view SendablePath(std::string_view path) {
  // The strict comparison leaves room for the closing NUL in the field.
  return path.size() < kAgentPathFieldSize ? path : std::string_view("-");
}

}  // namespace

// Sharing one protocol bit is enough for type 0, so this equality is not transitive: masks 1 and 3
// match, 3 and 2 match, but 1 and 2 do not. Do not use it to build groups or keys.
bool CAppRule::IsEqual(const CAppRule& other) const {
  if (type != other.type || filename != other.filename || sha1 != other.sha1 ||
      parent_filename != other.parent_filename || sha1_parent != other.sha1_parent)
    return false;
  switch (type) {
    case kRuleTrusted:
    case kRuleRecord:
      return true;
    case kRuleUntil:
      return till_time == other.till_time;
    case kRuleTimes:
      return num_times == other.num_times;
    default:
      // Only whether a limit is set counts here; rules that differ just in num_conn are equal.
      return flags == other.flags && (limited != 0) == (other.limited != 0) && response == other.response &&
             protocol.Intersects(other.protocol) && ports.IsEqual(other.ports) &&
             address.IsSameRange(other.address);
  }
}

void CAppRule::QueryHashes() {
  if (IsDrivePath(filename)) filename = GetLongPath(filename);
  if (IsDrivePath(parent_filename)) parent_filename = GetLongPath(parent_filename);
  // Cleared before the early returns below, or a rule whose path was changed would keep the digest
  // of its former file.
  sha1 = {};
  sha1_parent = {};

  if (FileDigestProvider provider = g_digest_provider.load(std::memory_order_acquire)) {
    provider(filename, parent_filename, &sha1, &sha1_parent);
    return;
  }
  platform::PipeClient pipe;
  if (OpenAgentPipe(&pipe) != platform::kSuccess) return;
  AgentProcessInfo info;
  if (!AgentQueryFileDigests(pipe, SendablePath(filename), SendablePath(parent_filename), &info)) return;
  // The length is checked again because a path that was too long went out as "-"; an answer for
  // that name must not be stored as this file's digest.
  if (info.program_digest_valid != 0 && filename.size() < kAgentPathFieldSize) sha1 = info.program_digest;
  if (info.parent_digest_valid != 0 && parent_filename.size() < kAgentPathFieldSize)
    sha1_parent = info.parent_digest;
}

void SetFileDigestProvider(FileDigestProvider provider) {
  // The release store pairs with the acquire load in QueryHashes.
  g_digest_provider.store(provider, std::memory_order_release);
}

// Looking at the file name first puts C:\a\x.exe and D:\b\x.exe side by side, ahead of C:\a\y.exe.
// A result of 0 does not mean equal rules: digests, response, limit, till_time and num_times are
// not compared.
int CompareAppRules(const CAppRule& a, const CAppRule& b) {
  if (int r = platform::CompareNoCase(GetFileNameFromPath(a.filename), GetFileNameFromPath(b.filename));
      r != 0)
    return Sign(r);
  if (int r = platform::CompareNoCase(a.filename, b.filename); r != 0) return Sign(r);
  if (int r = platform::CompareNoCase(GetFileNameFromPath(a.parent_filename),
                                      GetFileNameFromPath(b.parent_filename));
      r != 0)
    return Sign(r);
  if (int r = platform::CompareNoCase(a.parent_filename, b.parent_filename); r != 0) return Sign(r);
  if (a.type != b.type) return a.type < b.type ? -1 : 1;
  if (int r = CompareProtocolMasks(a.protocol, b.protocol); r != 0) return Sign(r);
  if (int r = ComparePortRanges(a.ports, b.ports); r != 0) return r;
  if (int r = CompareAddrSpecs(a.address, b.address); r != 0) return Sign(r);
  if (a.flags != b.flags) return a.flags < b.flags ? -1 : 1;
  return 0;
}

namespace {

// The long form `long_path` that a lookup with `status` found for `path`,
// when GetLongPath gives it; `path` itself otherwise.
std::string LongPathOr(std::string_view path, platform::Status status, std::string&& long_path) {
  // The limit of 260 applies to the result, not the input: a short path can grow past it when its
  // components are expanded, and then the short form is kept.
  if (status == platform::kSuccess && !long_path.empty() && long_path.size() < 260) return std::move(long_path);
  return std::string(path);
}

}  // namespace

std::string GetLongPath(std::string_view path) {
  std::string long_path;
  const platform::Status status = platform::LongPathName(path, &long_path);
  return LongPathOr(path, status, std::move(long_path));
}

// The caller owns `names` and passes the same object for each path of a pass; a fresh one per call
// would share nothing.
std::string GetLongPath(std::string_view path, platform::LongPathNames& names) {
  std::string long_path;
  const platform::Status status = names.Find(path, &long_path);
  return LongPathOr(path, status, std::move(long_path));
}
