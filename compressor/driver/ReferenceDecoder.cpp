/*
 * Returns the last installed decoder while one is set, else the library's own, which may be null.
 */
#include "compressor/driver/ReferenceDecoder.h"

namespace ov::fxenc {
namespace {

const ReferenceDecoder* g_installed = nullptr;

}  // namespace

const ReferenceDecoder* CurrentReferenceDecoder() { return g_installed ? g_installed : LibraryReferenceDecoder(); }

void InstallReferenceDecoder(const ReferenceDecoder* decoder) { g_installed = decoder; }

}  // namespace ov::fxenc
