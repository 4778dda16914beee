// The encoder half of the codec wrappers (declared in VXLGGlue.h).
#include "codec/engine/EncoderInterface.h"
#include "plugin/format/codec/VXLGGlue.h"

namespace ov::format {

namespace vxlg {

// Each wrapper sets its block's size through WithOwnSize, then hands the codec's result to
// CheckCodecResult with a fixed number of its own that identifies it in the failure report.
void CloseEncoder(std::int32_t handle) { CheckCodecResult(VXLGCloseEncoder(handle), 179); }

void EncodeStep(std::int32_t handle, VXLGEncodeStepParams* params) {
  CheckCodecResult(VXLGEncodeStep(handle, WithOwnSize(params)), 189);
}

void FinishEncode(std::int32_t handle, VXLGEncodeResult* params) {
  CheckCodecResult(VXLGFinishEncode(handle, WithOwnSize(params)), 199);
}

void ReadEncoded(std::int32_t handle, VXLGEncodedData* params) {
  CheckCodecResult(VXLGReadEncoded(handle, WithOwnSize(params)), 209);
}

// The handle stays 0 unless the open succeeds, and a failing open throws before anything is
// returned.
std::int32_t OpenEncoder() {
  std::int32_t handle = 0;
  CheckCodecResult(VXLGOpenEncoder(&handle), 218);
  return handle;
}

void SetEncoderOutput(std::int32_t handle, VXLGEncodeOutput* params) {
  CheckCodecResult(VXLGSetEncoderOutput(handle, WithOwnSize(params)), 228);
}

void AddImage(std::int32_t handle, VXLGEncodeImage* params) {
  CheckCodecResult(VXLGAddImage(handle, WithOwnSize(params)), 238);
}

void WriteChunk(std::int32_t handle, VXLGChunkWrite* params) {
  CheckCodecResult(VXLGWriteChunk(handle, WithOwnSize(params)), 248);
}

void SetEncoderOptions(std::int32_t handle, VXLGEncodeOptions* params) {
  CheckCodecResult(VXLGSetEncoderOptions(handle, WithOwnSize(params)), 258);
}

}  // namespace vxlg

// When OpenEncoder throws, no object exists and its destructor never runs, so no close is
// attempted.
VXLGEncoderHandle::VXLGEncoderHandle() : handle_(vxlg::OpenEncoder()) {}

// The raw close is called rather than vxlg::CloseEncoder, so the destructor neither reports nor
// throws; a throw while unwinding would end the program.
VXLGEncoderHandle::~VXLGEncoderHandle() {
  // Closing a handle this holder opened cannot fail.
  if (handle_ != 0) VXLGCloseEncoder(handle_);
}

}  // namespace ov::format
