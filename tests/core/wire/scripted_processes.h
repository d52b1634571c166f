// A process-information source answering from a table, counting the
// questions it was asked.
#pragma once

#include <map>
#include <utility>

#include "core/wire/process_info_source.h"

namespace rlx_test {

// Answers only for pairs added beforehand, so a test fully decides which processes exist.
class ScriptedProcesses : public CProcessInfoSource {
 public:
  // Process `pid` with tag `tag` runs `info`.
  void Add(std::uint32_t pid, std::uint32_t tag, AgentProcessInfo info) {
    // Adding the same pair again replaces its earlier answer.
    table_[{pid, tag}] = std::move(info);
  }

  // Both id and tag must match; the third argument is ignored.
  bool QueryProcess(std::uint32_t process_id, std::uint32_t process_tag, std::uint32_t,
                    AgentProcessInfo* info) override {
    ++queries;
    // A miss is counted too, and it resets `info`, so nothing from an earlier answer remains.
    const auto found = table_.find({process_id, process_tag});
    *info = found == table_.end() ? AgentProcessInfo{} : found->second;
    return found != table_.end();
  }

  int queries = 0;

 private:
  std::map<std::pair<std::uint32_t, std::uint32_t>, AgentProcessInfo> table_;
};

inline AgentProcessInfo Program(std::string path, std::string parent = {}, std::uint8_t digest_byte = 1) {
  AgentProcessInfo info;
  info.found = 1;
  info.program_path = std::move(path);
  info.parent_path = std::move(parent);
  info.program_digest.fill(digest_byte);
  // The parent's digest differs from the program's by one, so swapped digests show; 255 wraps to
  // 0.
  if (!info.parent_path.empty()) info.parent_digest.fill(static_cast<std::uint8_t>(digest_byte + 1));
  return info;
}

}  // namespace rlx_test
