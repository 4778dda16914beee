/*
 * Loads the compressor and decoder libraries at run time, binds their functions by ordinal and
 * drives them, and adds helpers that need no library: the descriptor of a recorded export, crops
 * of sample images, PSNR and the compressor's output bound. Each library function loads its DLL
 * and runs a chain of calls in which each step runs only while the previous one answered 0. It
 * then releases what it opened and frees the library, turning a failure into text for the caller.
 */
#include "tests/plugin/export/FifRoundTrip.h"

#include <windows.h>

#include <cmath>
#include <limits>

#include "compressor/Fxenc32.h"
#include "platform/fxdec32/Fxdec32.h"
#include "platform/imagefile/ImageFile.h"

namespace ov::testing {

namespace {

// MAKEINTRESOURCEA passes the ordinal in place of a name; GetProcAddress answers null when the
// library has no such ordinal, and the cast goes through void* to reach the function pointer type.
template <typename Fn>
Fn Bind(HMODULE module, int ordinal) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

}  // namespace

// Items come in the order folder, mode, then scale; a negative scale leaves the scale item out.
std::vector<ov::host::DescriptorItem> RecordedExport(const std::string& folder, HostFourCC mode, std::int32_t scale) {
  using ov::host::DescriptorItem;
  std::vector<DescriptorItem> items = {DescriptorItem::String(HostCode("ovPS"), folder),
                                       DescriptorItem::Enumerated(HostCode("ovPE"), HostCode("ovPe"), mode)};
  if (scale >= 0) items.push_back(DescriptorItem::Integer(HostCode("ovPA"), scale));
  return items;
}

bool CompressorWorks(const std::wstring& path, std::string* why) {
  // With an absolute path, LOAD_WITH_ALTERED_SEARCH_PATH resolves the library's own dependencies
  // from its folder.
  HMODULE fx = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (fx == nullptr) {
    *why = "fxenc32 cannot be loaded";
    return false;
  }
  auto open = Bind<decltype(&OpenCompressor)>(fx, 1);
  auto close = Bind<decltype(&CloseCompressor)>(fx, 3);
  auto compress = Bind<decltype(&CompressToBuffer)>(fx, 6);
  auto format = Bind<decltype(&SetInputFormat)>(fx, 8);
  auto resolution = Bind<decltype(&SetImageResolution)>(fx, 10);
  auto bound = Bind<decltype(&GetMaxFIFSize)>(fx, 15);
  auto buffer = Bind<decltype(&SetImageBuffer)>(fx, 23);
  bool works = false;
  // All seven ordinals must be present before any is called.
  if (open && close && compress && format && resolution && bound && buffer) {
    std::int32_t handle = 0;
    // A 16 x 16 RGB picture whose rows are 48 bytes, the stride passed to the buffer call.
    std::vector<std::uint8_t> pixels(16 * 16 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7);
    std::uint32_t size = 0, length = 0;
    std::int32_t status = open(&handle, 0, 0, nullptr);
    if (status == 0) status = format(handle, 3, 2, 1, 4, 0);
    if (status == 0) status = resolution(handle, 16, 16, 0, 0, 117, 0);
    if (status == 0) status = bound(handle, &size);
    // Sized from the bound the compressor reports; when an earlier step failed the size stays 0,
    // but compress is then never called.
    std::vector<std::uint8_t> out(size);
    if (status == 0) status = buffer(handle, pixels.data(), 48);
    if (status == 0) status = compress(handle, 100, out.data(), &length);
    // Close runs whenever open produced a handle, even if a later step failed.
    if (handle != 0) close(handle);
    works = status == 0 && length > 0;
    if (!works) *why = "fxenc32's CompressToBuffer answers " + std::to_string(status) + (status == -999 ? " (its compression is not built yet)" : "");
  } else {
    *why = "fxenc32 lacks one of its ordinals";
  }
  FreeLibrary(fx);
  return works;
}

bool DecoderWorks(const std::wstring& path, std::string* why) {
  HMODULE fxd = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (fxd == nullptr) {
    *why = "fxdec32 cannot be loaded";
    return false;
  }
  auto create = Bind<FxdCreateFn>(fxd, kFxdOrdinalCreate);
  auto destroy = Bind<FxdDestroyFn>(fxd, kFxdOrdinalDestroy);
  FxdHandle handle = 0;
  // A missing create ordinal is treated as the status -1.
  const FxdStatus status = create != nullptr ? create(&handle) : FxdStatus(-1);
  if (status == 0 && destroy != nullptr) destroy(handle);
  if (status != 0) *why = "fxdec32 refuses to create a decoder (" + std::to_string(status) + "): it is the stand-in";
  FreeLibrary(fxd);
  return status == 0;
}

bool DecodeFif(const std::wstring& decoderPath, const std::string& stream, std::int32_t* width, std::int32_t* height,
               std::vector<std::uint8_t>* rgb, std::string* error) {
  HMODULE fxd = LoadLibraryExW(decoderPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (fxd == nullptr) {
    *error = "fxdec32 cannot be loaded";
    return false;
  }
  auto create = Bind<FxdCreateFn>(fxd, kFxdOrdinalCreate);
  auto destroy = Bind<FxdDestroyFn>(fxd, kFxdOrdinalDestroy);
  auto attach = Bind<FxdAttachFn>(fxd, kFxdOrdinalAttach);
  auto endWork = Bind<FxdEndWorkFn>(fxd, kFxdOrdinalEndWork);
  auto info = Bind<FxdGetImageInfoFn>(fxd, kFxdOrdinalGetImageInfo);
  auto setOutput = Bind<FxdSetOutputSizeFn>(fxd, kFxdOrdinalSetOutputSize);
  auto layout = Bind<FxdSetPixelLayoutFn>(fxd, kFxdOrdinalSetPixelLayout);
  auto decode = Bind<FxdDecodeRectFn>(fxd, kFxdOrdinalDecodeRect);
  FxdHandle handle = 0;
  std::int32_t unused = 0;
  FxdStatus status = create(&handle);
  const char* step = "create";
  // The comma operator records each step's name after its call, so on failure step names the call
  // that failed: attach answering 3 yields "fxdec32 attach answers 3".
  if (status == 0) status = attach(handle, stream.data(), std::int32_t(stream.size())), step = "attach";
  if (status == 0) status = info(handle, width, height, &unused), step = "image information";
  // A stored size that is not positive becomes a failure here, before it can size the output
  // buffer.
  if (status == 0 && (*width <= 0 || *height <= 0)) status = -1, step = "stored size";
  if (status == 0) status = setOutput(handle, *width, *height), step = "output size";
  if (status == 0) status = layout(handle, 1, 2, 3, 4, 0), step = "pixel layout";
  if (status == 0) {
    // The product is formed in size_t so a large width times height does not overflow int.
    rgb->assign(std::size_t(*width) * std::size_t(*height) * 3, 0);
    status = decode(handle, rgb->data(), 0, 0, 0, 0, 0), step = "decode";
  }
  // endWork and destroy run only when create produced a handle, whichever later step failed.
  if (handle != 0) {
    endWork(handle);
    destroy(handle);
  }
  FreeLibrary(fxd);
  if (status != 0) *error = std::string("fxdec32 ") + step + " answers " + std::to_string(status);
  return status == 0;
}

bool SampleDocument(const std::string& path, std::int32_t left, std::int32_t top, std::int32_t width,
                    std::int32_t height, ov::host::HostDocument* document, std::string* error) {
  ov::ImageFile image;
  if (!ov::ReadImageFile(path, &image, error)) return false;
  ov::host::HostDocument whole = ov::host::RgbDocument(ov::host::DocumentFromImage(image));
  // A width of 0 returns the whole image and ignores left, top and height.
  if (width == 0) {
    *document = whole;
    return true;
  }
  // Only the right and bottom edges are checked against the image.
  if (left + width > whole.width || top + height > whole.height) {
    *error = "the crop does not fit the image";
    return false;
  }
  ov::host::HostDocument crop = whole;
  crop.width = width;
  crop.height = height;
  crop.samples.clear();
  // Each row copies the samples between the positions Pixel gives for left and for left + width on
  // that row.
  for (std::int32_t y = 0; y < height; ++y)
    crop.samples.insert(crop.samples.end(), whole.Pixel(left, top + y), whole.Pixel(left + width, top + y));
  *document = crop;
  return true;
}

double PsnrRgb(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Pictures of different sizes, or empty ones, answer 0.
  if (a.size() != b.size() || a.empty()) return 0;
  double squared = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    squared += d * d;
  }
  if (squared == 0) return std::numeric_limits<double>::infinity();
  // 10 log10(255² N / sum of squared differences): every sample off by one gives 10 log10(65025),
  // about 48.13 dB.
  return 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / squared);
}

std::uint64_t FifBound(std::int32_t width, std::int32_t height) {
  // Both sides round up to a multiple of 16, so 18 / 8 is 2.25 bytes a pixel: 16 x 16 gives 576 +
  // 1080 = 1656, and 100 x 50 becomes 112 x 64, giving 16128 + 1080 = 17208.
  const std::uint64_t w = (std::uint64_t(width) + 15) / 16 * 16, h = (std::uint64_t(height) + 15) / 16 * 16;
  return 18 * w * h / 8 + 1080;
}

}  // namespace ov::testing
