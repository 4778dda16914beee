/*
 * Both directions share one path. TakeInput reads the usable input into a single library-allocated
 * block, zlib runs repeatedly into one output buffer whose filled part goes to the sink after each
 * call, and the zlib stream is ended on every path. zlib's own working memory also comes from the
 * library allocator.
 */
#include "codec/format/DeflateCodec.h"

#include <zlib.h>

#include <cstring>

namespace ov {
namespace {

constexpr std::uint32_t kPieceBytes = 32896;

// zlib's working memory comes from the library allocator, zero-filled.
voidpf ZlibAlloc(voidpf, uInt items, uInt itemSize) {
  std::size_t bytes;
  // An overflowing request returns Z_NULL, which zlib reports as Z_MEM_ERROR, mapped to 1.
  if (!CheckedMultiply(items, itemSize, &bytes)) return Z_NULL;
  void* block = Allocate(bytes);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}
void ZlibFree(voidpf, voidpf block) { Release(block); }

void InitZStream(z_stream& z) {
  // Zeroing leaves opaque and the input fields null, as zlib's init functions expect of a fresh
  // stream.
  std::memset(&z, 0, sizeof z);
  z.zalloc = ZlibAlloc;
  z.zfree = ZlibFree;
}

// The whole input in one block, as the codec hands it to zlib in a single piece.
int TakeInput(ByteStream& source, std::uint32_t limit, std::uint8_t** block, std::uint32_t* n) {
  *n = source.Remaining();
  // For inflation the limit keeps zlib within a chunk's own bytes; Read may shorten *n further.
  if (*n > limit) *n = limit;
  *block = static_cast<std::uint8_t*>(Allocate(*n));
  if (*block == nullptr) return kFormatNoMemory;
  const int status = source.Read(*block, n);
  if (status != kFormatOk) {
    Release(*block);
    *block = nullptr;
  }
  return status;
}

int WritePiece(ByteStream& sink, const std::uint8_t* piece, std::uint32_t n) {
  if (n == 0) return kFormatOk;
  std::uint32_t length = n;
  return sink.Write(piece, &length);
}

}  // namespace

int MapZlibResult(int zlibResult) {
  switch (zlibResult) {
    case Z_OK: return kFormatOk;
    case Z_MEM_ERROR: return kFormatNoMemory;
    case Z_BUF_ERROR: return kFormatNoRoom;
    default: return kFormatCorrupt;
  }
}

int DeflateStream(ByteStream& source, ByteStream& sink) {
  z_stream z;
  InitZStream(z);
  int r = deflateInit(&z, Z_DEFAULT_COMPRESSION);
  if (r != Z_OK) return MapZlibResult(r);
  std::uint8_t* input = nullptr;
  std::uint32_t n = 0;
  int status = TakeInput(source, UINT32_MAX, &input, &n);
  if (status != kFormatOk) {
    deflateEnd(&z);
    return status;
  }
  // The output piece is the input size plus a small margin, capped at kPieceBytes. For example,
  // 1000 input bytes give 1014, while larger inputs stop at the cap and loop.
  const std::uint64_t wanted = 12 + (std::uint64_t{n} * 1002) / 1000;
  const std::uint32_t outBytes = wanted < kPieceBytes ? static_cast<std::uint32_t>(wanted) : kPieceBytes;
  auto* output = static_cast<std::uint8_t*>(Allocate(outBytes));
  if (output == nullptr) {
    Release(input);
    deflateEnd(&z);
    return kFormatNoMemory;
  }
  z.next_in = input;
  z.avail_in = n;
  for (;;) {
    z.next_out = output;
    z.avail_out = outBytes;
    r = deflate(&z, Z_FINISH);
    if (r < 0) break;
    status = WritePiece(sink, output, outBytes - z.avail_out);
    if (status != kFormatOk || r == Z_STREAM_END) break;
  }
  Release(input);
  Release(output);
  const int endResult = deflateEnd(&z);
  // A zlib failure is reported before a sink failure, and deflateEnd's result only when both
  // succeeded.
  if (r < 0) return MapZlibResult(r);
  if (status != kFormatOk) return status;
  return MapZlibResult(endResult);
}

int InflateStream(ByteStream& source, ByteStream& sink, std::uint32_t inputLimit, bool* ended) {
  if (ended != nullptr) *ended = false;
  z_stream z;
  InitZStream(z);
  int r = inflateInit(&z);
  if (r != Z_OK) return MapZlibResult(r);
  std::uint8_t* input = nullptr;
  std::uint32_t n = 0;
  int status = TakeInput(source, inputLimit, &input, &n);
  if (status != kFormatOk) {
    inflateEnd(&z);
    return status;
  }
  auto* output = static_cast<std::uint8_t*>(Allocate(kPieceBytes));
  if (output == nullptr) {
    Release(input);
    inflateEnd(&z);
    return kFormatNoMemory;
  }
  z.next_in = input;
  z.avail_in = n;
  for (;;) {
    z.next_out = output;
    z.avail_out = kPieceBytes;
    // Without the finishing mode zlib tells "output full" (0) from "input exhausted" (-5).
    r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) break;
    status = WritePiece(sink, output, kPieceBytes - z.avail_out);
    // Z_OK means more may follow; Z_STREAM_END or Z_BUF_ERROR (no progress possible) ends the
    // loop.
    if (status != kFormatOk || r != Z_OK) break;
  }
  Release(input);
  Release(output);
  const int endResult = inflateEnd(&z);
  // A sink failure outranks every zlib result and leaves `ended` false. For example, with 60 bytes
  // of a 100-byte zlib stream present, all 60 are consumed, the next call gives Z_BUF_ERROR with
  // no input left, and 0 is returned with `ended` false.
  if (status != kFormatOk) return status;
  if (ended != nullptr) *ended = r == Z_STREAM_END;
  // A stream cut short: everything there was decoded, and that is not a failure.
  if (r == Z_STREAM_END || (r == Z_BUF_ERROR && z.avail_in == 0)) return MapZlibResult(endResult);
  return MapZlibResult(r);
}

}  // namespace ov
