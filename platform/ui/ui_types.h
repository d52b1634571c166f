// Basic types of the window toolkit: window handles, message numbers and
// parameters, rectangles, and the result and style numbers that the system's
// dialogs compare against. The numbers are those of the host platform the
// system was written for, because the system stores and compares them.
#pragma once

#include <cstdint>

namespace platform::ui {

// A window handle. Handles are never reused within a process, so a handle
// kept after its window is gone simply names nothing (0 is "no window").
using Hwnd = std::uint64_t;
inline constexpr Hwnd kNoWindow = 0;

// Pointer-sized message parameters and result.
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

using MessageId = std::uint32_t;
inline constexpr MessageId kWmDestroy = 0x0002;
inline constexpr MessageId kWmSize = 0x0005;
inline constexpr MessageId kWmSetText = 0x000C;
inline constexpr MessageId kWmClose = 0x0010;
// The desktop's colours changed (a new theme).
inline constexpr MessageId kWmSysColorChange = 0x0015;
inline constexpr MessageId kWmQuit = 0x0012;
inline constexpr MessageId kWmKeyDown = 0x0100;
inline constexpr MessageId kWmKeyUp = 0x0101;
inline constexpr MessageId kWmInitDialog = 0x0110;
inline constexpr MessageId kWmCommand = 0x0111;
inline constexpr MessageId kWmTimer = 0x0113;
inline constexpr MessageId kWmInitMenuPopup = 0x0117;
// The left button went down in the client area; lParam: x | y << 16
// (client pixels).
inline constexpr MessageId kWmLButtonDown = 0x0201;
inline constexpr MessageId kWmUser = 0x0400;
// Internal: a closure handed to a window's thread (see PostTask).
inline constexpr MessageId kWmRunTask = 0x7FF0;

// Dialog results.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Notification codes carried in the high word of a WM_COMMAND wParam.
inline constexpr int kBnClicked = 0;
inline constexpr int kCbnSelChange = 1;
inline constexpr int kCbnEditChange = 5;
inline constexpr int kEnSetFocus = 0x0100;
inline constexpr int kEnKillFocus = 0x0200;
inline constexpr int kEnChange = 0x0300;

// Virtual key codes of the keys the system looks at.
inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkShift = 0x10;
inline constexpr int kVkControl = 0x11;
inline constexpr int kVkMenu = 0x12;  // Alt
inline constexpr int kVkEscape = 0x1B;
inline constexpr int kVkTab = 0x09;
inline constexpr int kVkF1 = 0x70;
inline constexpr int kVkF5 = 0x74;
inline constexpr int kVkSpace = 0x20;
inline constexpr int kVkPrior = 0x21;  // Page Up
inline constexpr int kVkNext = 0x22;   // Page Down
inline constexpr int kVkEnd = 0x23;
inline constexpr int kVkHome = 0x24;
inline constexpr int kVkLeft = 0x25;
inline constexpr int kVkUp = 0x26;
inline constexpr int kVkRight = 0x27;
inline constexpr int kVkDown = 0x28;
inline constexpr int kVkDelete = 0x2E;
// Letters and digits use their upper-case ASCII code ('A' is 0x41).

// A rectangle in pixels: left/top inclusive, right/bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// Packs two 16-bit halves the way WM_COMMAND and friends do.
constexpr WParam MakeWParam(int low, int high) {
  return (static_cast<WParam>(static_cast<std::uint16_t>(high)) << 16) | static_cast<std::uint16_t>(low);
}
constexpr int LowWord(WParam value) { return static_cast<int>(value & 0xFFFF); }
constexpr int HighWord(WParam value) { return static_cast<int>((value >> 16) & 0xFFFF); }

}  // namespace platform::ui
