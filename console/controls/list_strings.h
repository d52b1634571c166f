// String-table ids of the column titles and texts of the console's lists
// (connections, statistics, application rules).
#pragma once

#include <cstdint>

// Names the string-table numbers from which list code loads its texts, as InsertConnectionColumns
// does for its titles. The numbers are neither contiguous nor in ascending order: 57679 is
// followed by 57813 and then 57730. An id therefore cannot be worked out from a column index; each
// list needs its own table of ids in column order, such as kTitles.
inline constexpr std::uint32_t kIdsColumnApplication = 57673;
inline constexpr std::uint32_t kIdsColumnAddresses = 57674;
inline constexpr std::uint32_t kIdsColumnServices = 57675;
inline constexpr std::uint32_t kIdsColumnProtocol = 57676;
inline constexpr std::uint32_t kIdsColumnAction = 57677;
inline constexpr std::uint32_t kIdsColumnConnectionRate = 57678;
inline constexpr std::uint32_t kIdsColumnPath = 57679;
inline constexpr std::uint32_t kIdsColumnParentPath = 57813;
inline constexpr std::uint32_t kIdsResponseAllow = 57730;
inline constexpr std::uint32_t kIdsResponsePrompt = 57732;
inline constexpr std::uint32_t kIdsResponseNotify = 57733;
inline constexpr std::uint32_t kIdsKindTrusted = 57734;
inline constexpr std::uint32_t kIdsKindRecord = 57735;
inline constexpr std::uint32_t kIdsKindTillTime = 57736;
inline constexpr std::uint32_t kIdsResponseDeny = 57814;
inline constexpr std::uint32_t kIdsColumnPid = 57764;
inline constexpr std::uint32_t kIdsColumnTraffic = 57765;
inline constexpr std::uint32_t kIdsListening = 57766;
inline constexpr std::uint32_t kIdsColumnConnections = 57773;
