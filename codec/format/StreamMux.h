// Interleaving of several children's byte sequences, layer by layer, so that any prefix
// of a level holds a growing prefix of every child. The writer computes quotas and writes
// the interleaved bytes; the reader splits them again or extracts one child. The walks
// here are the reference schedule; MuxRunIndex answers the same questions faster.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"

namespace ov {

constexpr std::uint16_t kMaxMuxLayers = 16;     // what a reader can hold per child
constexpr std::uint16_t kMaxWrittenLayers = 9;  // what the writer produces per level
constexpr std::uint32_t kMinQuota = 4;
constexpr std::uint32_t kMaxQuota = 256;

struct MuxLayer {
  std::uint32_t bytesRemaining = 0;  // the child's bytes of this layer not yet moved
  std::uint32_t quota = 0;           // the most the child gives this layer in one cycle

  // The child's piece of the next cycle, taken from its count: the quota, or what is left.
  std::uint32_t TakePiece() {
    const std::uint32_t m = quota < bytesRemaining ? quota : bytesRemaining;
    bytesRemaining -= m;
    return m;
  }
};

struct MuxChannel {
  std::uint16_t layerCount = 0;
  MuxLayer layers[kMaxMuxLayers];
  ByteStream* stream = nullptr;  // not owned

  // Changes the layer count to a, keeping the layers before s in place: fewer layers
  // merge the surplus into layer s, more open empty layers at s, so that the last layers
  // of all channels still end together.
  void Resize(std::uint16_t a, std::uint16_t s);
};

class StreamMux : public LibraryAllocated {
 public:
  StreamMux(std::int32_t items, std::uint16_t layers) : itemCount(items), layerCount(layers) {}
  ~StreamMux() { Free(); }
  StreamMux(const StreamMux&) = delete;
  StreamMux& operator=(const StreamMux&) = delete;

  int Allocate();
  void Free();

  // Writer side: a child's stream and its per-layer sizes (at most 16 layers; else 4).
  int SetChannel(std::int32_t index, ByteStream* stream, std::uint16_t layers, const std::uint32_t* sizes);
  void ComputeQuotas(std::uint16_t start);
  void LayerTotals(std::uint32_t* out) const;
  std::uint32_t GetBytes(std::int32_t index, std::uint16_t layer) const;
  std::uint32_t GetQuota(std::int32_t index, std::uint16_t layer) const;
  int WriteAll(ByteStream& sink);

  // Reader side: tables of the mux's layer count, then the interleaved bytes in `source`.
  void SetQuotas(std::int32_t index, const std::uint32_t* quotas);
  void SetBytes(std::int32_t index, const std::uint32_t* bytes);
  int Split(ByteStream* const* outputs);
  int ExtractChannel(std::int32_t index, ByteStream& sink, std::uint32_t limit);
  int AvailableSizes(std::uint32_t n, std::uint32_t* out) const;
  int MaxAvailable(std::uint32_t* max) const;

  std::int32_t itemCount;
  std::uint16_t layerCount;
  MuxChannel* channels = nullptr;  // itemCount of them, owned
  ByteStream* source = nullptr;    // reader: the interleaved bytes (not owned)

  // Writer: where a WriteAll in progress stands.
  std::uint16_t currentLayer = 0;
  std::uint32_t remainingInLayer = 0;
  std::int32_t currentChannel = 0;
  std::int32_t started = 0;

 private:
  std::uint64_t LayerSum(std::uint16_t layer) const;
};

}  // namespace ov
