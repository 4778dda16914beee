#include "plugin/format/entry/PluginGlobals.h"

namespace ov::format {

namespace {

HostFormatRecord* g_formatRecord = nullptr;
HostAboutRecord* g_aboutRecord = nullptr;
CFormat* g_format = nullptr;

}  // namespace

HostFormatRecord* CurrentFormatRecord() { return g_formatRecord; }
HostAboutRecord* CurrentAboutRecord() { return g_aboutRecord; }

void SetCurrentRecord(std::int16_t selector, void* record) {
  // The About selector brings an about record: reading it as a format record would take
  // procedures and fields from memory that holds something else.
  g_formatRecord = selector == kFormatAbout ? nullptr : static_cast<HostFormatRecord*>(record);
  g_aboutRecord = selector == kFormatAbout ? static_cast<HostAboutRecord*>(record) : nullptr;
}

CFormat* CurrentFormat() { return g_format; }
void SetCurrentFormat(CFormat* format) { g_format = format; }

}  // namespace ov::format
