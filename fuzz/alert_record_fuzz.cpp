// Alert texts built from arbitrary network-engine records (the first 1036
// bytes of the input, zero-filled when shorter) and from application alerts
// whose program paths are arbitrary text. Checks: the record is kept byte
// for byte, the score stays within what the texts can add up to, a log line
// is one line, and no outside text opens a tag in the HTML details.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/alerts/alert_record.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

// Every "<" of the details opens one of the tags the texts use themselves.
void CheckOnlyOwnTags(std::string_view html) {
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const std::string_view rest = html.substr(at);
    Check(rest.starts_with("<b>") || rest.starts_with("</b>") || rest.starts_with("<br>"));
  }
}

void CheckOneLine(const CAlertRecord& alert) {
  const std::string line = alert.ToLogLine();
  Check(line.find('\n') == line.size() - 1);
  Check(line.find('\r') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  CAlertRecord network;
  network.SetFromNetworkEvent(input);
  const InspectAlertRecord& kept = network.network_record();
  for (std::size_t i = 0; i < kept.size(); ++i) Check(kept[i] == (i < size ? data[i] : 0));
  Check(network.category() == "Network Control");
  Check(network.severity() >= -2 && network.severity() <= 5);
  if (network.shown()) CheckOneLine(network);
  CheckOnlyOwnTags(network.details());

  // Application alert: the event from the first 40 bytes, the paths from the
  // rest of the input split at its first NUL.
  const EngineEvent event = EngineEvent::FromBytes(input);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view paths = size > kEngineRecordSize ? text.substr(kEngineRecordSize) : std::string_view();
  const std::size_t split = std::min(paths.find('\0'), paths.size());
  CAlertRecord application;
  application.SetFromAppEvent(event, paths.substr(0, split), paths.substr(std::min(split + 1, paths.size())));
  Check(application.category() == "Application Control");
  Check(application.severity() == 2 || application.severity() == 3);
  if (application.shown()) {
    CheckOnlyOwnTags(application.details());
    CheckOneLine(application);
  }
  return 0;
}
