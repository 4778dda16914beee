// Whole-stream deflate and inflate over zlib (zlib wrapper, default level), and the small
// stateless codec object through which the chunk code and the plane codecs reach them.
#pragma once

#include <cstdint>

#include "codec/format/ByteStream.h"

namespace ov {

// zlib's result as a library status: 0 -> 0, out of memory -> 1, buffer error -> 2,
// anything else -> 4.
int MapZlibResult(int zlibResult);

// Compresses every byte of source from its position into sink.
int DeflateStream(ByteStream& source, ByteStream& sink);
// Inflates from source's position into sink. At most inputLimit bytes of source are
// taken (by default all that remain); the zlib stream may end before them. A stream cut
// short yields the bytes decoded so far and status 0; `ended`, when given, tells whether
// the stream reached its end (its checksum included).
int InflateStream(ByteStream& source, ByteStream& sink, std::uint32_t inputLimit = UINT32_MAX,
                  bool* ended = nullptr);

class StreamCodec : public LibraryAllocated {
 public:
  virtual ~StreamCodec() = default;
  virtual int Begin() = 0;
  virtual void End() {}
  virtual int Compress(ByteStream& source, ByteStream& sink) = 0;
  virtual int Decompress(ByteStream& source, ByteStream& sink) = 0;
};

class DeflateCodec : public StreamCodec {
 public:
  int Begin() override { return 0; }
  int Compress(ByteStream& source, ByteStream& sink) override { return DeflateStream(source, sink); }
  int Decompress(ByteStream& source, ByteStream& sink) override { return InflateStream(source, sink); }
};

}  // namespace ov
