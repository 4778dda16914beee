/*
 * Checks whether the host offers complete procedure suites, and opens and closes descriptor
 * readers and writers through those suites. Each suite check tests for null first, then the
 * version and routine count, and only then every routine pointer, so no field of a missing suite
 * is read. The open routines run the descriptor check first and return null when it fails. The
 * close routines end with the token cleared and with the parameters' descriptor either null or
 * replaced by the one the writer produced.
 */
#include "platform/hostapi/HostKit.h"

namespace {

template <typename Suite>
bool SuiteComplete(const Suite* procs, std::int16_t version, std::int16_t count) {
  // The null test comes first, so version and count are only read from a suite that is there.
  return procs != nullptr && procs->version >= version && procs->count >= count;
}

template <typename... Procs>
bool AllSet(Procs... procs) {
  // A fold over &&: it stops at the first null pointer, and it is true when given no arguments.
  return ((procs != nullptr) && ...);
}

}  // namespace

bool KitBufferProcsAvailable(const HostBufferProcs* p) {
  return SuiteComplete(p, kHostBufferProcsVersion, kHostBufferProcsCount) &&
         AllSet(p->allocate, p->lock, p->unlock, p->free, p->space);
}

bool KitHandleProcsAvailable(const HostHandleProcs* p) {
  return SuiteComplete(p, kHostHandleProcsVersion, kHostHandleProcsCount) &&
         AllSet(p->create, p->dispose, p->getSize, p->setSize, p->lock, p->unlock);
}

bool KitAdvanceStateAvailable(HostAdvanceStateProc proc) { return proc != nullptr; }

bool KitDescriptorParamsAvailable(const HostDescriptorParameters* params) {
  // The version must match exactly, while the suites below accept any version at or above their
  // own.
  if (params == nullptr || params->version != kHostDescriptorParametersVersion) return false;
  const HostReadDescriptorProcs* r = params->readProcs;
  const HostWriteDescriptorProcs* w = params->writeProcs;
  // SuiteComplete rejects a null r or w before AllSet reads their routines.
  return SuiteComplete(r, kHostReadDescriptorProcsVersion, kHostReadDescriptorProcsCount) &&
         AllSet(r->open, r->close, r->getKey, r->getInteger, r->getFloat, r->getUnitFloat, r->getBoolean,
                r->getText, r->getAlias, r->getEnumerated, r->getClass, r->getReference, r->getObject,
                r->getCount, r->getString, r->getPinnedInteger, r->getPinnedFloat, r->getPinnedUnitFloat) &&
         SuiteComplete(w, kHostWriteDescriptorProcsVersion, kHostWriteDescriptorProcsCount) &&
         AllSet(w->open, w->close, w->putInteger, w->putFloat, w->putUnitFloat, w->putBoolean, w->putText,
                w->putAlias, w->putEnumerated, w->putClass, w->putReference, w->putObject, w->putCount,
                w->putString);
}

bool KitShouldShowDialog(const HostDescriptorParameters* params) {
  // Null parameters mean no dialog.
  return params != nullptr && params->playInfo == kHostPlayDisplay;
}

HostReadToken KitOpenReadDescriptor(HostDescriptorParameters* params, const HostFourCC* keys) {
  if (!KitDescriptorParamsAvailable(params)) return nullptr;
  return params->readProcs->open(params->descriptor, keys);
}

HostErr KitCloseReadDescriptor(HostDescriptorParameters* params, const HostHandleProcs* handles,
                               HostReadToken* token) {
  HostErr err = kHostNoError;
  // The reader is closed before its descriptor is disposed of. Its error is returned, but disposal
  // and clearing still go ahead.
  if (token != nullptr && *token != nullptr) err = params->readProcs->close(*token);
  if (params->descriptor != nullptr && handles != nullptr) handles->dispose(params->descriptor);
  params->descriptor = nullptr;
  if (token != nullptr) *token = nullptr;
  return err;
}

HostWriteToken KitOpenWriteDescriptor(HostDescriptorParameters* params) {
  if (!KitDescriptorParamsAvailable(params)) return nullptr;
  return params->writeProcs->open();
}

HostErr KitCloseWriteDescriptor(HostDescriptorParameters* params, const HostHandleProcs* handles,
                                HostWriteToken* token) {
  // The old descriptor is disposed of first, so the one the writer hands back below is kept, not
  // freed.
  if (params->descriptor != nullptr && handles != nullptr) handles->dispose(params->descriptor);
  params->descriptor = nullptr;
  HostErr err = kHostNoError;
  if (token != nullptr && *token != nullptr) {
    HostHandle created = nullptr;
    err = params->writeProcs->close(*token, &created);
    // created starts null, so if close leaves it untouched the parameters end up with no
    // descriptor.
    params->descriptor = created;
  }
  // The record information is reset whether or not a writer was open.
  params->recordInfo = 0;
  if (token != nullptr) *token = nullptr;
  return err;
}
