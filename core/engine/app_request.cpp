/*
 * Fills a request from an engine event, reads the queue's clock, and orders two requests field by
 * field until one pair differs.
 */
#include "core/engine/app_request.h"

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/base/crt.h"

CAppRequest::CAppRequest(const EngineEvent& event)
    : protocol_bit(event.ProtocolBit()),
      port(event.Port()),
      process_id(event.ProcessId()),
      process_tag(event.ProcessTag()),
      remote_address(event.RemoteAddress()),
      request_tag1(event.RequestTag1()),
      request_tag2(event.RequestTag2()),
      request_flags(event.RequestFlags()),
      port_text(std::to_string(event.Port())) {}

std::uint64_t QueueSeconds() { return platform::TickCount64() / 1000; }

std::uint64_t SecondsBefore(std::uint64_t now, std::int32_t seconds) {
  // A negative span counts as 0; cast directly to unsigned it would turn huge and make the result
  // 0.
  const auto span = static_cast<std::uint64_t>(std::max(seconds, 0));
  // Unsigned subtraction would wrap, so now 5 and span 10 give 0.
  return now > span ? now - span : 0;
}

namespace {

template <typename T>
int Ascending(T a, T b) {
  // Compares rather than subtracts: 0xFFFFFFFF minus 0, taken as an int, is -1 and would put the
  // larger address first.
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int ComparePendingRequests(const CAppRequest& a, const CAppRequest& b) {
  // Descending: the later path first.
  if (int order = platform::CompareNoCase(b.program_path, a.program_path); order != 0) return order;
  if (int order = platform::CompareNoCase(b.parent_path, a.parent_path); order != 0) return order;
  if (int order = Ascending(a.protocol_bit, b.protocol_bit); order != 0) return order;
  if (int order = Ascending(a.port, b.port); order != 0) return order;
  if (int order = Ascending(a.remote_address, b.remote_address); order != 0) return order;
  return Ascending(a.request_tag2, b.request_tag2);
}
