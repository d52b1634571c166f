// The string-table entries of the configuration records: ids looked up with
// platform::res::LoadString, and the texts that a program adds to its
// string table before it installs its resources.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Protocol-direction mask texts (CProtocolMask::GetText).
inline constexpr std::uint32_t kStrTcpIncoming = 57716;       // mask 1
inline constexpr std::uint32_t kStrTcpOutgoing = 57717;       // mask 2
inline constexpr std::uint32_t kStrTcpInOut = 57768;          // mask 3
inline constexpr std::uint32_t kStrUdpIncoming = 57718;       // mask 4
inline constexpr std::uint32_t kStrTcpUdpIn = 1;              // mask 5
inline constexpr std::uint32_t kStrUdpOutgoing = 57719;       // mask 8
inline constexpr std::uint32_t kStrTcpUdpOut = 2;             // mask 10
inline constexpr std::uint32_t kStrUdpInOut = 57769;          // mask 12
inline constexpr std::uint32_t kStrAllProtocols = 57782;      // mask 15
inline constexpr std::uint32_t kStrVariousProtocols = 57767;  // any other mask

// Adds the texts of the ids above to `table`. An id that `table` already
// holds keeps its text there, so a program's own string table wins.
void AddConfigStrings(std::map<std::uint32_t, std::string>* table);
