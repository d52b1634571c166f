// The product's fixed names, shared with the core.
#pragma once

#include "core/util/product.h"
