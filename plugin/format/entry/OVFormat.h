// The plug-in's format class: the selector operations of reading and writing, the About box
// and the scripting hooks. Its data is the FormatState of the current operation.
#pragma once

#include "plugin/format/entry/CFormat.h"

namespace ov::format {

class OVFormat final : public CFormat {
 public:
  void DoAbout() override;
  void DoReadStart() override;
  void DoReadContinue() override;
  void DoReadFinish() override;
  void DoOptionsStart() override;
  void DoEstimateStart() override;
  void DoWriteStart() override;
  void DoWriteFinish() override;
  void DoFilterFile() override;

  bool GetReadParameters() override;
  void PutReadParameters() override;
  bool GetWriteParameters() override;
  void PutWriteParameters() override;

  // Frees every block and host handle of a read that the state still holds and clears
  // them; safe to call again.
  void FreeReadBuffers();

 private:
  // The native road of reading: the file's defaults, read start (size, mode and colour
  // tables for the host), read continue (the image band by band, or the image decoded at
  // start for an optimal palette). In NativeRead.cpp.
  void SetNativeReadDefaults();
  void ReadStartNative();
  void ReadContinueNative();
  void DecodeNativeWhole();
  void DecodeNativeBands();
  // The FIF road of reading: the header's defaults, read start (size, mode and colour
  // tables), read continue (the image decoded whole through fxdec32 and handed over at once,
  // or decoded at start for an optimal palette). In FIFRead.cpp.
  void SetFIFReadDefaults();
  void ReadStartFIF();
  void ReadContinueFIF();
  void DecodeFIF();
  // The native road of writing: the host's image encoded whole and written to the data
  // fork. In NativeWrite.cpp.
  void WriteNative();
};

}  // namespace ov::format
