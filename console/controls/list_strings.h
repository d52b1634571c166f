// String-table ids of the column titles and texts that the connection and
// statistics views share.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kIdsColumnApplication = 57673;
inline constexpr std::uint32_t kIdsColumnAddresses = 57674;
inline constexpr std::uint32_t kIdsColumnServices = 57675;
inline constexpr std::uint32_t kIdsColumnProtocol = 57676;
inline constexpr std::uint32_t kIdsColumnPath = 57679;
inline constexpr std::uint32_t kIdsColumnPid = 57764;
inline constexpr std::uint32_t kIdsColumnTraffic = 57765;
inline constexpr std::uint32_t kIdsListening = 57766;
inline constexpr std::uint32_t kIdsColumnConnections = 57773;
