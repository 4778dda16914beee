/*
 * Holds a record's colour model, extra-channel sizes and the stream with their bytes, with
 * ownsData telling FreeData whether to delete that stream. Assign shares another record's stream;
 * ReadData and OwnData install a MemoryStream of the record's own through TakeOwnedCopy, which
 * keeps the copy only once it is filled. WriteData and ReadData move the sum of the sizes between
 * streams.
 */
#include "codec/format/ImageFormat.h"

#include <new>

#include "codec/format/MemoryStream.h"

namespace ov {

void ImageFormat::Init(std::uint8_t colorModel, std::uint8_t count) {
  FreeData();
  model = colorModel;
  extraCount = count;
}

void ImageFormat::SetFromPixelFormat(int pixelFormat, std::uint8_t count) {
  // Pixel formats outside 0..19 map to model 0.
  static constexpr std::uint8_t kModel[20] = {0, 0, 0, 0, 0, 0, 1, 2, 2, 4, 4, 5, 3, 3, 4, 4, 4, 5, 5, 6};
  Init(pixelFormat >= 0 && pixelFormat < 20 ? kModel[pixelFormat] : 0, count);
}

void ImageFormat::FreeData() {
  // Shared data is only forgotten; its owner deletes it.
  if (ownsData) delete extraData;
  extraData = nullptr;
  ownsData = 0;
}

void ImageFormat::Assign(const ImageFormat& other) {
  if (&other == this) return;
  FreeData();
  model = other.model;
  extraCount = other.extraCount;
  // Only the first kMaxExtraChannels sizes are copied, whatever the count says.
  for (std::uint8_t i = 0; i < extraCount && i < kMaxExtraChannels; ++i) extraSizes[i] = other.extraSizes[i];
  // FreeData left ownsData at 0, so the other record must keep this stream alive while it is used
  // here.
  extraData = other.extraData;
}

void ImageFormat::GetDataSizes(std::uint32_t* out) const {
  for (std::uint8_t i = 0; i < extraCount && i < kMaxExtraChannels; ++i) out[i] = extraSizes[i];
}

std::uint64_t ImageFormat::DataSize() const {
  std::uint64_t sum = 0;
  for (std::uint8_t i = 0; i < extraCount && i < kMaxExtraChannels; ++i) sum += extraSizes[i];
  return sum;
}

int ImageFormat::WriteData(ByteStream& sink) const {
  const std::uint64_t sum = DataSize();
  if (sum == 0) return kFormatOk;
  // Sizes that declare bytes with no stream behind them, or a total above INT32_MAX, report end of
  // data.
  if (extraData == nullptr || sum > static_cast<std::uint64_t>(INT32_MAX)) return kFormatEndOfData;
  // The copy always starts at the data stream's beginning, and moves that stream's position.
  extraData->position = 0;
  std::uint32_t length = static_cast<std::uint32_t>(sum);
  const int status = sink.ReadFrom(*extraData, &length);
  if (status != kFormatOk) return status;
  // Fewer bytes than the sizes declare would leave a file that cannot be read back.
  return length < sum ? kFormatEndOfData : sink.error;
}

template <class Fill>
int ImageFormat::TakeOwnedCopy(std::int32_t n, Fill&& fill) {
  auto* copy = new (std::nothrow) MemoryStream();
  if (copy == nullptr) return kFormatNoMemory;
  // fill runs only after the allocation succeeded; on any failure the copy is deleted and
  // extraData is not touched.
  int status = copy->Allocate(n);
  if (status == kFormatOk) status = fill(*copy);
  if (status != kFormatOk) {
    delete copy;
    return status;
  }
  extraData = copy;
  ownsData = 1;
  return kFormatOk;
}

int ImageFormat::ReadData(const std::uint32_t* sizes, ByteStream& source) {
  FreeData();
  for (std::uint8_t i = 0; i < extraCount && i < kMaxExtraChannels; ++i) extraSizes[i] = sizes[i];
  const std::uint64_t sum = DataSize();
  if (sum > static_cast<std::uint64_t>(INT32_MAX)) return kFormatCorrupt;
  // Both checks come before allocating, so sizes claiming more than the source holds allocate
  // nothing.
  if (sum > source.Remaining()) return kFormatEndOfData;
  return TakeOwnedCopy(static_cast<std::int32_t>(sum), [&](MemoryStream& copy) {
    std::uint32_t length = static_cast<std::uint32_t>(sum);
    return copy.ReadFrom(source, &length);
  });
}

int ImageFormat::OwnData() {
  if (extraData == nullptr || ownsData) return kFormatOk;
  // A negative size is taken as an empty copy.
  const std::int32_t n = extraData->size > 0 ? extraData->size : 0;
  return TakeOwnedCopy(n, [this](MemoryStream& copy) { return copy.LoadAll(*extraData); });
}

int ColorModelToPixelFormat(int model) {
  static constexpr int kFormat[] = {0, 6, 7, 12, 16, 17, 19};
  // Example: model 2 gives pixel format 7.
  return model >= 0 && model <= kLastColorModel ? kFormat[model] : model;
}

}  // namespace ov
