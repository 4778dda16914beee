// A PNG file written row by row: only a few rows and the compressor's state are held, so a
// picture as large as the memory allows can be written from where it lives. Each row gets
// the filter that leaves the smallest absolute sum, as common encoders choose. The stated
// resolution goes into a pHYs chunk. A writer destroyed before Finish succeeded removes its
// file: a failed write leaves no half-written picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

namespace ov {

class PngFileWriter {
 public:
  PngFileWriter() = default;
  ~PngFileWriter();
  PngFileWriter(const PngFileWriter&) = delete;
  PngFileWriter& operator=(const PngFileWriter&) = delete;

  // A new file beside path under a temporary name (see OutputFile.h), which file() names: it
  // takes path's name only when put in place (see PutInPlace). channels 1 to 4 (gray,
  // gray+alpha, RGB, RGBA) of 8 bits; resolutions in pixels per inch, 0 for none. False with
  // the reason, naming path, when it cannot be created.
  bool OpenBeside(const std::string& path, std::int32_t width, std::int32_t height, std::int32_t channels,
                  double horizontalResolution, double verticalResolution, std::string* error);
  const std::string& file() const { return path_; }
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
