// The process-wide slots of the plug-in: the host's record of the current call and the
// format object serving it. All calls come on the host's thread, one at a time.
#pragma once

#include <cstdint>

#include "platform/hostapi/HostApi.h"

namespace ov::format {

class CFormat;

// The host's format record of the current call; null during the About selector (whose
// record is an about record) and outside a call.
HostFormatRecord* CurrentFormatRecord();
// The about record of the current About call, else null.
HostAboutRecord* CurrentAboutRecord();
void SetCurrentRecord(std::int16_t selector, void* record);

CFormat* CurrentFormat();
void SetCurrentFormat(CFormat* format);

}  // namespace ov::format
