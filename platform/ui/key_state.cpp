/*
 * Keeps one bit per virtual key from 0 to 255; other codes read as up and are ignored when set.
 */
#include "platform/ui/key_state.h"

#include <bitset>

namespace platform::ui {
namespace {
std::bitset<256> g_down;  // UI thread only
}

bool IsKeyDown(int vk) { return vk >= 0 && vk < 256 && g_down.test(static_cast<std::size_t>(vk)); }

void SetKeyDown(int vk, bool down) {
  if (vk >= 0 && vk < 256) g_down.set(static_cast<std::size_t>(vk), down);
}

void ClearKeyState() { g_down.reset(); }

}  // namespace platform::ui
