// The private messages that the core's worker threads (the engine link, its
// event dispatch, the connection events, the adapter watcher, the host-name
// refresh, the connection-state thread) post to the main dialog, numbered
// from WM_USER; the main dialog's message map uses the same numbers. Parameters are 0 unless a line says otherwise.
#pragma once

#include "platform/ui/ui_types.h"

// A request was added to PendingRequests.
inline constexpr platform::ui::MessageId WM_ENGINE_REQUEST = platform::ui::kWmUser + 1;
// The application engine ran out of memory.
inline constexpr platform::ui::MessageId WM_ENGINE_NOMEMORY = platform::ui::kWmUser + 3;
// wParam: a kConnection* code below; lParam: the connection id.
inline constexpr platform::ui::MessageId WM_CONNECTION_EVENT = platform::ui::kWmUser + 4;
// The engine has another version; the engine threads have stopped.
inline constexpr platform::ui::MessageId WM_ENGINE_VERSION = platform::ui::kWmUser + 5;
// wParam 1; the payload holds bytes 0 to 15 of the engine's notice
// (EngineNoticePayload).
inline constexpr platform::ui::MessageId WM_ENGINE_NOTICE = platform::ui::kWmUser + 6;
// The statistics closed a day (wParam 1): the views read the day tables
// again.
inline constexpr platform::ui::MessageId WM_STATS_NEWDAY = platform::ui::kWmUser + 8;
// The host's adapters were read (at the watcher's start and after every
// address change); the payload holds the adapter text (AdapterTextPayload).
inline constexpr platform::ui::MessageId WM_ADAPTERS_CHANGED = platform::ui::kWmUser + 9;
// The connection-state thread has new rows for the sessions list
// (CConnTableSessions::TakeRows).
inline constexpr platform::ui::MessageId WM_SESSIONS_READY = platform::ui::kWmUser + 14;
// Application rules or lists changed: the rule list rereads the store.
inline constexpr platform::ui::MessageId WM_RULES_CHANGED = platform::ui::kWmUser + 17;
// The host-name refresh stored network rules with new addresses: the
// network-rule list rereads the store.
inline constexpr platform::ui::MessageId WM_NETRULES_RESOLVED = platform::ui::kWmUser + 18;
// To the splash window; the payload holds the status text
// (SplashStatusPayload).
inline constexpr platform::ui::MessageId WM_SPLASH_STATUS = platform::ui::kWmUser + 20;

// wParam of WM_CONNECTION_EVENT.
inline constexpr platform::ui::WParam kConnectionOpened = 0;
inline constexpr platform::ui::WParam kConnectionUpdated = 1;
inline constexpr platform::ui::WParam kConnectionClosed = 2;
// Several connection changes within the posting interval, merged into one
// post (lParam 0): the views read the whole table again.
inline constexpr platform::ui::WParam kConnectionRefreshAll = 3;
