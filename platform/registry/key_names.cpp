// Comparing and folding names, and the sub-key list's search. Thread
// rules in key_names.h.
#include "platform/registry/key_names.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

inline unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

}  // namespace

bool RegNameEqualWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string RegNameFold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
  return folded;
}

bool RegNameLess::operator()(std::string_view a, std::string_view b) const {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

std::uint64_t ChildList::Prefix(std::string_view name) {
  std::uint64_t prefix = 0;
  const std::size_t n = std::min<std::size_t>(name.size(), 8);
  for (std::size_t i = 0; i < n; ++i)
    prefix |= std::uint64_t{Fold(static_cast<unsigned char>(name[i]))} << (56 - 8 * i);
  return prefix;
}

std::size_t ChildList::LowerBound(std::string_view name) const {
  // The prefixes alone order the entries of different prefixes; names
  // decide only among entries that share the name's prefix, mostly none
  // or one (names of eight bytes and more that begin alike).
  const std::uint64_t prefix = Prefix(name);
  const auto first = std::lower_bound(prefixes_.begin(), prefixes_.end(), prefix);
  std::size_t at = static_cast<std::size_t>(first - prefixes_.begin());
  if (at == prefixes_.size() || *first != prefix) return at;
  if (at + 1 == prefixes_.size() || prefixes_[at + 1] != prefix)
    return RegNameLess()(entries_[at].name, name) ? at + 1 : at;
  std::size_t count = static_cast<std::size_t>(std::upper_bound(first, prefixes_.end(), prefix) - first);
  while (count > 0) {
    const std::size_t half = count / 2;
    if (RegNameLess()(entries_[at + half].name, name)) {
      at += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return at;
}

ChildList::const_iterator ChildList::find(std::string_view name) const {
  // Readers of a list open its entries "0", "1", "2", ... one after the
  // other, and in name order the next number mostly lies one to three
  // places after the last (..., "1009", "101", "1010", ...): those places
  // are tried first, for the two lists this thread found a name in last
  // (a list and the list of the entry being read), before a binary
  // search. A hint names a list by its address and only shortens the
  // search: what is found is always compared whole.
  struct Hint {
    const ChildList* list = nullptr;
    std::size_t next = 0;
  };
  thread_local Hint hints[2];  // the list found in last first
  Hint* hint = hints[0].list == this ? &hints[0] : hints[1].list == this ? &hints[1] : nullptr;
  std::size_t at = entries_.size();
  if (hint != nullptr) {
    const std::size_t end = std::min(hint->next + 3, entries_.size());
    for (std::size_t i = hint->next; i < end; ++i) {
      if (RegNameEqual(entries_[i].name, name)) {
        at = i;
        break;
      }
    }
  }
  if (at == entries_.size()) {
    at = LowerBound(name);
    if (at == entries_.size() || !RegNameEqual(entries_[at].name, name)) return entries_.end();
  }
  if (hint == &hints[1]) {
    std::swap(hints[0], hints[1]);
  } else if (hint == nullptr) {
    hints[1] = hints[0];
    hints[0].list = this;
  }
  hints[0].next = at + 1;
  return entries_.begin() + static_cast<std::ptrdiff_t>(at);
}

void ChildList::Append(std::string_view name, std::int64_t id) {
  entries_.push_back(Entry{std::string(name), id});
  prefixes_.push_back(Prefix(name));
}

void ChildList::insert_or_assign(std::string_view name, std::int64_t id) {
  if (entries_.empty() || RegNameLess()(entries_.back().name, name)) {
    Append(name, id);
    return;
  }
  const std::size_t at = LowerBound(name);
  if (at < entries_.size() && RegNameEqual(entries_[at].name, name)) {
    entries_[at].name = name;
    entries_[at].id = id;
    return;
  }
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{std::string(name), id});
  prefixes_.insert(prefixes_.begin() + static_cast<std::ptrdiff_t>(at), Prefix(name));
}

void ChildList::erase(std::string_view name) {
  auto at = find(name);
  if (at == entries_.end()) return;
  prefixes_.erase(prefixes_.begin() + (at - entries_.begin()));
  entries_.erase(at);
}

void ChildList::Sort() {
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return RegNameLess()(a.name, b.name); });
  prefixes_.clear();
  for (const Entry& entry : entries_) prefixes_.push_back(Prefix(entry.name));
}

}  // namespace platform
