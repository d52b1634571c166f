#include "core/engine/engine_link.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/engine_commands.h"
#include "core/engine/engine_queues.h"
#include "core/engine/engine_status.h"
#include "core/engine/engine_strings.h"
#include "core/engine/event_dispatch.h"
#include "core/engine/request_completion.h"
#include "core/engine/request_matching.h"
#include "core/util/product.h"
#include "core/wire/agent_client.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/process_info_source.h"
#include "core/wire/window_messages.h"
#include "platform/base/clock.h"
#include "platform/io/device.h"
#include "platform/io/pipe.h"
#include "platform/process/spawn.h"
#include "platform/res/resource_bundle.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"
#include "platform/ui/message_box.h"

namespace {

// How long the write thread's last pass at shutdown waits for the engine
// to take the batch before the device is closed under it.
constexpr std::uint32_t kFinalWriteWaitMs = 1000;

struct LinkState {
  std::atomic<bool> reader_running{false};
  std::atomic<bool> writer_running{false};
  // Set by ShutdownEngineLink: the write thread sends what is pending
  // before it ends.
  std::atomic<bool> flush_on_stop{false};
  // Set by CancelAgentWait: ConnectEngine makes no further attempt at the
  // agent. Cleared by ShutdownEngineLink, the end of a run.
  std::atomic<bool> agent_wait_cancelled{false};

  // Guarded by CommandQueue's lock (CommandQueue.With). Null while the link
  // is down, which is how the command functions know to do nothing.
  std::unique_ptr<platform::Event> write_event;
  PendingEngineCommands pending;
  // Settings changes queued so far, and how many of them the engine has
  // taken (their batch completed); the second follows the first.
  std::uint64_t settings_queued = 0;
  std::atomic<std::uint64_t> settings_sent{0};
  // Set each time settings_sent moves; WaitForSettingsSent waits on it.
  platform::Event settings_sent_event{platform::ResetMode::kAuto};

