/*
 * Maps a pair of format codes to a converter in two steps. Lookup switches on the source and then
 * the target, and decides whether the pair gets a shared converter, one of three heap converter
 * kinds, or the shared NullConverter. GetConverter then either returns the shared pointer or
 * allocates the heap kind, which is told a recorded source code that can differ from the one asked
 * for. Samples8 and Gray8 share the FromGray8 row, and the sources that accept every palette
 * target share PaletteKinds.
 */
#include "pixels/ConverterRegistry.h"

#include "pixels/DitheringConverter.h"
#include "pixels/PaletteMappedConverter.h"
#include "pixels/PixelFormat.h"
#include "pixels/StaticConverters.h"

namespace ov {

namespace {

// kShared means the answer already holds a pointer; each other kind names the class GetConverter
// allocates.
enum HeapKind { kShared, kPaletteMapped, kDithering, kRgb555Dithering };

struct Answer {
  PixelConverter* shared;  // for kShared
  HeapKind kind;
  // The source code the heap converter is given, so its own switch sees one code for related
  // sources (Indexed8Dithered is recorded as Indexed8, Samples8 as Gray8); 0 for shared answers.
  std::int32_t recordedSource;
};

Answer Shared(PixelConverter* c) { return Answer{c, kShared, 0}; }
Answer Heap(HeapKind kind, std::int32_t recordedSource) { return Answer{nullptr, kind, recordedSource}; }
// A pair without an answer still gets a non-null converter, so callers only meet null when a heap
// allocation fails.
Answer None() { return Shared(NullConverter::Shared()); }

// Gray sources (Samples8 counts as Gray8) into palette and 5-5-5 targets, and the rest of
// their row.
Answer FromGray8(std::uint32_t to) {
  // Shared converters are matched on the target alone, so Samples8 and Gray8 sources get the same
  // objects; heap answers record Gray8 for both.
  switch (to) {
    case Signed9: return Shared(ConvertSamples8ToSigned9::Shared());
    case Samples12:
    case Gray12: return Shared(ConvertSamples8ToSamples12::Shared());
    case Samples16:
    case Gray16: return Shared(ConvertSamples8ToSamples16::Shared());
    case Indexed8: return Heap(kPaletteMapped, Gray8);
    case Indexed8Dithered: return Heap(kDithering, Gray8);
    case Rgb555: return Shared(ConvertGray8ToRgb555::Shared());
    case Rgb555Dithered: return Heap(kRgb555Dithering, Gray8);
    case Rgb8: return Shared(ConvertGray8ToRgb8::Shared());
    default: return None();
  }
}

// The palette and dithering kinds of the sources that have all three.
Answer PaletteKinds(std::int32_t from, std::uint32_t to) {
  // Only the three palette or dithered targets are answered here; any other target left over by
  // the caller gets None.
  switch (to) {
    case Indexed8: return Heap(kPaletteMapped, from);
    case Indexed8Dithered: return Heap(kDithering, from);
    case Rgb555Dithered: return Heap(kRgb555Dithering, from);
    default: return None();
  }
}

// Codes arrive as unsigned, so a negative code becomes a large value that no case matches and
// falls to default, giving None.
Answer Lookup(std::uint32_t from, std::uint32_t to) {
  switch (from) {
    case Samples8:
      // Cmyk8 and Lab8 are byte planes like Samples8, so a byte copy serves them.
      if (to == Samples8 || to == Gray8 || to == Cmyk8 || to == Lab8) return Shared(CopySamples8::Shared());
      return FromGray8(to);
    case Chroma8:
      if (to == Chroma8) return Shared(CopySamples8::Shared());
      if (to == Signed9) return Shared(ConvertChroma8ToSigned9::Shared());
      return None();
    case Signed9:
      switch (to) {
        case Samples8:
        case Gray8:
        case Yuv8:
        case Cmyk8:
        case Lab8: return Shared(ConvertSigned9ToSamples8::Shared());
        case Chroma8: return Shared(ConvertSigned9ToChroma8::Shared());
        case Signed9:
        // Signed9 and Yuv16 samples are both 16 bits wide and are copied as they are.
        case Yuv16: return Shared(CopySamples16::Shared());
        case Rgb555: return Shared(ConvertSigned9ToRgb555::Shared());
        case Rgb8: return Shared(ConvertSigned9ToRgb8::Shared());
        default: return PaletteKinds(Signed9, to);
      }
    case Samples9:
      if (to == Samples8) return Shared(ConvertSamples9ToSamples8::Shared());
      if (to == Signed9) return Shared(CopySamples16::Shared());
      return None();
    case Samples12:
      if (to == Samples12 || to == Gray12) return Shared(CopySamples16::Shared());
      return None();
    case Samples16:
      if (to == Samples16 || to == Gray16) return Shared(CopySamples16::Shared());
      return None();
    case Gray8:
      if (to == Samples8 || to == Gray8) return Shared(CopySamples8::Shared());
      return FromGray8(to);
    case Gray12:
      switch (to) {
        case Samples12:
        case Gray12: return Shared(CopySamples16::Shared());
        case Gray8: return Shared(ConvertGray12ToGray8::Shared());
        case Gray16: return Shared(ConvertGray12ToGray16::Shared());
        case Rgb555: return Shared(ConvertGray12ToRgb555::Shared());
        case Rgb8: return Shared(ConvertGray12ToRgb8::Shared());
        default: return PaletteKinds(Gray12, to);
      }
    case Gray16:
      switch (to) {
        case Samples16:
        case Gray16: return Shared(CopySamples16::Shared());
        case Gray8: return Shared(ConvertGray16ToGray8::Shared());
        case Gray12: return Shared(ConvertGray16ToGray12::Shared());
        case Rgb555: return Shared(ConvertGray16ToRgb555::Shared());
        case Rgb8: return Shared(ConvertGray16ToRgb8::Shared());
        default: return PaletteKinds(Gray16, to);
      }
    case Yuv8:
      // Yuv8 has no conversion to Signed9: its chroma codes are not on the 8-bit scale
      // that Signed9 samples carry, so the pair gets the do-nothing answer.
      switch (to) {
        case Gray8: return Shared(ConvertYuv8ToGray8::Shared());
        case Gray12: return Shared(ConvertYuv8ToGray12::Shared());
        case Gray16: return Shared(ConvertYuv8ToGray16::Shared());
        case Yuv8: return Shared(CopySamples8::Shared());
        case Rgb555: return Shared(ConvertYuv8ToRgb555::Shared());
        case Rgb8: return Shared(ConvertYuv8ToRgb8::Shared());
        default: return PaletteKinds(Yuv8, to);
      }
    case Yuv16:
      switch (to) {
        case Signed9:
        // Unlike Yuv8, a Yuv16 source copies straight into Signed9.
        case Yuv16: return Shared(CopySamples16::Shared());
        case Gray8: return Shared(ConvertYuv16ToGray8::Shared());
        case Gray12: return Shared(ConvertYuv16ToGray12::Shared());
        case Gray16: return Shared(ConvertYuv16ToGray16::Shared());
        case Rgb555: return Shared(ConvertYuv16ToRgb555::Shared());
        case Rgb8: return Shared(ConvertYuv16ToRgb8::Shared());
        default: return PaletteKinds(Yuv16, to);
      }
    case YuvK16:
      if (to == YuvK16) return Shared(CopySamples16::Shared());
      if (to == Cmyk8) return Shared(ConvertYuvK16ToCmyk8::Shared());
      return None();
    // Both indexed sources record Indexed8. Plain targets go to the palette-mapped converter; the
    // two dithered targets, Rgb555Dithered included, go to DitheringConverter, whose Run handles
    // Rgb555Dithered only for an Indexed8 source.
    case Indexed8:
    case Indexed8Dithered:
      switch (to) {
        case Gray8:
        case Gray12:
        case Gray16:
        case Yuv8:
        case Yuv16:
        case Indexed8:
        case Rgb555:
        case Rgb8: return Heap(kPaletteMapped, Indexed8);
        case Indexed8Dithered:
        case Rgb555Dithered: return Heap(kDithering, Indexed8);
        default: return None();
      }
    // Rgb555Dithered as a source is read like Rgb555, and neither has palette targets.
    case Rgb555:
    case Rgb555Dithered:
      switch (to) {
        case Yuv8: return Shared(ConvertRgb555ToYuv8::Shared());
        case Yuv16: return Shared(ConvertRgb555ToYuv16::Shared());
        case Rgb555: return Shared(CopySamples16::Shared());
        case Rgb8: return Shared(ConvertRgb555ToRgb8::Shared());
        default: return None();
      }
    case Rgb8:
      switch (to) {
        case Gray8: return Shared(ConvertRgb8ToGray8::Shared());
        case Gray12: return Shared(ConvertRgb8ToGray12::Shared());
        case Gray16: return Shared(ConvertRgb8ToGray16::Shared());
        case Yuv8: return Shared(ConvertRgb8ToYuv8::Shared());
        case Yuv16: return Shared(ConvertRgb8ToYuv16::Shared());
        case Rgb555: return Shared(ConvertRgb8ToRgb555::Shared());
        case Rgb8: return Shared(CopyRgb8::Shared());
        // Here Rgb555Dithered gets kRgb555Dithering with Rgb8 recorded, so
        // Rgb555DitheringConverter::Run takes its Rgb8 case.
        default: return PaletteKinds(Rgb8, to);
      }
    case Cmyk8:
      // Cmyk8 and Lab8 reuse the Samples8 converter into Signed9 and treat each byte as a plain
      // sample.
      if (to == Signed9) return Shared(ConvertSamples8ToSigned9::Shared());
      if (to == YuvK16) return Shared(ConvertCmyk8ToYuvK16::Shared());
      if (to == Cmyk8) return Shared(CopySamples8::Shared());
      if (to == Cmyk9) return Shared(ConvertCmyk8ToCmyk9::Shared());
      return None();
    case Cmyk9:
      if (to == Cmyk8) return Shared(ConvertCmyk9ToCmyk8::Shared());
      if (to == Cmyk9) return Shared(CopySamples16::Shared());
      return None();
    case Lab8:
      if (to == Signed9) return Shared(ConvertSamples8ToSigned9::Shared());
      if (to == Lab8) return Shared(CopySamples8::Shared());
      return None();
    default:
      return None();
  }
}

// Uses nothrow new, so a failed allocation returns null instead of throwing; this is the only null
// that GetConverter can return.
template <class Kind>
PixelConverter* Make(std::int32_t source, std::int32_t target) {
  Kind* c = new (std::nothrow) Kind;
  if (c) {
    c->srcFormat = source;
    c->dstFormat = target;
  }
  return c;
}

}  // namespace

// Example: (Indexed8Dithered, Rgb8) gives kPaletteMapped with Indexed8 recorded, so the result is
// a new PaletteMappedConverter with srcFormat Indexed8 and dstFormat Rgb8. The target code is
// passed on unchanged.
PixelConverter* GetConverter(std::int32_t sourceFormat, std::int32_t targetFormat) {
  const Answer a = Lookup(static_cast<std::uint32_t>(sourceFormat), static_cast<std::uint32_t>(targetFormat));
  switch (a.kind) {
    case kPaletteMapped: return Make<PaletteMappedConverter>(a.recordedSource, targetFormat);
    case kDithering: return Make<DitheringConverter>(a.recordedSource, targetFormat);
    case kRgb555Dithering: return Make<Rgb555DitheringConverter>(a.recordedSource, targetFormat);
    // kShared returns the pointer chosen in Lookup, NullConverter included.
    default: return a.shared;
  }
}

}  // namespace ov
