#include "plugin/format/dialogs/DialogSeams.h"

namespace ov::format {

namespace {
bool g_dropExtraChannels = false;
}  // namespace

void RunReadDialog(ReadRequest*, SourceInfo*, const FormatState&) {}

void RunSaveDialog(ModeKey*, std::int32_t*) {}

bool DropExtraChannels() { return g_dropExtraChannels; }

void SetDropExtraChannels(bool drop) { g_dropExtraChannels = drop; }

}  // namespace ov::format
