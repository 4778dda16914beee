/*
 * Chooses the palette builder for a source pixel format and keeps the one shared builder handed
 * out for formats that have none.
 */
#include "pixels/PaletteBuilder.h"

#include "pixels/ColorPaletteBuilder.h"
#include "pixels/GrayPaletteBuilder.h"
#include "pixels/PixelFormat.h"

namespace ov {

namespace {
// A single static instance whose IsOwned answers 0, so holders following the protocol never delete
// it.
NullPaletteBuilder sharedNullBuilder;
}  // namespace

NullPaletteBuilder* NullPaletteBuilder::Shared() { return &sharedNullBuilder; }

PaletteBuilder* CreatePaletteBuilder(std::int32_t format) {
  switch (format) {
    case Samples8:
    case Chroma8:
    // Samples8, Chroma8 and Gray8 share one 8-bit gray builder, and the 12- and 16-bit gray cases
    // fold onto their Samples codes in the same way.
    case Gray8: return new (std::nothrow) GrayPaletteBuilder(Samples8);
    case Signed9: return new (std::nothrow) GrayPaletteBuilder(Signed9);
    case Samples12:
    case Gray12: return new (std::nothrow) GrayPaletteBuilder(Samples12);
    case Samples16:
    case Gray16: return new (std::nothrow) GrayPaletteBuilder(Samples16);
    case Yuv8: return new (std::nothrow) ColorPaletteBuilder(Yuv8);
    case Yuv16: return new (std::nothrow) ColorPaletteBuilder(Yuv16);
    case Indexed8:
    case Indexed8Dithered: return new (std::nothrow) IndexedPaletteBuilder();
    case Rgb555:
    case Rgb555Dithered: return new (std::nothrow) ColorPaletteBuilder(Rgb555);
    case Rgb8: return new (std::nothrow) ColorPaletteBuilder(Rgb8);
    // Formats without a builder get the shared null builder rather than null; null comes back only
    // when a nothrow new fails.
    default: return NullPaletteBuilder::Shared();
  }
}

}  // namespace ov
