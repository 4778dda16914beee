/*
 * Records each call of a compressor interface as one line in a text log and lets a script make the
 * call of one chosen ordinal answer a chosen status. All state lives in file-scope globals that
 * FakeFxReset clears and the accessor functions expose: the log, the copied pixels, the produced
 * stream and the plug-in's progress answers. SetImageResolution and SetImageBuffer store the size
 * and the pixel pointer that CompressToBuffer reads later, so they must be called before it.
 * CompressToBuffer reports the scripted percentages through the registered callback, then writes a
 * stream whose header carries the size, the quality and a checksum of the pixels.
 */
#include "tests/plugin/export/FakeFxenc32.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compressor/Fxenc32.h"

namespace {

FakeFxScript g_script;
std::string g_log;
std::vector<std::uint8_t> g_image, g_stream;
std::vector<std::int32_t> g_answers;
CompressCallback g_callback = nullptr;
// Points into the caller's memory; the pixels are copied only when CompressToBuffer runs, and
// ClearImageBuffer drops the pointer.
const std::uint8_t* g_buffer = nullptr;
std::uint32_t g_stride = 0, g_width = 0, g_height = 0;

// The format attribute lets the compiler check each Log call's arguments against its format
// string.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  // vsnprintf truncates a line longer than 159 characters rather than overrunning the buffer.
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_log += line;
  g_log += '\n';
}

// Ordinals start at 1, so the default failOrdinal of 0 makes every call succeed; with failOrdinal
// 6 and failStatus -5, CompressToBuffer logs its call and answers -5.
std::int32_t Answer(std::int32_t ordinal) { return g_script.failOrdinal == ordinal ? g_script.failStatus : 0; }

}  // namespace

