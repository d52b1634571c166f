// The engine link: the console's end of the application engine (device
// \\.\OSTMON) and its client of the agent (pipe \\.\pipe\kelagent).
// ConnectEngine opens both and starts two threads: EngineReadThread reads
// batches of EngineEvent records and hands each to the event dispatch;
// EngineWriteThread sends the pending commands and queued verdicts.
// There is one link per process.
#pragma once

#include <cstdint>

#include "core/config/config_notify.h"
#include "core/monitor/connection_table.h"
#include "core/wire/app_engine_records.h"
#include "platform/ui/ui_types.h"

// ConnectEngine results.
inline constexpr int kEngineConnected = 0;
inline constexpr int kEngineDeviceMissing = 1;  // the agent answered correctly
inline constexpr int kEngineAgentMissing = 2;
inline constexpr int kEngineThreadFailed = 3;
inline constexpr int kEngineAgentVersion = 4;  // another version, or no answer

// Attempts at opening the agent's pipe, and the pause after the n-th
// failed one (1-based): 5000 x (n + 1) ms on the platform clock.
inline constexpr int kAgentAttempts = 12;
inline constexpr std::uint32_t AgentRetryPauseMs(int attempt) {
  return 5000u * static_cast<std::uint32_t>(attempt + 1);
}

struct EngineLinkSetup {
  // The main dialog's window: every message of the link goes there.
  platform::ui::Hwnd main_window = platform::ui::kNoWindow;
  // The splash window, told of the connection steps (kNoWindow: none).
  platform::ui::Hwnd splash_window = platform::ui::kNoWindow;
  // The connection table the read thread keeps; not owned, must outlive
  // the link (until ShutdownEngineLink returns).
  CConnectionTable* connections = nullptr;
};

// Connects the link: the agent's pipe (up to 12 attempts, pausing between
// them on the platform clock, so this can block for minutes), the version
// exchange with the agent (1.0.x expected), the engine device, then the
// two threads. Returns kEngineConnected; kEngineDeviceMissing (pipe open,
// no thread runs); kEngineAgentMissing or kEngineAgentVersion, either with
// the threads running without the agent when the device opened, or after
// ShutdownEngineLink when it did not; kEngineThreadFailed after
// ShutdownEngineLink. Once per run of the console, on one thread: the main
// dialog runs it on a worker so that its window stays responsive while the
// agent is awaited; the splash window hears of every further attempt.
int ConnectEngine(const EngineLinkSetup& setup);

// The console is ending while ConnectEngine may still wait for the agent:
// it makes no further attempt (a pause under way runs to its end) and goes
// on as without the agent. Any thread; ShutdownEngineLink clears it.
void CancelAgentWait();

// Tells the engine to stop sending connection events when monitoring is
// on, sends what is pending, then stops both threads and waits for them to
// end (the pending read is cancelled) before it closes the device, the
// pipe and the events and empties PendingRequests, KnownProcesses and
// CommandQueue. The connection table is left as it is. Harmless when the
// link is down. User-interface thread.
void ShutdownEngineLink();

// The configuration changed: `changed_lists` 1 when application rules,
// zones, or the address or port lists changed, 0 for settings values only.
// Queues a SettingsChanged command for the engine (a pending rules change
// is not downgraded by a later values change) and, for 1, posts
// WM_RULES_CHANGED. Does nothing while the link is down. Any thread.
void NotifySettingsChanged(std::int32_t changed_lists);

// The announcement of a stored change that tells the application engine
// alone: settings_changed is NotifySettingsChanged, the other members are
// empty. What the prompt's and the additions dialogs' store edits announce.
ConfigNotify EngineSettingsNotify();

// 1 asks the engine to send connection events, 0 to stop. Nothing when the
// value is the current one or the link is down. Any thread.
void SetConnectionMonitoring(std::int32_t on);

// The current monitoring value (1 on, 0 off). Any thread.
std::int32_t ConnectionMonitoringValue();

// Queues `verdict` (the answer to an AppConnectRequest) on CommandQueue and
// wakes the write thread, which sends it with its next batch. Nothing
// while the link is down. Any thread.
void QueueAppVerdict(const AppVerdict& verdict);

// Tells the engine that the console dropped connection `id` from its
// table. Nothing while the link is down. Any thread.
void QueueForgetConnection(std::uint32_t id);

// Waits until every SettingsChanged queued before the call has been taken
// by the engine (its batch completed), so that the engine has read the
// configuration as it stood when the change was announced. False when the
// link is down or the write thread stops, or after `timeout_ms` on the
// platform clock. Any thread but the write thread.
bool WaitForSettingsSent(std::uint32_t timeout_ms);

// Whether the read and write threads are running (cleared by shutdown, by
// an engine of another version and by each thread's device error). Any
// thread.
bool EngineReaderRunning();
bool EngineWriterRunning();
