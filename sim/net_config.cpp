#include "sim/net_engine.h"

namespace sim {

NetConfig ReadNetConfig() { return NetConfig{}; }

}  // namespace sim
