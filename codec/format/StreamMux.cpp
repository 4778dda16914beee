/*
 * Interleaves children's byte streams layer by layer: within a layer the children take turns in
 * index order, each giving a piece of at most its quota per cycle, until the layer's bytes run
 * out. ComputeQuotas gives every child the same number of layers and derives quotas from its share
 * of the layer. WriteAll performs the interleave into a sink, keeping its place in started,
 * currentLayer and remainingInLayer. Split and ExtractChannel undo it from source and use up the
 * byte counts as they go, while AvailableSizes replays it on a copy of them.
 */
#include "codec/format/StreamMux.h"

#include <cstring>

namespace ov {

void MuxChannel::Resize(std::uint16_t a, std::uint16_t s) {
  const std::uint16_t b = layerCount;
  if (a > kMaxMuxLayers) a = kMaxMuxLayers;
  if (a == b) return;
  MuxLayer old[kMaxMuxLayers];
  std::memcpy(old, layers, sizeof old);
  for (MuxLayer& l : layers) l = MuxLayer();
  if (a < b) {
    // Surplus layers merge into layer s; a start beyond the new count merges into the last.
    if (s >= a) s = static_cast<std::uint16_t>(a - 1);
    // Example: 5 layers to 3 with s = 1: layer 0 stays, layer 1 takes the bytes of old layers 1 to
    // 3, and layer 2 is old layer 4; the merged layer keeps old layer s's quota.
    const std::uint16_t drop = static_cast<std::uint16_t>(b - a);
    for (std::uint16_t k = 0; k < s; ++k) layers[k] = old[k];
    layers[s] = old[s];
    for (std::uint16_t k = 1; k <= drop; ++k) layers[s].bytesRemaining += old[s + k].bytesRemaining;
    for (std::uint16_t k = static_cast<std::uint16_t>(s + 1); k < a; ++k) layers[k] = old[k + drop];
  } else {
    // Missing layers open up at s, so that the last passes of all children end together.
    const std::uint16_t keep = s < b ? s : b;
    // Example: 2 layers to 4 with s = 1: layer 0 stays, old layer 1 becomes layer 3, and layers 1
    // and 2 are empty.
    for (std::uint16_t k = 0; k < keep; ++k) layers[k] = old[k];
    if (s < b) {
      const std::uint16_t moved = static_cast<std::uint16_t>(b - s);
      for (std::uint16_t k = 0; k < moved; ++k) layers[a - moved + k] = old[s + k];
    }
  }
  layerCount = a;
}

int StreamMux::Allocate() {
  Free();
  if (itemCount <= 0) return kFormatCorrupt;
  channels = AllocateArray<MuxChannel>(static_cast<std::size_t>(itemCount));
  if (channels == nullptr) return kFormatNoMemory;
  for (std::int32_t i = 0; i < itemCount; ++i) {
    // The array is raw storage, so each channel is constructed in place before use.
    new (&channels[i]) MuxChannel();
    channels[i].layerCount = layerCount;
  }
  return kFormatOk;
}

void StreamMux::Free() {
  Release(channels);
  channels = nullptr;
}

int StreamMux::SetChannel(std::int32_t index, ByteStream* stream, std::uint16_t layers,
                          const std::uint32_t* sizes) {
  if (index < 0 || index >= itemCount || layers > kMaxMuxLayers) return kFormatCorrupt;
  MuxChannel& c = channels[index];
  c.stream = stream;
  c.layerCount = layers;
  for (std::uint16_t k = 0; k < kMaxMuxLayers; ++k) c.layers[k] = MuxLayer{k < layers ? sizes[k] : 0, 0};
  return kFormatOk;
}

void StreamMux::ComputeQuotas(std::uint16_t start) {
  std::uint16_t layers = 0;
  for (std::int32_t i = 0; i < itemCount; ++i)
    if (channels[i].layerCount > layers) layers = channels[i].layerCount;
  if (layers > kMaxWrittenLayers) layers = kMaxWrittenLayers;
  layerCount = layers;
  // Every child gets the same layer count, with extra layers merging or empty ones opening at
  // start.
  for (std::int32_t i = 0; i < itemCount; ++i) channels[i].Resize(layers, start);
  const std::uint32_t n = static_cast<std::uint32_t>(itemCount);
  for (std::uint16_t k = 0; k < layers; ++k) {
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < itemCount; ++i) sum += channels[i].layers[k].bytesRemaining;
    // The layer's average bytes per child, rounded to nearest.
    const std::uint32_t avg = (sum + n / 2) / n;
    for (std::int32_t i = 0; i < itemCount; ++i) {
      MuxLayer& l = channels[i].layers[k];
      // 32-bit arithmetic as the format has always computed it: the quotas are stored,
      // so only their range matters to a reader.
      const std::uint32_t q = avg == 0 ? 0 : (l.bytesRemaining * 16u) / avg;
      // A child with the average gets 16: bytes 100 and 300 give avg 200 and quotas 8 and 24
      // before clamping; an empty layer gives 0 and so kMinQuota.
      l.quota = q <= kMinQuota ? kMinQuota : q >= kMaxQuota ? kMaxQuota : q;
    }
  }
}

