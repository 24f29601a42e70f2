#pragma once
#include "platform/byte_order.h"  // moved: include that header
