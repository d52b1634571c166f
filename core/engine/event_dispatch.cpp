/*
 * Routes one engine event by its type to the connection table, the statistics, the main dialog or
 * the request path. A request or notice is first completed with its program; a notice then goes to
 * rule matching, while a connection request is answered through CommandQueue or left in
 * PendingRequests for the user. Work for other threads is queued before they are woken or sent a
 * message, so they find it there.
 */
#include "core/engine/event_dispatch.h"

#include <memory>

#include "core/engine/engine_queues.h"
#include "core/engine/engine_status.h"
#include "core/engine/parent_info.h"
#include "core/engine/request_completion.h"
#include "core/engine/request_matching.h"
#include "core/monitor/monitor_sink.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"

namespace {

// The version text and the reset flag are stored before the check, so they are known even when the
// link is then stopped. The build number is not compared: 1.0.7 passes, while 1.1.0 and 2.0.0 stop
// the link.
void CheckVersion(const EngineEvent& event, const EngineDispatchContext& context) {
  SetDriverVersionText(VersionText(event.HelloMajor(), event.HelloMinor(), event.HelloBuild()));
  SetEngineResetFlag(event.HelloResetFlag());
  if (event.HelloResetFlag() != 0) context.connections.table->RemoveAll();
  if (event.HelloMajor() != 1 || event.HelloMinor() != 0) {
    PostToMainDialog(WM_ENGINE_VERSION);
    if (context.stop_link) context.stop_link();
  }
}

void QueueVerdict(const AppVerdict& verdict, const EngineDispatchContext& context) {
  // Push comes before the wake, otherwise the write thread could look at the list too early. The
  // callback is optional, and calling an empty std::function would throw.
  CommandQueue.Push(verdict.Encode());
  if (context.wake_writer) context.wake_writer();
}

void DecideRequest(std::unique_ptr<CAppRequest> request, const EngineDispatchContext& context) {
  // The ranges span every port and every IPv4 address, and the early return keeps the console from
  // prompting about itself.
  if (request->process_id == context.own_process_id) {
    QueueVerdict(AppVerdict(request->request_tag1, request->request_tag2, kVerdictAllowRule,
                            request->protocol_bit, 0, 0xFFFF, 0, 0xFFFFFFFF),
                 context);
    return;
  }
  const int decision = DecideFromCounters(request.get());
  const bool by_apps = decision == kDecideAllowByApps || decision == kDecideBlockByApps;
  // A cached decision does not count for an invisible program; that request goes on to the user,
  // whereas a decision by applications is taken as it is.
  const bool by_cache = (decision == kDecideAllowByCache || decision == kDecideBlockByCache) &&
                        (request->request_flags & kRequestInvisible) == 0;
  if (by_apps || by_cache) {
    // Relies on the allow decisions being positive and the block decisions not. The verdict covers
    // just this port and this remote address, since both ends of each range are the same.
    const std::uint16_t verdict = decision > 0 ? kVerdictAllowOnce : kVerdictBlockOnce;
    QueueVerdict(AppVerdict(request->request_tag1, request->request_tag2, verdict, request->protocol_bit,
                            request->port, request->port, request->remote_address, request->remote_address),
                 context);
    return;
  }
  // The time is set while the request is still owned here: after the move the pointer is null and
  // another thread may already be reading the entry.
  request->queued_time = QueueSeconds();
  PendingRequests.Push(std::move(request));
  PostToMainDialog(WM_ENGINE_REQUEST);
}

void HandleRequest(const EngineEvent& event, const EngineDispatchContext& context) {
  auto request = std::make_unique<CAppRequest>(event);
  bool found = false;
  if (!CompleteRequest(request.get(), context.connections.agent, &found)) return;
  if (event.Type() != static_cast<std::uint8_t>(EngineEventType::ApprovedNotice)) {
    DecideRequest(std::move(request), context);
    return;
  }
  // Without a snapshot the matching reads the rules itself. With one, a failed Get ends the
  // handling and the request is destroyed unmatched.
  if (context.rules == nullptr) {
    MatchRequestToRules(std::move(request), found);
    return;
  }
  std::span<const CAppRule> rules;
  if (context.rules->Get(&rules)) MatchRequestAgainst(std::move(request), found, rules);
}

void HandleRefusal(const EngineEvent& event, const EngineDispatchContext& context) {
  CConnRecord record;
  std::string path;
  // A connection in the table already carries its program path, so the agent is asked only about
  // an unknown one. With neither source the sample is added with an empty path.
  if (context.connections.table->LookupConnection(event.ConnectionId(), &record)) {
    path = record.application_path;
  } else if (context.connections.agent != nullptr) {
    AgentProcessInfo info;
    context.connections.agent->QueryProcess(event.ProcessId(), event.ProcessTag(), 0, &info);
    path = GetLongPath(info.program_path);
  }
  CurrentMonitorSink().AddRefusalSample(event, path);
}

// After the engine's sign (a ConnectionOpened with id 0) that the restored
// connections it never confirmed are gone, the processes it knew are
// forgotten too.
void ForgetKnownProcesses() { KnownProcesses.Clear(); }

void PostNotice(const EngineEvent& event) {
  std::array<std::uint8_t, 16> content{};
  std::copy_n(event.bytes.begin(), content.size(), content.begin());
  PostToMainDialog(WM_ENGINE_NOTICE, 1, 0, std::make_unique<EngineNoticePayload>(content));
}

}  // namespace

void DispatchEngineEvent(const EngineEvent& event, const EngineDispatchContext& context) {
  // There is no default case, so an event type that is not listed is ignored.
  switch (static_cast<EngineEventType>(event.Type())) {
    case EngineEventType::EngineHello:
      CheckVersion(event, context);
      break;
    case EngineEventType::ApprovedNotice:
    case EngineEventType::AppConnectRequest:
      HandleRequest(event, context);
      break;
    case EngineEventType::EngineOutOfMemory:
      PostToMainDialog(WM_ENGINE_NOMEMORY);
      break;
    case EngineEventType::ConnectionOpened:
      OnConnectionOpened(event, context.connections);
      if (event.ConnectionId() == 0) ForgetKnownProcesses();
      break;
    case EngineEventType::ConnectionClosed:
      OnConnectionClosed(event, context.connections);
      break;
    case EngineEventType::ConnectionTraffic:
      OnConnectionTraffic(event, context.connections);
      break;
    case EngineEventType::TrafficTotals:
      CurrentMonitorSink().AddTrafficTotals(event);
      break;
    case EngineEventType::ConnectionRefused:
      HandleRefusal(event, context);
      break;
    case EngineEventType::EngineNotice:
      PostNotice(event);
      break;
    case EngineEventType::ParentInfoNeeded:
      GiveRulesTheirParent(event, context.connections.agent, context.settings_changed);
      break;
  }
}
