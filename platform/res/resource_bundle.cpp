/*
 * Keeps one process-wide resource bundle and answers lookups for strings, binary resources and the
 * version table from it. InstallResources puts in its own copy under a lock; a lookup takes a
 * shared reference through Current and then searches without the lock. Until a bundle is
 * installed, lookups find nothing and ProgramVersion returns a default table.
 */
#include "platform/res/resource_bundle.h"

#include <memory>
#include <mutex>

#include "platform/res/format_text.h"

namespace platform::res {
namespace {

struct Installed {
  std::mutex lock;
  std::shared_ptr<const ResourceBundle> bundle;
};

Installed& State() {
  static Installed state;
  return state;
}

// The bundle a lookup works on; held by the lookup, so installing another
// bundle meanwhile does not pull it away.
std::shared_ptr<const ResourceBundle> Current() {
  Installed& state = State();
  std::lock_guard guard(state.lock);
  return state.bundle;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

void InstallResources(const ResourceBundle& bundle) {
  // Copied before the lock is taken, so a large bundle does not hold up lookups on other threads
  // while it is being duplicated.
  auto copy = std::make_shared<const ResourceBundle>(bundle);
  Installed& state = State();
  std::lock_guard guard(state.lock);
  state.bundle = std::move(copy);
}

bool LoadString(std::uint32_t id, std::string* text) {
  // Cleared first, so a failed lookup leaves no old text behind; the result tells a missing id
  // from a string stored empty.
  text->clear();
  std::shared_ptr<const ResourceBundle> bundle = Current();
  if (!bundle) return false;
  auto found = bundle->strings.find(id);
  if (found == bundle->strings.end()) return false;
  *text = found->second;
  return true;
}

std::string LoadString(std::uint32_t id) {
  std::string text;
  LoadString(id, &text);
  return text;
}

std::string FormatString(std::uint32_t id, const std::vector<std::string>& args) {
  return FormatText(LoadString(id), args);
}

std::optional<std::span<const std::uint8_t>> FindResource(std::string_view name) {
  std::shared_ptr<const ResourceBundle> bundle = Current();
  if (!bundle) return std::nullopt;
  for (const BinaryResource& resource : bundle->binaries) {
    // When names differ only in ASCII case, the first in the bundle's order wins.
    if (EqualIgnoringAsciiCase(resource.name, name)) return resource.bytes;
  }
  return std::nullopt;
}

VersionTable ProgramVersion() {
  std::shared_ptr<const ResourceBundle> bundle = Current();
  return bundle ? bundle->version : VersionTable{};
}

}  // namespace platform::res
