// The private messages that the engine link and its event dispatch post to
// the main dialog, numbered from WM_USER; the main dialog's message map
// uses the same numbers. Parameters are 0 unless a line says otherwise.
#pragma once

#include "platform/ui/ui_types.h"

using platform::ui::kWmUser;
using platform::ui::MessageId;

// A request was added to PendingRequests.
inline constexpr MessageId WM_ENGINE_REQUEST = kWmUser + 1;
// The application engine ran out of memory.
inline constexpr MessageId WM_ENGINE_NOMEMORY = kWmUser + 3;
// wParam: a kConnection* code below; lParam: the connection id.
inline constexpr MessageId WM_CONNECTION_EVENT = kWmUser + 4;
// The engine has another version; the engine threads have stopped.
inline constexpr MessageId WM_ENGINE_VERSION = kWmUser + 5;
// wParam 1; the payload holds bytes 0 to 15 of the engine's notice
// (EngineNoticePayload).
inline constexpr MessageId WM_ENGINE_NOTICE = kWmUser + 6;
// Application rules or lists changed: the rule list rereads the store.
inline constexpr MessageId WM_RULES_CHANGED = kWmUser + 17;
// To the splash window; the payload holds the status text
// (SplashStatusPayload).
inline constexpr MessageId WM_SPLASH_STATUS = kWmUser + 20;

// wParam of WM_CONNECTION_EVENT.
inline constexpr platform::ui::WParam kConnectionOpened = 0;
inline constexpr platform::ui::WParam kConnectionUpdated = 1;
inline constexpr platform::ui::WParam kConnectionClosed = 2;
// Several connection changes within the posting interval, merged into one
// post (lParam 0): the views read the whole table again.
inline constexpr platform::ui::WParam kConnectionRefreshAll = 3;
