/*
 * Turns a protocol mask into a select position, a display text and a sort order. The mask is
 * matched as a whole value, not bit by bit, so a combination without its own case takes the
 * default.
 */
#include "core/config/protocol_mask.h"

#include "core/config/config_strings.h"
#include "platform/res/resource_bundle.h"

int CProtocolMask::GetIndex() const {
  switch (mask) {
    case kTcpOutgoing:
      return 1;
    case kUdpIncoming:
      return 2;
    case kUdpOutgoing:
      return 3;
    // Mask 1 lands here too, so 0 stands for incoming TCP as well as for any combination.
    default:
      return 0;
  }
}

std::string CProtocolMask::GetText() const { return ProtocolMaskText(mask); }

std::string ProtocolMaskText(std::uint8_t mask) {
  std::uint32_t id = kStrVariousProtocols;
  switch (mask) {
    case 1:
      id = kStrTcpIncoming;
      break;
    case 2:
      id = kStrTcpOutgoing;
      break;
    case 3:
      id = kStrTcpInOut;
      break;
    case 4:
      id = kStrUdpIncoming;
      break;
    case 5:
      id = kStrTcpUdpIn;
      break;
    case 8:
      id = kStrUdpOutgoing;
      break;
    case 10:
      id = kStrTcpUdpOut;
      break;
    case 12:
      id = kStrUdpInOut;
      break;
    case 15:
      id = kStrAllProtocols;
      break;
    // 0, 6, 7, 9, 11, 13 and 14 keep the "various" id set above.
    default:
      break;
  }
  return platform::res::LoadString(id);
}

int CompareProtocolMasks(const CProtocolMask& a, const CProtocolMask& b) {
  // Both bytes widen to int first, so the difference stays within -255 to 255.
  return static_cast<int>(a.mask) - static_cast<int>(b.mask);
}
