// A PNG file written row by row: only a few rows and the compressor's state are held, so a
// picture as large as the memory allows can be written from where it lives. Each row gets
// the filter that leaves the smallest absolute sum, as common encoders choose. The stated
// resolution goes into a pHYs chunk. It writes an output's temporary file (see OutputFile.h),
// which takes its name only when put in place: a failed write leaves no half-written picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

namespace ov {

class OutputFile;

class PngFileWriter {
 public:
  PngFileWriter() = default;
  ~PngFileWriter();
  PngFileWriter(const PngFileWriter&) = delete;
  PngFileWriter& operator=(const PngFileWriter&) = delete;

  // Writes the picture into output's temporary file; words name the output. channels 1 to 4
  // (gray, gray+alpha, RGB, RGBA) of 8 bits; resolutions in pixels per inch, 0 for none. False
  // with the reason when the file cannot be opened.
  bool Open(const OutputFile& output, std::int32_t width, std::int32_t height, std::int32_t channels,
            double horizontalResolution, double verticalResolution, std::string* error);
  // The next row, top first: width times channels samples.
  bool AddRow(const std::uint8_t* samples, std::string* error);
  // After the last row: the file is complete and closed.
  bool Finish(std::string* error);

 private:
  // The picture's start written into the open file_.
  bool Begin(std::int32_t width, std::int32_t height, std::int32_t channels, double horizontalResolution,
             double verticalResolution, std::string* error);
  bool Chunk(const char* type, const std::uint8_t* data, std::size_t size);
  bool Deflate(const std::uint8_t* data, std::size_t size, int flush);
  bool Fail(const std::string& why, std::string* error);
  // Words for a write that failed (errno tells a full disk).
  std::string CannotWrite() const;
  void Abandon();

  std::string path_;
  std::FILE* file_ = nullptr;
  z_stream zlib_{};
  bool zlibOpen_ = false;
  std::int32_t rowsLeft_ = 0;
  std::size_t rowBytes_ = 0;
  std::int32_t pixelBytes_ = 0;
  std::vector<std::uint8_t> previous_, filtered_, best_, out_;
};

}  // namespace ov
