/*
 * Copies the platform's adapter table into owned records and flattens a list of them into one
 * delimited text. Refresh formats addresses and masks as it copies, so BuildAdapterText only has
 * to join finished texts and look up the type's name.
 */
#include "core/util/adapter_list.h"

#include <cstdio>

#include "core/util/ipv4_text.h"
#include "platform/net/net_tables.h"

void CAdapterInfo::SetMacAddress(std::span<const std::uint8_t> hardware_address) {
  mac_.clear();
  // Runs to six whatever the span's length: the two bytes 00 1A give "00-1A-00-00-00-00", and an
  // empty span gives six zero octets.
  for (std::size_t i = 0; i < 6; ++i) {
    char octet[4];
    std::snprintf(octet, sizeof(octet), "%02X", i < hardware_address.size() ? hardware_address[i] : 0);
    if (i > 0) mac_ += '-';
    mac_ += octet;
  }
}

void CAdapterList::Refresh() {
  // Destroys the old records, so references obtained from at() do not outlive a Refresh.
  adapters_.clear();
  for (const platform::NetAdapter& adapter : platform::CurrentNetTables().Adapters()) {
    if (adapter.type == platform::kAdapterTypeLoopback) continue;
    auto info = std::make_unique<CAdapterInfo>();
    info->description = adapter.description;
    info->SetIpAddress(FormatIpAddress(adapter.address));
    info->SetMask(FormatIpAddress(adapter.mask));
    info->SetMacAddress(adapter.hardware_address);
    info->type = static_cast<std::int32_t>(adapter.type);
    adapters_.push_back(std::move(info));
  }
}

std::string AdapterTypeText(std::int32_t type) {
  switch (type) {
    case kAdapterOther:
      return "Other";
    case kAdapterEthernet:
      return "Ethernet Adapter";
    case kAdapterTokenRing:
      return "Tokenring Adapter";
    case kAdapterFddi:
      return "FDDI Adapter";
    case kAdapterPpp:
      return "PPP Dial-up Adapter";
    case kAdapterLoopback:
      return "Loopback Adapter";
    case kAdapterSlip:
      return "SLIP Dial-up Adapter";
    default:
      return "Unknown";
  }
}

std::string BuildAdapterText(const CAdapterList& list) {
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const CAdapterInfo& adapter = list.at(i);
    std::string description = adapter.GetDescription();
    // Works on a copy, so the list keeps the real description: "Fast|LAN" is only written as
    // "Fast_LAN".
    for (char& c : description) {
      if (c == '|' || c == '~') c = '_';
    }
    // Put before every record but the first, so the text has no trailing "~" and an empty list
    // gives an empty text.
    if (i > 0) text += '~';
    text += description + '|' + adapter.GetIpAddress() + '|' + adapter.GetMask() + '|' +
            AdapterTypeText(adapter.type) + '|' + adapter.GetMacText();
  }
  return text;
}
