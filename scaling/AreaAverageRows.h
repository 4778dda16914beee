// An area reduction of 1-byte samples made one target row at a time from the source rows
// that row covers, handed over one at a time: the samples AreaAverageResampler writes (its
// sums are exact integers, so the order they are added in changes nothing), holding the
// sums of one row of the part and no more of the source than the caller's row. For a
// source too large to hold whole.
#pragma once

#include <cstdint>

namespace ov {

class AreaAverageRows {
 public:
  // Target columns left .. left + width - 1 of a fullWidth x fullHeight reduction of a
  // sourceWidth x sourceHeight source of `channels` interleaved samples a pixel (every size
  // at least 1, the columns inside the target).
  AreaAverageRows(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t fullWidth, std::int32_t fullHeight,
                  std::int32_t left, std::int32_t width, std::int32_t channels);
  ~AreaAverageRows();
  AreaAverageRows(const AreaAverageRows&) = delete;
  AreaAverageRows& operator=(const AreaAverageRows&) = delete;

  // The source columns those target columns cover: each source row handed over holds them.
  std::int32_t FirstColumn() const { return firstColumn_; }
  std::int32_t ColumnCount() const { return columnCount_; }
  // The source rows that target row j covers.
  std::int32_t FirstRow(std::int32_t j) const;
  std::int32_t RowCount(std::int32_t j) const;

  // Target row j into out (width x channels samples) from its source rows, in order:
  // row(y) answers source row y's samples of the columns above, interleaved, or null when it
  // cannot. 0; 1 when memory runs out or row answered null (out is not written then).
  template <class SourceRow>
  int Row(std::int32_t j, SourceRow row, std::uint8_t* out) {
    if (!sums_ && Reserve() != 0) return 1;
    Clear();
    const std::int32_t first = FirstRow(j), count = RowCount(j);
    for (std::int32_t y = first; y < first + count; ++y) {
      const std::uint8_t* samples = row(y);
      if (!samples) return 1;
      Add(RowWeight(j, y), samples);
    }
    Emit(out);
    return 0;
  }

  // The working memory of a part `width` wide (its sums).
  static std::uint64_t WorkingBytes(std::int32_t width, std::int32_t channels);

 private:
  int Reserve();
  void Clear();
  std::uint64_t RowWeight(std::int32_t j, std::int32_t y) const;
  void Add(std::uint64_t rowWeight, const std::uint8_t* samples);
  void Emit(std::uint8_t* out) const;

  std::uint64_t sourceWidth_, sourceHeight_, fullWidth_, fullHeight_;
  std::int32_t left_, width_, channels_;
  std::int32_t firstColumn_ = 0, columnCount_ = 0;
  std::int64_t* sums_ = nullptr;  // one a sample of the row, before the division by the area
};

}  // namespace ov
