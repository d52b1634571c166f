#include "core/engine/engine_status.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_lock;
std::string g_driver_version;
std::string g_agent_version;
std::atomic<std::uint32_t> g_reset_flag{0};

}  // namespace

std::string DriverVersionText() {
  std::lock_guard guard(g_lock);
  return g_driver_version;
}

void SetDriverVersionText(std::string text) {
  std::lock_guard guard(g_lock);
  g_driver_version = std::move(text);
}

std::string AgentVersionText() {
  std::lock_guard guard(g_lock);
  return g_agent_version;
}

void SetAgentVersionText(std::string text) {
  std::lock_guard guard(g_lock);
  g_agent_version = std::move(text);
}

std::uint32_t EngineResetFlag() { return g_reset_flag.load(); }
void SetEngineResetFlag(std::uint32_t flag) { g_reset_flag.store(flag); }

std::string VersionText(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}
