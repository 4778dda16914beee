/*
 * Encodes one image through the encoder's handle calls in a fixed order: output, options, image,
 * steps until percent reaches 100, finish, then read-out. After the open, each call runs only
 * while r is 0, so r keeps the first failing code. The handle is closed on every path past the
 * open.
 */
#include "bench/vxl/HandleEncode.h"

#include "codec/engine/EncoderInterface.h"

namespace ov::bench {

std::int32_t EncodeThroughHandles(const BenchImage& image, std::int32_t lossy, std::vector<std::uint8_t>* file) {
  std::int32_t handle = 0;
  if (std::int32_t r = VXLGOpenEncoder(&handle)) return r;
  std::int32_t r = 0;
  VXLGEncodeOutput output{};
  output.size = sizeof output;
  output.imageCount = 1;
  r = VXLGSetEncoderOutput(handle, &output);
  VXLGEncodeOptions options{};
  options.size = sizeof options;
  options.lossy = lossy;
  if (r == 0) r = VXLGSetEncoderOptions(handle, &options);
  VXLGEncodeImage add{};
  add.size = sizeof add;
  add.width = image.width;
  add.height = image.height;
  add.pixelFormat = image.channels == 3 ? 0x2100 : 0x210E;
  add.paletteIndex = -1;
  if (r == 0) r = VXLGAddImage(handle, &add);
  const void* buffers[1] = {image.samples.data()};
  // One interleaved buffer with packed rows, so a 640-wide RGB image gives a stride of 640 x 3 =
  // 1920.
  const std::int32_t strides[1] = {image.width * image.channels};
  VXLGEncodeStepParams step{};
  step.size = sizeof step;
  step.buffers = buffers;
  step.strides = strides;
  step.stepMode = 2;
  while (r == 0 && step.percent != 100) r = VXLGEncodeStep(handle, &step);
  VXLGEncodeResult result{};
  result.size = sizeof result;
  if (r == 0) r = VXLGFinishEncode(handle, &result);
  if (r == 0) {
    // Sized to the total from the finish call, so the read-out has room for the whole file.
    file->assign(result.totalSize, 0);
    VXLGEncodedData data{};
    data.size = sizeof data;
    data.destination = file->data();
    r = VXLGReadEncoded(handle, &data);
  }
  VXLGCloseEncoder(handle);
  return r;
}

}  // namespace ov::bench
