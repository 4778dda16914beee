/*
 * Writes a PNG as a stream: Open creates the output's temporary file and Begin writes the
 * signature, IHDR, an optional pHYs and starts a zlib stream. Each AddRow filters one row against
 * the raw row before it, feeds the cheapest filtering to Deflate, and Deflate emits every filled
 * output buffer as its own IDAT chunk. Finish flushes the stream, adds IEND and closes the file.
 * Any failure goes through Fail, which frees the compressor and closes the file, so a later call
 * finds file_ null and fails.
 */
#include "platform/imagefile/PngFileWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/imagefile/FileChecks.h"
#include "platform/imagefile/FileNames.h"
#include "platform/imagefile/OutputFile.h"
#include "platform/imagefile/PngResolution.h"

namespace ov {

namespace {

// Size of the compressor's output buffer, so no IDAT chunk holds more than 65536 bytes.
constexpr std::size_t kChunkBytes = 1 << 16;

void PutBigEndian32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

// The PNG Paeth predictor: of left (a), above (b) and upper-left (c), the one nearest a + b - c,
// with ties going to a, then b.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Row filter type (0 none, 1 sub, 2 up, 3 average, 4 Paeth) into out[1..], type in out[0].
void FilterRow(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t n, int bpp, std::uint8_t* out) {
  // Prediction bytes that fall left of the row (i below bpp) count as 0; the subtraction wraps
  // modulo 256 through the uint8_t cast.
  out[0] = std::uint8_t(type);
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= std::size_t(bpp) ? row[i - bpp] : 0, b = above[i], c = i >= std::size_t(bpp) ? above[i - bpp] : 0;
    const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? Paeth(a, b, c) : 0;
    out[i + 1] = std::uint8_t(row[i] - predicted);
  }
}

// Reads each filtered byte as signed, so 255 counts as 1 and 128 as 128; small sums mean residuals
// near zero, which compress well.
std::uint64_t AbsoluteSum(const std::uint8_t* filtered, std::size_t n) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += std::uint64_t(std::abs(int(std::int8_t(filtered[i]))));
  return sum;
}

// Channels must be 1 to 4, since Begin indexes its colour-type table by channels.
bool HasPicture(const std::string& path, std::int32_t width, std::int32_t height, std::int32_t channels,
                std::string* error) {
  if (width >= 1 && height >= 1 && channels >= 1 && channels <= 4) return true;
  if (error) *error = path + ": no picture to write (" + std::to_string(width) + " x " + std::to_string(height) + ")";
  return false;
}

}  // namespace

PngFileWriter::~PngFileWriter() { Abandon(); }

