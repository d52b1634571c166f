/*
 * Holds the version texts and the reset flag for the whole process. A setter stores the string
 * under g_lock and, still holding it, republishes the text into a fixed array of atomic
 * characters. Ordinary readers copy the string under the lock; the crash path reads just the array
 * and relies on its sequence number.
 */
#include "core/engine/engine_status.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_lock;
std::string g_driver_version;
std::string g_agent_version;
std::atomic<std::uint32_t> g_reset_flag{0};

// Copies of the two texts that a signal handler may read: a sequence
// number, odd while a writer changes the characters (held under g_lock).
constexpr std::size_t kCrashCopySize = 64;
struct CrashCopy {
  std::atomic<std::uint32_t> sequence{0};
  std::atomic<char> text[kCrashCopySize] = {};
};
CrashCopy g_driver_copy;
CrashCopy g_agent_copy;

// Call with g_lock held: two overlapping writers could make the sequence even in the middle of a
// change. At most 63 characters are kept, so the terminator fits.
void Publish(CrashCopy& copy, const std::string& text) {
  copy.sequence.fetch_add(1);
  std::size_t i = 0;
  for (; i + 1 < kCrashCopySize && i < text.size(); ++i) copy.text[i].store(text[i]);
  copy.text[i].store('\0');
  copy.sequence.fetch_add(1);
}

void ReadCopy(const CrashCopy& copy, char* out, std::size_t size) {
  if (size == 0) return;
  // The attempts are bounded because the signal may have interrupted the writing thread itself,
  // and the sequence would then stay odd.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::uint32_t before = copy.sequence.load();
    if ((before & 1) != 0) continue;
    std::size_t i = 0;
    while (i + 1 < size && i < kCrashCopySize) {
      const char c = copy.text[i].load();
      if (c == '\0') break;
      out[i++] = c;
    }
    out[i] = '\0';
    // An unchanged even number proves that no writer came between; 4 before and 6 after means a
    // retry.
    if (copy.sequence.load() == before) return;
  }
  out[0] = '\0';
}

}  // namespace

std::string DriverVersionText() {
  std::lock_guard guard(g_lock);
  return g_driver_version;
}

void SetDriverVersionText(std::string text) {
  std::lock_guard guard(g_lock);
  g_driver_version = std::move(text);
  Publish(g_driver_copy, g_driver_version);
}

std::string AgentVersionText() {
  std::lock_guard guard(g_lock);
  return g_agent_version;
}

void SetAgentVersionText(std::string text) {
  std::lock_guard guard(g_lock);
  g_agent_version = std::move(text);
  Publish(g_agent_copy, g_agent_version);
}

void CopyVersionTextsForCrash(char* driver, char* agent, std::size_t size) {
  ReadCopy(g_driver_copy, driver, size);
  ReadCopy(g_agent_copy, agent, size);
}

std::uint32_t EngineResetFlag() { return g_reset_flag.load(); }
void SetEngineResetFlag(std::uint32_t flag) { g_reset_flag.store(flag); }

std::string VersionText(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}
