/*
 * Fills the caller's string table from one static list that pairs ids with texts. The map's
 * emplace inserts only where the id is absent, so a repeated call changes nothing.
 */
#include "core/config/config_strings.h"

void AddConfigStrings(std::map<std::uint32_t, std::string>* table) {
  static const std::pair<std::uint32_t, const char*> kTexts[] = {
      {kStrTcpIncoming, "TCP incoming"}, {kStrTcpOutgoing, "TCP outgoing"}, {kStrTcpInOut, "TCP in/out"},
      {kStrUdpIncoming, "UDP incoming"}, {kStrTcpUdpIn, "TCP/UDP In"},      {kStrUdpOutgoing, "UDP outgoing"},
      {kStrTcpUdpOut, "TCP/UDP Out"},    {kStrUdpInOut, "UDP in/out"},      {kStrAllProtocols, "all"},
      {kStrVariousProtocols, "various"},
  };
  for (const auto& [id, text] : kTexts) table->emplace(id, text);
}