void StreamMux::LayerTotals(std::uint32_t* out) const {
  // out needs layerCount entries, and each sum is truncated to 32 bits.
  for (std::uint16_t k = 0; k < layerCount; ++k) out[k] = static_cast<std::uint32_t>(LayerSum(k));
}

std::uint64_t StreamMux::LayerSum(std::uint16_t layer) const {
  std::uint64_t sum = 0;
  for (std::int32_t i = 0; i < itemCount; ++i) sum += channels[i].layers[layer].bytesRemaining;
  return sum;
}

std::uint32_t StreamMux::GetBytes(std::int32_t index, std::uint16_t layer) const {
  return channels[index].layers[layer].bytesRemaining;
}

std::uint32_t StreamMux::GetQuota(std::int32_t index, std::uint16_t layer) const {
  return channels[index].layers[layer].quota;
}

int StreamMux::WriteAll(ByteStream& sink) {
  // The first call rewinds every child and loads layer 0's total; the cursor state then lives in
  // members until a full write resets started.
  if (!started) {
    for (std::int32_t i = 0; i < itemCount; ++i)
      if (channels[i].stream) channels[i].stream->position = 0;
    started = 1;
    currentChannel = 0;
    currentLayer = 0;
    remainingInLayer = layerCount > 0 ? static_cast<std::uint32_t>(LayerSum(0)) : 0;
  }
  for (std::uint16_t k = currentLayer; k < layerCount; ++k) {
    currentLayer = k;
    while (remainingInLayer > 0) {
      std::uint32_t movedThisCycle = 0;
      for (std::int32_t i = 0; i < itemCount && remainingInLayer > 0; ++i) {
        // A child with nothing left in this layer gives 0 and is passed over.
        const std::uint32_t m = channels[i].layers[k].TakePiece();
        if (m == 0) continue;
        std::uint32_t copied = m;
        // A child without a stream counts as ended.
        const int status = channels[i].stream ? sink.ReadFrom(*channels[i].stream, &copied) : kFormatEndOfData;
        if (status != kFormatOk) return status;
        // A child shorter than its declared sizes would never let the layer finish.
        if (copied < m) return kFormatEndOfData;
        remainingInLayer -= copied;
        movedThisCycle += copied;
      }
      // A whole cycle with no bytes while the layer still expects some would loop forever.
      if (movedThisCycle == 0) return kFormatCorrupt;
    }
    currentChannel = 0;
    // The next layer's total is loaded before moving on.
    remainingInLayer = k + 1 < layerCount ? static_cast<std::uint32_t>(LayerSum(static_cast<std::uint16_t>(k + 1))) : 0;
  }
  started = 0;
  return kFormatOk;
}