  // Owned by the user-interface thread between ConnectEngine and
  // ShutdownEngineLink; the threads use them while they run.
  std::unique_ptr<platform::Event> read_event;
  platform::Device device;
  platform::PipeClient pipe;
  CConnectionTable* connections = nullptr;
  platform::Thread reader;
  platform::Thread writer;
};

// Lives to process end: a worker may still touch it while static objects
// are destroyed after a test forgot to shut the link down.
LinkState& State() {
  static LinkState* state = new LinkState;
  return *state;
}

void WakeWriter() {
  CommandQueue.With([](CommandItems&) {
    if (State().write_event) State().write_event->Set();
  });
}

// The thread's error box goes to the user-interface thread, so that the
// thread ends at once and a shutdown never waits for the user. Without a
// main window to own the box the error goes to the console's log
// (standard error) instead of being lost.
void ReportDeviceError(std::uint32_t string_id, platform::Status status) {
  const std::string text =
      platform::res::FormatString(string_id, {std::to_string(static_cast<std::int32_t>(status))});
  const platform::ui::Hwnd owner = MainDialogWindow();
  const auto show = [owner, text] {
    platform::ui::MessageBox(owner, text, kProductCaption, platform::ui::kMbOk | platform::ui::kMbIconError);
  };
  if (owner == platform::ui::kNoWindow || !platform::ui::PostTask(owner, show)) {
    std::fprintf(stderr, "%s: %s\n", kProductCaption, text.c_str());
  }
}

void EngineReadThread() {
  LinkState& s = State();
  CAgentPipeSource agent(&s.pipe);
  CConnectionPostThrottle throttle;
  throttle.Start();
  CAppRulesSnapshot rules;
  EngineDispatchContext context;
  context.rules = &rules;
  context.connections.table = s.connections;
  context.connections.agent = &agent;
  context.connections.throttle = &throttle;
  context.connections.monitoring_on = [] { return ConnectionMonitoringValue() != 0; };
  context.connections.long_path = [](const std::string& path) { return GetLongPath(path); };
  context.own_process_id = platform::CurrentProcessId();
  context.stop_link = [] {
    State().reader_running = false;
    State().writer_running = false;
    WakeWriter();
  };
  context.wake_writer = WakeWriter;
  context.settings_changed = NotifySettingsChanged;

  // Completions have an event of their own: starting a call clears its
  // record's event, which must never swallow the wake-up of a stop.
  platform::Event read_done(platform::ResetMode::kAuto);
  platform::Event* const wake[] = {&read_done, s.read_event.get()};
  if (!read_done.is_open()) {  // no descriptor left: waits would fail at once
    s.reader_running = false;
    return;
  }
  std::vector<std::uint8_t> buffer(kReadBatchBufferSize);
  while (s.reader_running) {
    // A fresh record per read: a cancelled read can never complete into the
    // next one.
    platform::DeviceCall call(&read_done);
    const platform::Status status = s.device.Control(IOCTL_ENGINE_READ, {}, kReadBatchBufferSize, &call);
    if (status != platform::kSuccess && status != platform::kErrorIoPending) {
      ReportDeviceError(kStrEngineReadError, status);
      s.reader_running = false;
      return;
    }
    // Woken by the read's completion or by a stop; a merged connection post
    // that falls due bounds the wait.
    while (s.reader_running && !call.IsComplete()) {
      if (platform::WaitAny(wake, throttle.WaitTimeoutMs()).status == platform::kWaitTimeout) {
        throttle.FlushIfDue();
      }
    }
    if (!s.reader_running) return;  // the record's destruction cancels the read
    std::uint32_t bytes = 0;
    if (call.GetResult(buffer, &bytes, false) != platform::kSuccess || bytes == 0) continue;
    for (const EngineEvent& event : DecodeReadBatch(buffer, bytes)) DispatchEngineEvent(event, context);
    throttle.FlushIfDue();
  }
}

// Sends one batch on a fresh record whose completion sets `done`.
platform::Status SendBatch(const std::vector<EngineCommand>& batch,
                           std::unique_ptr<platform::DeviceCall>* call, platform::Event* event) {
  *call = std::make_unique<platform::DeviceCall>(event);
  return State().device.Control(IOCTL_ENGINE_WRITE, EncodeWriteBatch(batch), 0, call->get());
}

void EngineWriteThread(platform::Event* write_event) {
  LinkState& s = State();
  // Completions of writes set an event of their own (see the read thread).
  platform::Event write_done(platform::ResetMode::kAuto);
  platform::Event* const wake[] = {write_event, &write_done};
  if (!write_done.is_open()) {
    s.writer_running = false;
    return;
  }
  bool first_batch = true;
  bool wait = false;  // the first pass does not wait
  std::unique_ptr<platform::DeviceCall> call;
  std::vector<EngineCommand> batch;
  // The settings changes that the batch in flight carries (0: none new).
  std::uint64_t settings_in_flight = 0;
  const auto settings_taken = [&s, &settings_in_flight] {
    if (settings_in_flight == 0) return;
    s.settings_sent = settings_in_flight;
    settings_in_flight = 0;
    s.settings_sent_event.Set();
  };
  while (true) {
    if (wait) platform::WaitAny(wake, platform::kInfinite);
    if (!s.writer_running) break;
    // The previous batch still travels: its record and buffer stay until it
    // completes.
    if (call && !call->IsComplete()) {
      wait = true;
      continue;
    }
    settings_taken();
    CommandQueue.With([&](CommandItems& items) {
      if (s.pending.settings_pending) settings_in_flight = s.settings_queued;
      FillWriteBatch(first_batch, &s.pending, &items, &batch);
    });
    first_batch = false;
    if (batch.empty()) {
      wait = true;
      continue;
    }
    const platform::Status status = SendBatch(batch, &call, &write_done);
    if (status == platform::kSuccess) {
      settings_taken();
      wait = false;
    } else if (status == platform::kErrorIoPending) {
      wait = true;
    } else {
      ReportDeviceError(kStrEngineWriteError, status);
      s.writer_running = false;
      return;
    }
  }
  if (!s.flush_on_stop) return;
  // Shutdown: what is pending (at least "monitoring off") goes out before
  // the device is closed.
  if (call && !call->IsComplete()) call->Wait(kFinalWriteWaitMs);
  CommandQueue.With([&](CommandItems& items) { FillWriteBatch(first_batch, &s.pending, &items, &batch); });
  if (batch.empty()) return;
  if (SendBatch(batch, &call, &write_done) == platform::kErrorIoPending) call->Wait(kFinalWriteWaitMs);
}

void PostSplashStatus(platform::ui::Hwnd splash, const std::string& text) {
  if (MainDialogWindow() == platform::ui::kNoWindow || splash == platform::ui::kNoWindow) return;
  platform::ui::PostMessage(splash, WM_SPLASH_STATUS, 0, 0, std::make_unique<SplashStatusPayload>(text));
}

int QueryAgentVersion(platform::PipeClient& pipe) {
  AgentVersion version;
  if (!AgentQueryVersion(pipe, &version)) return kEngineAgentVersion;
  SetAgentVersionText(VersionText(version.major, version.minor, version.build));
  return version.major == 1 && version.minor == 0 ? kEngineConnected : kEngineAgentVersion;
}

}  // namespace

