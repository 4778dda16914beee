// The refusals of the stand-in fxdec32 (Fxdec32Stub.cpp), for the tests that bind it.
#pragma once

#include "platform/fxdec32/Fxdec32.h"

constexpr FxdStatus FxdStubStatus(int ordinal) { return FxdStatus(-100 - ordinal); }
