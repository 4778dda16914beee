// The recording fxdec32: each ordinal logs its call, then answers an injected status or
// forwards to our decoder (linked in from its library). One caller thread, as in the host.
#include <cstdint>
#include <vector>

#include "platform/fxdec32/Fxdec32.h"
#include "tests/plugin/format/recording/RecordingFxdec32.h"

namespace {

// Ordinals 1 to 35 index g_injected directly; slot 0 is never used.
constexpr int kOrdinals = 36;
// Handles 1 to 255 each get a caller-progress slot; other handle values have none.
constexpr FxdHandle kHandles = 256;

// One entry per intercepted call, in call order.
std::vector<RecordedCall> g_calls;
// A nonzero status is returned instead of forwarding; 0 forwards the call to the decoder.
std::int32_t g_injected[kOrdinals] = {};
bool g_hideStoredSize = false;
bool g_cancelDecodes = false;
RecCancelHook g_cancelHook = nullptr;
// Contexts created minus contexts destroyed, counting only calls the decoder itself answered with
// 0.
std::int32_t g_liveHandles = 0;
FxdProgressProc g_callerProgress[kHandles] = {};

// Logs the call; the injected status, or 0 when the call is to be forwarded.
std::size_t Log(int ordinal, std::initializer_list<std::int64_t> args) {
  // Zero-initialised, so unused arguments read 0 and the status stays 0 until Answer sets it.
  RecordedCall call{};
  call.ordinal = ordinal;
  int i = 0;
  // Arguments past the seventh are dropped; RecDecodeRect logs exactly seven.
  for (std::int64_t a : args)
    if (i < 7) call.args[i++] = a;
  g_calls.push_back(call);
  // Returns an index rather than a pointer because a later push_back may reallocate g_calls.
  return g_calls.size() - 1;
}

// Stores the status in the entry and passes it back, so the log always shows what the caller
// received.
FxdStatus Answer(std::size_t entry, FxdStatus status) {
  g_calls[entry].status = status;
  return status;
}

std::int64_t P(const void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); }

FxdProgressProc CallerProgress(FxdHandle h) { return h > 0 && h < kHandles ? g_callerProgress[h] : nullptr; }

// Stands between the decoder and the caller's procedure: the caller hears every percentage,
// and a cancel is injected at the first.
std::int16_t OV_CDECL Trampoline(std::int32_t value, std::int32_t percent) {
  // The first argument is used as the handle to find the procedure the caller registered.
  const FxdProgressProc caller = CallerProgress(value);
  const std::int16_t answer = caller != nullptr ? caller(value, percent) : 0;
  // With cancelling off, the caller's answer passes straight through to the decoder.
  if (!g_cancelDecodes) return answer;
  if (g_cancelHook != nullptr) g_cancelHook();
  // Answers 1 whatever the caller returned, after the caller and the hook have both run.
  return 1;
}

}  // namespace

// Returns from the enclosing function, so the decoder is not reached; the entry is already logged
// and gets the injected status.
#define REC_INJECTED(n, entry) \
  if (g_injected[n] != 0) return Answer(entry, static_cast<FxdStatus>(g_injected[n]))

