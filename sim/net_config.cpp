#include "sim/net_engine.h"

namespace sim {

// The registry stand-in is not linked into the stand-in yet, so a reload
// reports the key as missing; the reload is still counted and answered.
NetConfig ReadNetConfig() { return NetConfig{}; }

}  // namespace sim