// Can be called any number of times; deflateEnd only runs on a stream that deflateInit opened.
void PngFileWriter::Abandon() {
  if (zlibOpen_) deflateEnd(&zlib_);
  zlibOpen_ = false;
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

std::string PngFileWriter::CannotWrite() const {
  // Reads errno, so it must be evaluated right after the call that failed, as the
  // Fail(CannotWrite(), error) calls do before Abandon runs.
  return path_ + (errno == ENOSPC ? ": cannot be written: the disk is full" : ": cannot be written (is the disk full?)");
}

bool PngFileWriter::Fail(const std::string& why, std::string* error) {
  Abandon();
  if (error) *error = why;
  return false;
}

bool PngFileWriter::Open(const OutputFile& output, std::int32_t width, std::int32_t height, std::int32_t channels,
                         double horizontalResolution, double verticalResolution, std::string* error) {
  // Any earlier, unfinished picture is dropped first, so one writer can be reused.
  Abandon();
  path_ = output.name();
  if (!HasPicture(path_, width, height, channels, error)) return false;
  file_ = output.begun() ? OpenFile(output.temporary(), "wb") : nullptr;
  if (file_ == nullptr) return Fail(CannotCreateText(path_, errno), error);
  return Begin(width, height, channels, horizontalResolution, verticalResolution, error);
}

bool PngFileWriter::Begin(std::int32_t width, std::int32_t height, std::int32_t channels, double horizontalResolution,
                          double verticalResolution, std::string* error) {
  try {
    // Bytes per pixel equals channels because every sample is 8 bits.
    rowBytes_ = std::size_t(width) * std::size_t(channels);
    pixelBytes_ = channels;
    // Zeroed so the first row's up, average and Paeth filters see a row of zeros above, as PNG
    // requires.
    previous_.assign(rowBytes_, 0);
    filtered_.resize(rowBytes_ + 1);
    best_.resize(rowBytes_ + 1);
    out_.resize(kChunkBytes);
  } catch (const std::bad_alloc&) {
    return Fail(path_ + ": not enough memory to write it", error);
  }
  rowsLeft_ = height;
  std::uint8_t header[13];
  PutBigEndian32(header, std::uint32_t(width));
  PutBigEndian32(header + 4, std::uint32_t(height));
  // Indexed by channels: 1 gray (0), 2 gray with alpha (4), 3 RGB (2), 4 RGBA (6); entry 0 is
  // never used.
  static const std::uint8_t kColourType[5] = {0, 0, 4, 2, 6};
  header[8] = 8;
  header[9] = kColourType[channels];
  // Compression, filter and interlace methods 0: deflate, adaptive filtering, no interlace.
  header[10] = header[11] = header[12] = 0;
  bool written = std::fwrite(kPngSignature, 1, 8, file_) == 8 && Chunk("IHDR", header, sizeof header);
  const std::uint32_t x = PixelsPerMetre(horizontalResolution), y = PixelsPerMetre(verticalResolution);
  // pHYs is written only when both resolutions are positive; 0 stands for none.
  if (written && x > 0 && y > 0) {
    std::uint8_t physical[9];
    PutBigEndian32(physical, x);
    PutBigEndian32(physical + 4, y);
    physical[8] = 1;  // metres
    written = Chunk("pHYs", physical, sizeof physical);
  }
  if (!written) return Fail(CannotWrite(), error);
  // Zeroed so zalloc, zfree and opaque are null and zlib uses its own allocator.
  zlib_ = z_stream{};
  const int z = deflateInit(&zlib_, Z_DEFAULT_COMPRESSION);
  if (z != Z_OK) return Fail(path_ + (z == Z_MEM_ERROR ? ": not enough memory to write it" : ": cannot compress it"), error);
  zlibOpen_ = true;
  return true;
}

bool PngFileWriter::Chunk(const char* type, const std::uint8_t* data, std::size_t size) {
  std::uint8_t head[8];
  PutBigEndian32(head, std::uint32_t(size));
  std::memcpy(head + 4, type, 4);
  // The CRC covers the type and data but not the length.
  uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
  if (size > 0) crc = crc32(crc, data, uInt(size));
  std::uint8_t tail[4];
  PutBigEndian32(tail, std::uint32_t(crc));
  return std::fwrite(head, 1, 8, file_) == 8 && (size == 0 || std::fwrite(data, 1, size, file_) == size) &&
         std::fwrite(tail, 1, 4, file_) == 4;
}

bool PngFileWriter::Deflate(const std::uint8_t* data, std::size_t size, int flush) {
  zlib_.next_in = const_cast<Bytef*>(data);
  zlib_.avail_in = uInt(size);
  // Each pass gives deflate a fresh output buffer and writes whatever it produced as an IDAT
  // chunk.
  for (;;) {
    zlib_.next_out = out_.data();
    zlib_.avail_out = uInt(out_.size());
    const int z = deflate(&zlib_, flush);
    if (z != Z_OK && z != Z_STREAM_END && z != Z_BUF_ERROR) return false;
    const std::size_t produced = out_.size() - zlib_.avail_out;
    if (produced > 0 && !Chunk("IDAT", out_.data(), produced)) return false;
    // Without finishing, done once all input is taken and the buffer was not filled, meaning
    // deflate holds nothing more it would emit now; finishing ends only at Z_STREAM_END.
    if (flush == Z_FINISH ? z == Z_STREAM_END : (zlib_.avail_in == 0 && zlib_.avail_out != 0)) return true;
    // Z_BUF_ERROR with nothing produced means no progress was possible, so the loop stops instead
    // of spinning.
    if (z == Z_BUF_ERROR && produced == 0) return false;
  }
}

bool PngFileWriter::AddRow(const std::uint8_t* samples, std::string* error) {
  if (file_ == nullptr || rowsLeft_ <= 0) return Fail(path_ + ": more rows than the picture holds", error);
  // Starts at the maximum so filter 0 is always taken first; strict < keeps the lowest filter type
  // on ties.
  std::uint64_t bestSum = ~std::uint64_t(0);
  for (int type = 0; type <= 4; ++type) {
    FilterRow(type, samples, previous_.data(), rowBytes_, pixelBytes_, filtered_.data());
    const std::uint64_t sum = AbsoluteSum(filtered_.data() + 1, rowBytes_);
    if (sum < bestSum) {
      bestSum = sum;
      // The swap keeps the winner in best_ and hands its old buffer to filtered_ for the next
      // trial.
      best_.swap(filtered_);
    }
  }
  // previous_ holds the raw samples, not the filtered ones, since PNG predicts from unfiltered
  // bytes.
  std::memcpy(previous_.data(), samples, rowBytes_);
  --rowsLeft_;
  if (!Deflate(best_.data(), best_.size(), Z_NO_FLUSH)) return Fail(CannotWrite(), error);
  return true;
}

bool PngFileWriter::Finish(std::string* error) {
  if (file_ == nullptr) return Fail(path_ + ": not open", error);
  if (rowsLeft_ != 0) return Fail(path_ + ": " + std::to_string(rowsLeft_) + " rows missing", error);
  // Z_FINISH drains the compressor's remaining output into final IDAT chunks before IEND.
  if (!Deflate(nullptr, 0, Z_FINISH) || !Chunk("IEND", nullptr, 0)) return Fail(CannotWrite(), error);
  deflateEnd(&zlib_);
  zlibOpen_ = false;
  // fclose can fail when flushing buffered bytes, so its result decides success.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed && error) *error = CannotWrite();
  return closed;
}

}  // namespace ov