extern "C" {

// Leaves g_liveHandles and g_callerProgress alone, so live counts and registered procedures
// persist across resets.
void RecReset() {
  g_calls.clear();
  for (std::int32_t& s : g_injected) s = 0;
  g_hideStoredSize = g_cancelDecodes = false;
  g_cancelHook = nullptr;
}
std::int32_t RecCallCount() { return static_cast<std::int32_t>(g_calls.size()); }
std::int32_t RecGetCall(std::int32_t index, RecordedCall* call) {
  // Returns 0, copying nothing, for an out-of-range index or a null destination.
  if (index < 0 || index >= RecCallCount() || call == nullptr) return 0;
  *call = g_calls[static_cast<std::size_t>(index)];
  return 1;
}
void RecInject(std::int32_t ordinal, std::int32_t status) {
  // Ordinals outside 1 to 35 are ignored. Injecting 0 restores forwarding.
  if (ordinal > 0 && ordinal < kOrdinals) g_injected[ordinal] = status;
}
void RecHideStoredSize(std::int32_t on) { g_hideStoredSize = on != 0; }
void RecCancelDecodes(std::int32_t on) { g_cancelDecodes = on != 0; }
void RecSetCancelHook(RecCancelHook hook) { g_cancelHook = hook; }
std::int32_t RecLiveHandles() { return g_liveHandles; }

FxdStatus OV_CDECL RecCreate(FxdHandle* handle) {
  const std::size_t e = Log(1, {P(handle)});
  REC_INJECTED(1, e);
  const FxdStatus s = FxdCreate(handle);
  if (s == 0) {
    ++g_liveHandles;
    // Clears the slot so a reused handle number does not reach the procedure of a destroyed
    // context.
    if (*handle > 0 && *handle < kHandles) g_callerProgress[*handle] = nullptr;
    // args[1] records the handle the decoder created, next to the pointer in args[0].
    g_calls[e].args[1] = *handle;
  }
  return Answer(e, s);
}

FxdStatus OV_CDECL RecDestroy(FxdHandle handle) {
  const std::size_t e = Log(2, {handle});
  REC_INJECTED(2, e);
  const FxdStatus s = FxdDestroy(handle);
  // An injected status returns before this line, so the live count is unchanged.
  if (s == 0) --g_liveHandles;
  return Answer(e, s);
}

FxdStatus OV_CDECL RecAttach(FxdHandle handle, const void* data, std::int32_t size) {
  const std::size_t e = Log(3, {handle, P(data), size});
  REC_INJECTED(3, e);
  return Answer(e, FxdAttach(handle, data, size));
}

FxdStatus OV_CDECL RecEndWork(FxdHandle handle) {
  const std::size_t e = Log(4, {handle});
  REC_INJECTED(4, e);
  return Answer(e, FxdEndWork(handle));
}

FxdStatus OV_CDECL RecGetImageInfo(FxdHandle handle, std::int32_t* width, std::int32_t* height, std::int32_t* third) {
  const std::size_t e = Log(9, {handle, P(width), P(height), P(third)});
  REC_INJECTED(9, e);
  const FxdStatus s = FxdGetImageInfo(handle, width, height, third);
  // Zeroes the sizes after the decoder filled them; the log then records the zeroed values.
  if (s == 0 && g_hideStoredSize) *width = *height = 0;
  // Outputs go in args[4] and args[5], after the four logged inputs.
  if (s == 0) g_calls[e].args[4] = *width, g_calls[e].args[5] = *height;
  return Answer(e, s);
}

FxdStatus OV_CDECL RecGetOutputSize(FxdHandle handle, std::int32_t* width, std::int32_t* height) {
  const std::size_t e = Log(10, {handle, P(width), P(height)});
  REC_INJECTED(10, e);
  const FxdStatus s = FxdGetOutputSize(handle, width, height);
  // Outputs go in args[3] and args[4], after the three logged inputs.
  if (s == 0) g_calls[e].args[3] = *width, g_calls[e].args[4] = *height;
  return Answer(e, s);
}

FxdStatus OV_CDECL RecSetOutputSize(FxdHandle handle, std::int32_t width, std::int32_t height) {
  const std::size_t e = Log(11, {handle, width, height});
  REC_INJECTED(11, e);
  return Answer(e, FxdSetOutputSize(handle, width, height));
}

FxdStatus OV_CDECL RecSetPixelLayout(FxdHandle handle, std::int32_t a, std::int32_t b, std::int32_t c,
                                     std::int32_t d, std::int32_t f) {
  const std::size_t e = Log(13, {handle, a, b, c, d, f});
  REC_INJECTED(13, e);
  return Answer(e, FxdSetPixelLayout(handle, a, b, c, d, f));
}

FxdStatus OV_CDECL RecDecodeRect(FxdHandle handle, void* buffer, std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height, std::int32_t rowBytes) {
  const std::size_t e = Log(14, {handle, P(buffer), x, y, width, height, rowBytes});
  REC_INJECTED(14, e);
  // A cancel is injected through a progress procedure, which the decoder must then have.
  if (g_cancelDecodes) FxdSetProgressProc(handle, Trampoline, 2);
  // The trampoline installed above looks up the caller's procedure by handle, so a procedure set
  // earlier through RecSetProgressProc is still called.
  return Answer(e, FxdDecodeRect(handle, buffer, x, y, width, height, rowBytes));
}

FxdStatus OV_CDECL RecSetProgressProc(FxdHandle handle, FxdProgressProc proc, std::int32_t mode) {
  const std::size_t e = Log(17, {handle, P(reinterpret_cast<const void*>(proc)), mode});
  REC_INJECTED(17, e);
  // The decoder sees Trampoline in place of any non-null procedure, so cancelling can be switched
  // on after registration.
  const FxdStatus s = FxdSetProgressProc(handle, proc != nullptr ? Trampoline : nullptr, mode);
  // The caller's procedure is stored only on success and only for handles 1 to 255. Otherwise the
  // trampoline answers 0 for the caller.
  if (s == 0 && handle > 0 && handle < kHandles) g_callerProgress[handle] = proc;
  return Answer(e, s);
}

FxdStatus OV_CDECL RecGetNaturalSize(FxdHandle handle, std::int32_t* width, std::int32_t* height) {
  const std::size_t e = Log(18, {handle, P(width), P(height)});
  REC_INJECTED(18, e);
  const FxdStatus s = FxdGetNaturalSize(handle, width, height);
  if (s == 0) g_calls[e].args[3] = *width, g_calls[e].args[4] = *height;
  return Answer(e, s);
}

FxdStatus OV_CDECL RecSetChannelOrder(FxdHandle handle, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  const std::size_t e = Log(20, {handle, a, b, c, d});
  REC_INJECTED(20, e);
  return Answer(e, FxdSetChannelOrder(handle, a, b, c, d));
}

FxdStatus OV_CDECL RecGetPalette(FxdHandle handle, std::uint8_t* rgb) {
  const std::size_t e = Log(23, {handle, P(rgb)});
  REC_INJECTED(23, e);
  return Answer(e, FxdGetPalette(handle, rgb));
}

// Logged with the first entry's flag (the plug-in gives every entry the same).
FxdStatus OV_CDECL RecSetPalette(FxdHandle handle, const std::uint8_t* rgb, const std::uint8_t* flags, std::int32_t count) {
  // The fifth argument holds flags[0], or -1 when flags is null.
  const std::size_t e = Log(24, {handle, P(rgb), P(flags), count, flags != nullptr ? flags[0] : -1});
  REC_INJECTED(24, e);
  return Answer(e, FxdSetPalette(handle, rgb, flags, count));
}

FxdStatus OV_CDECL RecProbe(const void* data, std::int32_t size, std::int32_t* isFif) {
  const std::size_t e = Log(28, {P(data), size, P(isFif)});
  if (g_injected[28] != 0) {
    // Only the two version statuses set isFif to 1. Other injected statuses leave it untouched.
    if (isFif != nullptr && (g_injected[28] == kFxdOlderVersion || g_injected[28] == kFxdNewerVersion)) *isFif = 1;
    return Answer(e, static_cast<FxdStatus>(g_injected[28]));
  }
  return Answer(e, FxdProbe(data, size, isFif));
}

FxdStatus OV_CDECL RecFeedHeader(FxdHandle handle, const void* data, std::int32_t size, std::int32_t* state,
                                 std::int32_t* second) {
  const std::size_t e = Log(29, {handle, P(data), size, P(state), P(second)});
  REC_INJECTED(29, e);
  const FxdStatus s = FxdFeedHeader(handle, data, size, state, second);
  // args[5] holds the state output, after the five logged inputs.
  if (s == 0 && state != nullptr) g_calls[e].args[5] = *state;
  return Answer(e, s);
}

FxdStatus OV_CDECL RecGetPlanes(FxdHandle handle, std::uint8_t* const* planes, const std::int32_t* strides) {
  const std::size_t e = Log(35, {handle, P(planes), P(strides)});
  REC_INJECTED(35, e);
  return Answer(e, FxdGetPlanes(handle, planes, strides));
}

// Reserved ordinals are logged and forwarded without an injection check, so RecInject has no
// effect on them.
#define REC_RESERVED(n)                          \
  FxdStatus OV_CDECL RecReserved##n(void) {      \
    const std::size_t e = Log(n, {});            \
    return Answer(e, FxdReserved##n());          \
  }
// These 18 ordinals and the 17 written out above together cover 1 to 35.
REC_RESERVED(5) REC_RESERVED(6) REC_RESERVED(7) REC_RESERVED(8) REC_RESERVED(12) REC_RESERVED(15)
REC_RESERVED(16) REC_RESERVED(19) REC_RESERVED(21) REC_RESERVED(22) REC_RESERVED(25) REC_RESERVED(26)
REC_RESERVED(27) REC_RESERVED(30) REC_RESERVED(31) REC_RESERVED(32) REC_RESERVED(33) REC_RESERVED(34)
#undef REC_RESERVED
}
