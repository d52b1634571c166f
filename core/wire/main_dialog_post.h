// The window that the core's worker threads report to: the main dialog's.
// Set by ConnectEngine; a post while there is none, or after the window
// has gone, is dropped together with its payload.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/message_queue.h"

// The main dialog's window (kNoWindow: none). Any thread.
void SetMainDialogWindow(platform::ui::Hwnd window);
platform::ui::Hwnd MainDialogWindow();

// Posts to the main dialog's window when there is one; false when the
// message was dropped. Any thread.
bool PostToMainDialog(platform::ui::MessageId id, platform::ui::WParam wparam = 0,
                      platform::ui::LParam lparam = 0,
                      std::unique_ptr<platform::ui::Payload> payload = nullptr);

// Payload of WM_ENGINE_NOTICE: the notice's first 16 bytes.
using EngineNoticePayload = platform::ui::ValuePayload<std::array<std::uint8_t, 16>>;
// Payload of WM_ADAPTERS_CHANGED: the adapter text, the handler's own copy.
using AdapterTextPayload = platform::ui::ValuePayload<std::string>;
// Payload of WM_SPLASH_STATUS: the status text.
using SplashStatusPayload = platform::ui::ValuePayload<std::string>;
