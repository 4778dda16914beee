/*
 * Creates, drops and tears down the encoder's file and alpha scratch, always detaching the writer
 * before the file goes.
 */
#include "codec/engine/EncodeContext.h"

namespace ov {

EncodeContext::~EncodeContext() {
  writer.Detach();
  FreeScratch();
}

int EncodeContext::SetUp() { return file.CreateWriter(); }

void EncodeContext::ReleaseFile() {
  writer.Detach();
  file.Release();
  bytesLeft = 0;
  fileReleased = 1;
}

void EncodeContext::FreeScratch() {
  Release(alphaScratch);
  alphaScratch = nullptr;
}

}  // namespace ov
