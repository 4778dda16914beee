// Where each child's pieces lie in a level's interleaved bytes, found once by running the
// multiplexer's schedule over its tables. Extracting one child then costs time in
// proportion to that child's own bytes instead of a walk over every child of the level,
// with the very bytes the walk would give.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"
#include "codec/format/StreamMux.h"

namespace ov {

class MuxRunIndex : public LibraryAllocated {
 public:
  MuxRunIndex() = default;
  ~MuxRunIndex();
  MuxRunIndex(const MuxRunIndex&) = delete;
  MuxRunIndex& operator=(const MuxRunIndex&) = delete;

  // Reads the quotas and byte counts loaded in mux (not consuming them). Only pieces that
  // begin within the first `available` bytes of the interleaved data are recorded.
  int Build(const StreamMux& mux, std::uint64_t available);

  // Child `index`'s bytes as the schedule gives them, from `dataOffset` in source, into
  // the emptied sink: at most `limit` bytes (0 = no limit), fewer when source ends.
  int Extract(std::int32_t index, ByteStream& source, std::uint32_t dataOffset, ByteStream& sink,
              std::uint32_t limit) const;

  // Per child, how many of its bytes lie in the first n bytes of the interleaved data.
  void AvailableSizes(std::uint64_t n, std::uint32_t* out) const;
  std::uint32_t MaxAvailable(std::uint64_t n) const;

  std::int32_t ItemCount() const { return itemCount_; }

 private:
  // `count` pieces of `piece` bytes, `stride` apart, from `offset` in the interleaved data.
  struct Run {
    std::uint64_t offset;
    std::uint32_t stride;
    std::uint32_t count;
    std::uint32_t piece;
  };
  template <class Emit>
  int Simulate(const StreamMux& mux, std::uint64_t available, std::int32_t* active, std::uint32_t* left,
               Emit&& emit) const;
  std::uint32_t AvailableOf(std::int32_t index, std::uint64_t n) const;
  void Clear();

  std::int32_t itemCount_ = 0;
  std::uint64_t* first_ = nullptr;  // runs of child i: first_[i] .. first_[i + 1] - 1
  Run* runs_ = nullptr;
};

}  // namespace ov