void StreamMux::SetQuotas(std::int32_t index, const std::uint32_t* quotas) {
  for (std::uint16_t k = 0; k < layerCount && k < kMaxMuxLayers; ++k) channels[index].layers[k].quota = quotas[k];
}

void StreamMux::SetBytes(std::int32_t index, const std::uint32_t* bytes) {
  MuxChannel& c = channels[index];
  for (std::uint16_t k = 0; k < c.layerCount && k < kMaxMuxLayers; ++k) c.layers[k].bytesRemaining = bytes[k];
}

int StreamMux::Split(ByteStream* const* outputs) {
  for (std::int32_t i = 0; i < itemCount; ++i) outputs[i]->Empty();
  // Outputs are emptied even for an empty source.
  if (source->Remaining() == 0) return kFormatOk;
  for (std::uint16_t k = 0; k < layerCount; ++k) {
    std::uint64_t sum = LayerSum(k);
    while (sum > 0) {
      std::uint64_t movedThisCycle = 0;
      for (std::int32_t i = 0; i < itemCount && sum > 0; ++i) {
        const std::uint32_t m = channels[i].layers[k].TakePiece();
        if (m == 0) continue;
        std::uint32_t copied = m;
        const int status = outputs[i]->ReadFrom(*source, &copied);
        if (status != kFormatOk) return status;
        if (source->Remaining() == 0) return kFormatOk;  // a partial file: each child's prefix
        sum -= copied;
        movedThisCycle += copied;
      }
      // Quotas are at least 4, so a cycle always moves bytes; a table that still does not
      // is corrupt, and looping on it would never end.
      if (movedThisCycle == 0) return kFormatCorrupt;
    }
  }
  return kFormatOk;
}

int StreamMux::ExtractChannel(std::int32_t a, ByteStream& sink, std::uint32_t limit) {
  if (a < 0 || a >= itemCount) return kFormatCorrupt;
  sink.Empty();
  if (source->Remaining() == 0) return kFormatOk;
  std::uint32_t e = limit != 0 ? limit : UINT32_MAX;
  // Moves source forward by n bytes, over other children's pieces.
  auto skip = [this](std::uint64_t n) { source->Seek(std::int64_t{source->position} + static_cast<std::int64_t>(n)); };
  // Copies one piece of channel a; answers whether extraction goes on.
  int status = kFormatOk;
  auto take = [&](std::uint32_t m) {
    std::uint32_t n = m < e ? m : e;
    status = sink.ReadFrom(*source, &n);
    e -= n;
    // Answers false on an error, a spent limit or an exhausted source, and the callers then return
    // status.
    return status == kFormatOk && e > 0 && source->Remaining() > 0;
  };
  for (std::uint16_t k = 0; k < layerCount; ++k) {
    if (source->Remaining() == 0) return kFormatOk;
    if (channels[a].layers[k].bytesRemaining == 0) {
      // A layer in which this child has no bytes is passed over whole.
      skip(LayerSum(k));
      continue;
    }
    // Whole cycles in which every child gives its full quota: one step per child.
    std::uint64_t quotaSum = 0;
    std::uint64_t rounds = UINT64_MAX;
    for (std::int32_t i = 0; i < itemCount; ++i) {
      const MuxLayer& l = channels[i].layers[k];
      quotaSum += l.quota;
      if (l.quota != 0 && l.bytesRemaining / l.quota < rounds) rounds = l.bytesRemaining / l.quota;
    }
    // Without any quota there are no whole cycles.
    if (rounds == UINT64_MAX || quotaSum == 0) rounds = 0;
    // rounds is also capped at e / quotaSum: with e = 100 and quotaSum 40, at most 2 whole cycles.
    if (quotaSum != 0 && rounds > e / quotaSum) rounds = e / quotaSum;
    std::uint64_t before = 0;
    // Bytes of earlier and later children within one cycle: quotas 8, 16 and 4 with a = 1 give
    // before 8 and after 4.
    for (std::int32_t i = 0; i < a; ++i) before += channels[i].layers[k].quota;
    const std::uint64_t after = quotaSum - before - channels[a].layers[k].quota;
    // The whole cycles are taken off every child's table at once, so the piecewise part below sees
    // only what is left.
    for (std::int32_t i = 0; i < itemCount; ++i)
      channels[i].layers[k].bytesRemaining -= static_cast<std::uint32_t>(channels[i].layers[k].quota * rounds);
    for (std::uint64_t r = 0; r < rounds; ++r) {
      skip(before);
      if (source->Remaining() == 0) return kFormatOk;
      if (!take(channels[a].layers[k].quota)) return status;
      skip(after);
    }
    // The cycles in which some child runs short, piece by piece as Split moves them.
    std::uint64_t sum = LayerSum(k);
    // Other children's pieces are summed and skipped in one seek before this child's next piece.
    std::uint64_t pendingSkip = 0;
    while (sum > 0) {
      std::uint64_t movedThisCycle = 0;
      for (std::int32_t i = 0; i < itemCount && sum > 0; ++i) {
        const std::uint32_t m = channels[i].layers[k].TakePiece();
        if (m == 0) continue;
        if (i == a) {
          skip(pendingSkip);
          pendingSkip = 0;
          if (source->Remaining() == 0) return kFormatOk;
          if (!take(m)) return status;
        } else {
          pendingSkip += m;
        }
        sum -= m;
        movedThisCycle += m;
      }
      if (movedThisCycle == 0) return kFormatCorrupt;
    }
    // Brings source to the start of the next layer.
    skip(pendingSkip);
  }
  return kFormatOk;
}

