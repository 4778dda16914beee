// What the export plug-in's Windows tests and its benchmark share: the descriptor of a
// recorded export, whether the compressor and our FIF decoder are built yet, decoding a FIF
// stream to RGB through fxdec32, crops of the sample images and the peak signal-to-noise
// ratio. Windows only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/DescriptorStore.h"
#include "platform/host/HostDocument.h"

namespace ov::testing {

// What Finish records of an export into folder: the folder, the graphics mode ('ovPp' or
// 'ovPw') and, when scale is not negative, the web scale.
std::vector<ov::host::DescriptorItem> RecordedExport(const std::string& folder, HostFourCC mode, std::int32_t scale);

// True when fxenc32 at path compresses a small picture; otherwise why not (a library or
// ordinal missing, or its compression not built: CompressToBuffer answers -999).
bool CompressorWorks(const std::wstring& path, std::string* why);
// True when fxdec32 at path creates a decoder; otherwise why not (the refusing stand-in).
bool DecoderWorks(const std::wstring& path, std::string* why);

// Decodes a whole FIF stream at its stored size into RGB rows, top row first.
bool DecodeFif(const std::wstring& decoderPath, const std::string& stream, std::int32_t* width,
               std::int32_t* height, std::vector<std::uint8_t>* rgb, std::string* error);

// An RGB document (gray images with R = G = B) of the sample image, cropped to width x height
// from (left, top); the whole image when width is 0.
bool SampleDocument(const std::string& path, std::int32_t left, std::int32_t top, std::int32_t width,
                    std::int32_t height, ov::host::HostDocument* document, std::string* error);

// Over all samples of two RGB pictures of one size, in dB (infinity when equal).
double PsnrRgb(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// The compressor's bound for a picture (2.25 bytes a pixel of the size rounded up to 16, plus 1080).
std::uint64_t FifBound(std::int32_t width, std::int32_t height);

}  // namespace ov::testing