extern "C" {

void OV_CDECL FakeFxReset(const FakeFxScript* script) {
  // A null script restores the defaults of FakeFxScript.
  g_script = script != nullptr ? *script : FakeFxScript{};
  g_log.clear();
  g_image.clear();
  g_stream.clear();
  g_answers.clear();
  g_callback = nullptr;
  g_buffer = nullptr;
  g_stride = g_width = g_height = 0;
}

const char* OV_CDECL FakeFxLog() { return g_log.c_str(); }

// The returned pointers stay valid only until the next reset or compression changes these vectors.
const std::uint8_t* OV_CDECL FakeFxImage(std::uint32_t* size) {
  *size = std::uint32_t(g_image.size());
  return g_image.data();
}

const std::uint8_t* OV_CDECL FakeFxStream(std::uint32_t* size) {
  *size = std::uint32_t(g_stream.size());
  return g_stream.data();
}

const std::int32_t* OV_CDECL FakeFxAnswers(std::int32_t* count) {
  *count = std::int32_t(g_answers.size());
  return g_answers.data();
}

int32_t FXENC_CALL OpenCompressor(int32_t* handle, int32_t boardType, uint32_t boardCount, uint32_t* boardIds) {
  Log("OpenCompressor %d %u %s", boardType, boardCount, boardIds != nullptr ? "ids" : "null");
  // On a scripted failure the caller's handle is left unwritten.
  if (Answer(1) != 0) return Answer(1);
  *handle = kFakeFxHandle;
  return 0;
}

int32_t FXENC_CALL CloseCompressor(int32_t handle) {
  Log("CloseCompressor %d", handle);
  return Answer(3);
}

int32_t FXENC_CALL SetInputFormat(int32_t handle, int32_t a, int32_t b, int32_t c, int32_t d, int32_t rowOrder) {
  Log("SetInputFormat %d %d %d %d %d %d", handle, a, b, c, d, rowOrder);
  return Answer(8);
}

int32_t FXENC_CALL SetImageResolution(int32_t handle, uint32_t width, uint32_t height, uint32_t outX, uint32_t outY,
                                      uint32_t unit, int32_t exponent) {
  Log("SetImageResolution %d %u %u %u %u %u %d", handle, width, height, outX, outY, unit, exponent);
  g_width = width;
  g_height = height;
  return Answer(10);
}

int32_t FXENC_CALL GetMaxFIFSize(int32_t handle, uint32_t* bytes) {
  Log("GetMaxFIFSize %d", handle);
  if (Answer(15) != 0) return Answer(15);
  *bytes = g_script.bound;
  return 0;
}

int32_t FXENC_CALL SetCompressCallback(int32_t handle, CompressCallback callback) {
  Log("SetCompressCallback %d %s", handle, callback != nullptr ? "set" : "null");
  g_callback = callback;
  return Answer(16);
}

int32_t FXENC_CALL SetCompressionSpeed(int32_t handle, int32_t speed) {
  Log("SetCompressionSpeed %d %d", handle, speed);
  return Answer(19);
}

int32_t FXENC_CALL GetCompVersion(int32_t* major, int32_t* minor) {
  Log("GetCompVersion");
  if (Answer(21) != 0) return Answer(21);
  *major = g_script.major;
  *minor = g_script.minor;
  return 0;
}

int32_t FXENC_CALL ClearImageBuffer(int32_t handle) {
  Log("ClearImageBuffer %d", handle);
  g_buffer = nullptr;
  return Answer(22);
}

int32_t FXENC_CALL SetImageBuffer(int32_t handle, const uint8_t* pixels, uint32_t stride) {
  Log("SetImageBuffer %d %u", handle, stride);
  g_buffer = pixels;
  g_stride = stride;
  return Answer(23);
}

int32_t FXENC_CALL CompressToBuffer(int32_t handle, int32_t quality, uint8_t* output, uint32_t* size) {
  Log("CompressToBuffer %d %d", handle, quality);
  *size = 0;
  // A scripted failure comes before the checks of buffer and quality, with the size already
  // zeroed.
  if (Answer(6) != 0) return Answer(6);
  if (g_buffer == nullptr || output == nullptr) return FXENC_NO_IMAGE;
  if (quality < 1 || quality > 100) return FXENC_BAD_QUALITY;
  g_image.clear();
  // Copies height rows of width * 3 bytes each, starting stride bytes apart, so row padding is
  // dropped: width 16, stride 48 and height 16 give 768 bytes.
  for (std::uint32_t y = 0; y < g_height; ++y)
    g_image.insert(g_image.end(), g_buffer + std::size_t(y) * g_stride, g_buffer + std::size_t(y) * g_stride + g_width * 3);
  bool cancelled = false;
  // Each percentage goes to the callback and its answer is recorded; a non-zero answer cancels,
  // and with ignoreCancel the reports go on but the call still answers FXENC_CANCELLED.
  for (std::int32_t i = 0; i < g_script.percentCount; ++i) {
    const std::int32_t answer = g_callback != nullptr ? g_callback(handle, g_script.percents[i]) : 0;
    g_answers.push_back(answer);
    if (g_script.afterReport != nullptr) g_script.afterReport(g_script.percents[i], answer);
    if (answer != 0) {
      cancelled = true;
      if (!g_script.ignoreCancel) break;
    }
  }
  if (cancelled) return FXENC_CANCELLED;
  // "FIF", 1, the size and quality, a checksum of the pixels, then a pattern.
  std::uint32_t sum = 2166136261u;
  // The 32-bit FNV-1a hash of the copied pixels.
  for (std::uint8_t b : g_image) sum = (sum ^ b) * 16777619u;
  g_stream.assign(g_script.streamLength, 0);
  const std::uint32_t head[4] = {g_width, g_height, std::uint32_t(quality), sum};
  // Every byte starts as i * 7 + 3 modulo 256, so with 100 bytes byte 20 is 143 and the bytes
  // after the header stay predictable.
  for (std::uint32_t i = 0; i < g_script.streamLength; ++i) g_stream[i] = std::uint8_t(i * 7 + 3);
  const std::uint8_t magic[4] = {'F', 'I', 'F', 1};
  // The magic is cut short when the stream holds fewer than four bytes, and the header of four
  // 32-bit values in host byte order goes in only when bytes 4 to 19 exist.
  std::memcpy(g_stream.data(), magic, std::min<std::size_t>(4, g_stream.size()));
  if (g_stream.size() >= 20) std::memcpy(g_stream.data() + 4, head, sizeof head);
  // At most bound bytes are copied, yet the reported size is the full streamLength even when that
  // is past the bound.
  std::memcpy(output, g_stream.data(), std::min(g_script.streamLength, g_script.bound));
  *size = g_script.streamLength;
  return 0;
}

}  // extern "C"