int ConnectEngine(const EngineLinkSetup& setup) {
  LinkState& s = State();
  SetMainDialogWindow(setup.main_window);
  s.connections = setup.connections;
  PostSplashStatus(setup.splash_window, "Connecting to driver...");
  PostSplashStatus(setup.splash_window, "Connecting to service...");

  bool pipe_open = false;
  for (int attempt = 1; attempt <= kAgentAttempts && !s.agent_wait_cancelled; ++attempt) {
    if (OpenAgentPipe(&s.pipe) == platform::kSuccess) {
      pipe_open = true;
      break;
    }
    if (s.agent_wait_cancelled) break;
    if (attempt < kAgentAttempts) {
      PostSplashStatus(setup.splash_window, "Waiting for the application agent (attempt " +
                                                std::to_string(attempt + 1) + " of " +
                                                std::to_string(kAgentAttempts) + ")...");
    }
    platform::SleepMs(AgentRetryPauseMs(attempt));
  }
  const int result = pipe_open ? QueryAgentVersion(s.pipe) : kEngineAgentMissing;

  if (s.device.Open(kEngineDeviceName) != platform::kSuccess) {
    if (result == kEngineConnected) return kEngineDeviceMissing;
    ShutdownEngineLink();
    return result;
  }

  platform::Event* const write_event = CommandQueue.With([&s](CommandItems&) {
    s.pending = PendingEngineCommands{};
    s.write_event = std::make_unique<platform::Event>(platform::ResetMode::kAuto);
    return s.write_event.get();
  });
  s.read_event = std::make_unique<platform::Event>(platform::ResetMode::kAuto);
  s.flush_on_stop = false;
  s.writer_running = true;
  s.reader_running = true;
  if (s.connections == nullptr || !s.read_event->is_open() || !write_event->is_open() ||
      !s.reader.Start("EngineRead", [](std::stop_token) { EngineReadThread(); }) ||
      !s.writer.Start("EngineWrite", [write_event](std::stop_token) { EngineWriteThread(write_event); })) {
    ShutdownEngineLink();
    return kEngineThreadFailed;
  }
  return result;
}

void CancelAgentWait() { State().agent_wait_cancelled = true; }

void ShutdownEngineLink() {
  LinkState& s = State();
  s.agent_wait_cancelled = false;
  CommandQueue.With([&s](CommandItems&) {
    if (s.write_event && s.pending.monitoring_value != 0) {
      s.pending.monitoring_pending = true;
      s.pending.monitoring_value = 0;
    }
  });
  s.flush_on_stop = true;
  s.reader_running = false;
  s.writer_running = false;
  if (s.read_event) s.read_event->Set();
  WakeWriter();
  // Nothing the threads use is closed before they have ended.
  s.reader.Join();
  s.writer.Join();
  s.device.Close();
  s.pipe.Close();
  CommandQueue.With([&s](CommandItems& items) {
    s.write_event.reset();
    s.pending = PendingEngineCommands{};
    items.clear();
  });
  s.read_event.reset();
  s.flush_on_stop = false;
  PendingRequests.Clear();
  KnownProcesses.Clear();
}

void NotifySettingsChanged(std::int32_t changed_lists) {
  const bool queued = CommandQueue.With([changed_lists](CommandItems&) {
    LinkState& s = State();
    if (!s.write_event) return false;
    MergeSettingsChange(&s.pending, changed_lists);
    ++s.settings_queued;
    s.write_event->Set();
    return true;
  });
  if (queued && changed_lists != 0) PostToMainDialog(WM_RULES_CHANGED);
}

ConfigNotify EngineSettingsNotify() {
  ConfigNotify notify;
  notify.settings_changed = NotifySettingsChanged;
  return notify;
}

void SetConnectionMonitoring(std::int32_t on) {
  CommandQueue.With([on](CommandItems&) {
    LinkState& s = State();
    if (!s.write_event || on == s.pending.monitoring_value) return;
    s.pending.monitoring_pending = true;
    s.pending.monitoring_value = on;
    s.write_event->Set();
  });
}

std::int32_t ConnectionMonitoringValue() {
  return CommandQueue.With([](CommandItems&) { return State().pending.monitoring_value; });
}

void QueueAppVerdict(const AppVerdict& verdict) {
  CommandQueue.With([&verdict](CommandItems& items) {
    LinkState& s = State();
    if (!s.write_event) return;
    items.push_back(verdict.Encode());
    s.write_event->Set();
  });
}

void QueueForgetConnection(std::uint32_t id) {
  CommandQueue.With([id](CommandItems& items) {
    LinkState& s = State();
    if (!s.write_event) return;
    items.push_back(ForgetConnectionItem(id));
    s.write_event->Set();
  });
}

bool WaitForSettingsSent(std::uint32_t timeout_ms) {
  LinkState& s = State();
  std::uint64_t target = 0;
  const bool linked = CommandQueue.With([&s, &target](CommandItems&) {
    target = s.settings_queued;
    return s.write_event != nullptr;
  });
  if (!linked) return false;
  const std::uint64_t deadline = platform::CurrentClock().TickMs() + timeout_ms;
  while (s.settings_sent < target) {
    if (!s.writer_running) return false;
    const std::uint64_t now = platform::CurrentClock().TickMs();
    if (now >= deadline) return false;
    s.settings_sent_event.Wait(static_cast<std::uint32_t>(deadline - now));
  }
  return true;
}

bool EngineReaderRunning() { return State().reader_running; }
bool EngineWriterRunning() { return State().writer_running; }
