// The host's network tables (platform/net) in the records of the network
// engine's device: what the stand-in network engine answers.
#pragma once

#include "core/wire/network_engine_records.h"
#include "platform/net/net_tables.h"

namespace sim {

// The adapter's name and index; its hardware address as the first MAC when
// it is six bytes long.
AdapterEntry AdapterRecord(const platform::NetAdapter& adapter);

// Each counter cut to 32 bits: received in the first group, sent in the
// second.
AdapterCounters CountersRecord(const platform::NetAdapterCounters& counters);

// A socket as a session entry: TCP states become the engine's 0..9; a UDP
// socket with a remote end counts as replied.
ConnStateEntry SessionRecord(const platform::NetSocket& socket);

}  // namespace sim