int StreamMux::AvailableSizes(std::uint32_t n, std::uint32_t* out) const {
  // Split into counting outputs over a source of n bytes, without moving any byte and
  // without consuming the tables.
  for (std::int32_t i = 0; i < itemCount; ++i) out[i] = 0;
  if (n == 0) return kFormatOk;
  std::uint32_t* left = AllocateArray<std::uint32_t>(static_cast<std::size_t>(itemCount));
  if (left == nullptr) return kFormatNoMemory;
  std::uint32_t budget = n;
  int status = kFormatOk;
  for (std::uint16_t k = 0; k < layerCount && budget > 0 && status == kFormatOk; ++k) {
    // A copy of the counts, so the tables stay as they are.
    for (std::int32_t i = 0; i < itemCount; ++i) left[i] = channels[i].layers[k].bytesRemaining;
    std::uint64_t sum = LayerSum(k);
    while (sum > 0 && budget > 0) {
      std::uint64_t movedThisCycle = 0;
      for (std::int32_t i = 0; i < itemCount && sum > 0 && budget > 0; ++i) {
        const std::uint32_t q = channels[i].layers[k].quota;
        const std::uint32_t m = q < left[i] ? q : left[i];
        left[i] -= m;
        // The last piece is clipped to the budget: n = 30 with two children of quota 16 and 40
        // bytes each gives 16 and 14.
        const std::uint32_t taken = m < budget ? m : budget;
        out[i] += taken;
        budget -= taken;
        // sum falls by the whole piece; once the budget is gone the loop ends anyway.
        sum -= m;
        movedThisCycle += m;
      }
      if (movedThisCycle == 0) {
        status = kFormatCorrupt;
        break;
      }
    }
  }
  Release(left);
  return status;
}

int StreamMux::MaxAvailable(std::uint32_t* max) const {
  *max = 0;
  // Without a source nothing is available.
  if (source == nullptr) return kFormatOk;
  std::uint32_t* sizes = AllocateArray<std::uint32_t>(static_cast<std::size_t>(itemCount));
  if (sizes == nullptr) return kFormatNoMemory;
  const int status = AvailableSizes(source->Remaining(), sizes);
  for (std::int32_t i = 0; status == kFormatOk && i < itemCount; ++i)
    if (sizes[i] > *max) *max = sizes[i];
  Release(sizes);
  return status;
}

}  // namespace ov
