// All 45 stateless converters, each one shared object reached through its Shared().
#pragma once

#include "pixels/ChannelConverters.h"
#include "pixels/CmykConverters.h"
#include "pixels/GrayConverters.h"
#include "pixels/RgbConverters.h"
