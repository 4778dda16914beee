#include "platform/host/HostServices.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/host/HostDocument.h"

// Opaque ids are pointers to these objects; the sets in HostServices decide which ids are valid.
struct HostBufferObject {
  std::vector<std::uint8_t> bytes;
};

struct HostHandleObject {
  std::vector<std::uint8_t> bytes;
};

// items are decoded once at open and not changed afterwards, so current, a pointer into them,
// stays valid; next is the index GetKey hands out next.
struct HostReadTokenObject {
  std::vector<ov::host::DescriptorItem> items;
  std::size_t next = 0;
  const ov::host::DescriptorItem* current = nullptr;
};

struct HostWriteTokenObject {
  std::vector<ov::host::DescriptorItem> items;
};

namespace ov::host {

namespace {

// Set by the most recently constructed HostServices and cleared by its destructor only if it still
// points there.
HostServices* g_active = nullptr;

// Precondition: a HostServices is alive; with none, this dereferences null.
HostServices& S() { return *g_active; }

// Growing the bytes later through HandleSetSize may move them, so a locked address holds only
// until such a resize.
std::uint8_t* DataOf(HostHandleObject* h) {
  // A handle of size 0 still locks to a valid address.
  if (h->bytes.capacity() == 0) h->bytes.reserve(1);
  return h->bytes.data();
}

}  // namespace

// The procedures the plug-ins call, routed to the active host.
struct Callbacks {
  // Buffers.
  static HostErr OV_CDECL BufferAllocate(std::int32_t size, HostBufferId* id) {
    HostServices& s = S();
    *id = nullptr;
    // The attempt counter grows on every call, failed or not, so failBufferAt = 3 fails exactly
    // the third request; the default 0 never matches because counting starts at 1.
    const std::int64_t attempt = ++s.bufferAttempts_;
    if (size < 0 || size > s.faults.bufferCap || attempt == s.faults.failBufferAt) {
      s.log.Addf("buffer allocate %d -> %d", size, s.faults.bufferError);
      return s.faults.bufferError;
    }
    // Both the object and its bytes are allocated without letting an exception reach the plug-in:
    // either failure answers out of memory.
    auto* buffer = new (std::nothrow) HostBufferObject;
    if (buffer == nullptr) return kHostOutOfMemory;
    try {
      buffer->bytes.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
      delete buffer;
      s.log.Addf("buffer allocate %d -> -108", size);
      return kHostOutOfMemory;
    }
    // Only buffers entered here count as live; lock, unlock and free look the id up in this set.
    s.buffers_.insert(buffer);
    ++s.counters_.bufferAllocations;
    *id = reinterpret_cast<HostBufferId>(buffer);
    s.log.Addf("buffer allocate %d -> 0", size);
    return kHostNoError;
  }
  static void* OV_CDECL BufferLock(HostBufferId id, HostBool) {
    auto* buffer = reinterpret_cast<HostBufferObject*>(id);
    // An unknown or freed id is a misuse and locks to null. A known empty buffer answers the
    // address of its vector object rather than its data, so the pointer is not null.
    if (S().buffers_.count(buffer) == 0) {
      ++S().counters_.misuses;
      S().log.Add("buffer lock of an unknown buffer");
      return nullptr;
    }
    S().log.Add("buffer lock");
    return buffer->bytes.empty() ? static_cast<void*>(&buffer->bytes) : buffer->bytes.data();
  }
  static void OV_CDECL BufferUnlock(HostBufferId id) {
    // Unlock changes nothing; it only counts an unknown id as a misuse.
    if (S().buffers_.count(reinterpret_cast<HostBufferObject*>(id)) == 0) ++S().counters_.misuses;
    S().log.Add("buffer unlock");
  }
  static void OV_CDECL BufferFree(HostBufferId id) {
    auto* buffer = reinterpret_cast<HostBufferObject*>(id);
    // Erasing first means a second free of the same id finds nothing and counts as a misuse
    // instead of deleting twice.
    if (S().buffers_.erase(buffer) == 0) {
      ++S().counters_.misuses;
      S().log.Add("buffer free of an unknown buffer");
      return;
    }
    S().log.Add("buffer free");
    delete buffer;
  }
  // Reports the configured cap, not the memory actually free.
  static std::int32_t OV_CDECL BufferSpace() { return S().faults.bufferCap; }

  // Handles.
  static HostHandle OV_CDECL HandleNew(std::int32_t size) {
    HostServices& s = S();
    // Same 1-based counting as buffers: failHandleAt numbers every request, and a failure answers
    // null with no error code.
    const std::int64_t attempt = ++s.handleAttempts_;
    if (size < 0 || size > s.faults.handleCap || attempt == s.faults.failHandleAt) {
      s.log.Addf("handle new %d -> null", size);
      return nullptr;
    }
    auto* h = new (std::nothrow) HostHandleObject;
    if (h == nullptr) return nullptr;
    try {
      h->bytes.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
      delete h;
      return nullptr;
    }
    s.handles_.insert(h);
    ++s.counters_.handleAllocations;
    s.log.Addf("handle new %d", size);
    return reinterpret_cast<HostHandle>(h);
  }
  static void OV_CDECL HandleDispose(HostHandle handle) {
    auto* h = reinterpret_cast<HostHandleObject*>(handle);
    if (S().handles_.erase(h) == 0) {
      ++S().counters_.misuses;
      S().log.Add("handle dispose of an unknown handle");
      return;
    }
    S().log.Add("handle dispose");
    delete h;
  }
  // Shared lookup for the handle routines: a null, unknown or disposed handle counts one misuse,
  // is logged and yields null.
  static HostHandleObject* Known(HostHandle handle) {
    auto* h = reinterpret_cast<HostHandleObject*>(handle);
    if (S().handles_.count(h) != 0) return h;
    ++S().counters_.misuses;
    S().log.Add("use of an unknown handle");
    return nullptr;
  }
  static std::int32_t OV_CDECL HandleGetSize(HostHandle handle) {
    HostHandleObject* h = Known(handle);
    // An unknown handle reports size 0 after being counted as a misuse.
    return h != nullptr ? std::int32_t(h->bytes.size()) : 0;
  }
  static HostErr OV_CDECL HandleSetSize(HostHandle handle, std::int32_t size) {
    HostHandleObject* h = Known(handle);
    if (h == nullptr || size < 0) return kHostParameterError;
    // The cap applies to resizing too, but resizes do not advance handleAttempts_, so failHandleAt
    // cannot target them.
    if (size > S().faults.handleCap) return kHostOutOfMemory;
    try {
      h->bytes.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
      return kHostOutOfMemory;
    }
    return kHostNoError;
  }
  static void* OV_CDECL HandleLock(HostHandle handle, HostBool) {
    HostHandleObject* h = Known(handle);
    return h != nullptr ? DataOf(h) : nullptr;
  }
  // Unlock only validates the handle.
  static void OV_CDECL HandleUnlock(HostHandle handle) { Known(handle); }

  // Progress and abort.
  static void OV_CDECL Progress(std::int32_t done, std::int32_t total) {
    // Every report is kept in order; Abort reads the latest one.
    S().progress.emplace_back(done, total);
    S().log.Addf("progress %d/%d", done, total);
  }
  static HostBool OV_CDECL Abort() {
    HostServices& s = S();
    // The hook runs before the call is counted, so it sees abortCalls as it stood before this
    // call.
    if (s.onAbortCheck) s.onAbortCheck();
    const std::int64_t call = ++s.abortCalls;
    bool stop = call == s.faults.abortAtCall;
    // Only the last progress report with a positive total is used; e.g. 30/120 gives 30*100/120 =
    // 25, which stops at abortAtPercent 25 or lower. Once reached, later calls keep answering true
    // until a lower report arrives. The 64-bit product keeps done*100 from overflowing.
    if (s.faults.abortAtPercent >= 0 && !s.progress.empty() && s.progress.back().second > 0) {
      const auto& last = s.progress.back();
      stop = stop || std::int64_t(last.first) * 100 / last.second >= s.faults.abortAtPercent;
    }
    if (stop) s.log.Add("abort -> true");
    return stop ? 1 : 0;
  }
  static HostErr OV_CDECL AdvanceState() {
    HostServices& s = S();
    const std::int64_t call = ++s.advanceStateCalls;
    // The injected failure replaces the call's effect: onAdvanceState is not run for that call.
    if (call == s.faults.failAdvanceStateAt) {
      s.log.Addf("advance state -> %d (injected)", s.faults.advanceStateError);
      return s.faults.advanceStateError;
    }
    // Without a hook set by the driver, advance state answers a parameter error.
    return s.onAdvanceState ? s.onAdvanceState() : kHostParameterError;
  }

  // Colour services and display pixels.
  static HostErr OV_CDECL ColorServices(HostColorServicesInfo* info) {
    ++S().colorServiceCalls;
    // Only a convert-color request into RGB is served; the components are converted in place and
    // the fourth is zeroed, RGB using three.
    if (info == nullptr || info->selector != kHostConvertColor || info->resultSpace != kHostSpaceRgb)
      return kHostParameterError;
    std::int16_t rgb[3];
    if (!ConvertToRgb(info->sourceSpace, info->colorComponents, rgb)) return kHostParameterError;
    std::copy(rgb, rgb + 3, info->colorComponents);
    info->colorComponents[3] = 0;
    info->resultInGamut = 1;
    return kHostNoError;
  }
  static HostErr OV_CDECL DisplayPixels(const HostPixelMap* source, const HostRect16* rect, std::int32_t row,
                                        std::int32_t column, void* deviceContext) {
    HostServices& s = S();
    if (source == nullptr || rect == nullptr || source->imageMode != kHostModeRgb) return kHostParameterError;
    // An empty or inverted rect draws nothing and leaves the previously displayed picture as it
    // was.
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0) return kHostNoError;
    // displayed keeps tightly packed RGB rows for tests, while dib holds the same pixels laid out
    // for GDI.
    s.displayed.assign(std::size_t(width) * height * 3, 0);
    s.displayedWidth = width;
    s.displayedHeight = height;
    // DIB rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 16.
    const std::size_t dibRow = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> dib(dibRow * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Rows and columns are offset from the map's bounds, so rect is in the map's own
        // coordinates; colBytes steps between pixels and planeBytes between channels, which fits
        // both interleaved and planar maps.
        const auto* p = static_cast<const std::uint8_t*>(source->baseAddr) +
                        std::ptrdiff_t(rect->top - source->bounds.top + y) * source->rowBytes +
                        std::ptrdiff_t(rect->left - source->bounds.left + x) * source->colBytes;
        std::uint8_t* out = &s.displayed[(std::size_t(y) * width + x) * 3];
        for (int c = 0; c < 3; ++c) out[c] = p[c * source->planeBytes];
        std::uint8_t* d = &dib[y * dibRow + std::size_t(x) * 3];
        // 24-bit DIB pixels are stored blue, green, red.
        d[0] = out[2], d[1] = out[1], d[2] = out[0];
      }
    }
    if (deviceContext != nullptr) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = width;
      // A negative height makes the DIB top-down, matching the row order of displayed.
      info.bmiHeader.biHeight = -height;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 24;
      // The picture is drawn at column, row of the device context; without one it is only
      // recorded.
      SetDIBitsToDevice(static_cast<HDC>(deviceContext), column, row, DWORD(width), DWORD(height), 0, 0, 0,
                        UINT(height), dib.data(), &info, DIB_RGB_COLORS);
    }
    s.log.Addf("display pixels %dx%d at %d,%d", width, height, column, row);
    return kHostNoError;
  }
  static HostErr OV_CDECL ProcessEvent(void*) { return kHostNoError; }

  // Descriptors: reading.
  static bool DescriptorFails(const char* what) {
    HostServices& s = S();
    // Every get and put advances the count, even one that then fails on a bad token, since this
    // check runs first; failDescriptorAt = 1 fails the first.
    if (++s.descriptorCalls_ != s.faults.failDescriptorAt) return false;
    s.log.Addf("descriptor %s -> %d (injected)", what, s.faults.descriptorError);
    return true;
  }
  static HostReadTokenObject* Reader(HostReadToken token) {
    auto* t = reinterpret_cast<HostReadTokenObject*>(token);
    if (S().readTokens_.count(t) != 0) return t;
    ++S().counters_.misuses;
    S().log.Add("use of an unknown read token");
    return nullptr;
  }
  static const DescriptorItem* Current(HostReadToken token) {
    HostReadTokenObject* t = Reader(token);
    return t != nullptr ? t->current : nullptr;
  }
  // A null descriptor means there is none to read and is not a misuse; an unknown handle is
  // counted by Known, and testing h before DecodeDescriptor keeps its bytes from being read.
  static HostReadToken OV_CDECL ReadOpen(HostHandle descriptor, const HostFourCC*) {
    HostServices& s = S();
    if (descriptor == nullptr) {
      s.log.Add("descriptor read open -> none");
      return nullptr;
    }
    HostHandleObject* h = Known(descriptor);
    auto* token = new (std::nothrow) HostReadTokenObject;
    if (h == nullptr || token == nullptr || !DecodeDescriptor(h->bytes.data(), h->bytes.size(), &token->items)) {
      delete token;
      s.log.Add("descriptor read open -> unreadable");
      return nullptr;
    }
    // The caller owns the token and must close it; until then it counts as a live read token.
    s.readTokens_.insert(token);
    s.log.Addf("descriptor read open (%lu keys)", static_cast<unsigned long>(token->items.size()));
    return reinterpret_cast<HostReadToken>(token);
  }
  static HostErr OV_CDECL ReadClose(HostReadToken token) {
    auto* t = reinterpret_cast<HostReadTokenObject*>(token);
    // Closing an unknown or already closed token is a misuse and deletes nothing.
    if (S().readTokens_.erase(t) == 0) {
      ++S().counters_.misuses;
      return kHostParameterError;
    }
    delete t;
    S().log.Add("descriptor read close");
    return kHostNoError;
  }
  static HostBool OV_CDECL GetKey(HostReadToken token, HostFourCC* key, HostFourCC* type, std::int32_t* flags) {
    HostReadTokenObject* t = Reader(token);
    // Answers false once every key has been handed out; current keeps pointing at the last key, so
    // its value can still be read.
    if (t == nullptr || t->next >= t->items.size()) return 0;
    t->current = &t->items[t->next++];
    if (key != nullptr) *key = t->current->key;
    if (type != nullptr) *type = t->current->type;
    // Flags are reported as 0 for every key.
    if (flags != nullptr) *flags = 0;
    S().log.Add("descriptor key " + FourCCText(t->current->key) + " " + FourCCText(t->current->type));
    return 1;
  }
  template <typename Read>
  static HostErr Get(HostReadToken token, const char* what, Read read) {
    if (DescriptorFails(what)) return S().faults.descriptorError;
    // current is null before the first GetKey, so a value read then fails with a parameter error,
    // as does a type the item cannot give.
    const DescriptorItem* item = Current(token);
    if (item == nullptr || !read(*item)) return kHostParameterError;
    return kHostNoError;
  }
  static HostErr OV_CDECL GetInteger(HostReadToken t, std::int32_t* v) {
    return Get(t, "get integer", [&](const DescriptorItem& i) { return i.GetInteger(v); });
  }
  static HostErr OV_CDECL GetFloat(HostReadToken t, double* v) {
    return Get(t, "get float", [&](const DescriptorItem& i) { return i.GetFloat(v); });
  }
  static HostErr OV_CDECL GetUnitFloat(HostReadToken t, HostFourCC* unit, double* v) {
    return Get(t, "get unit float", [&](const DescriptorItem& i) { return i.GetUnitFloat(unit, v); });
  }
  static HostErr OV_CDECL GetBoolean(HostReadToken t, HostBool* v) {
    return Get(t, "get boolean", [&](const DescriptorItem& i) {
      bool b = false;
      if (!i.GetBoolean(&b)) return false;
      *v = b ? 1 : 0;
      return true;
    });
  }
  // Text and alias come as new handles that the caller owns; an alias holds a NUL-ended path.
  static HostErr TextHandle(HostReadToken t, HostFourCC type, HostHandle* out, const char* what) {
    *out = nullptr;
    return Get(t, what, [&](const DescriptorItem& i) {
      std::string text;
      // The item's type must match exactly: GetText rejects an alias and GetAlias rejects text.
      if (i.type != type || !i.GetText(&text)) return false;
      std::vector<std::uint8_t> bytes(text.begin(), text.end());
      if (type == kHostTypeAlias) bytes.push_back(0);
      *out = S().NewHandle(bytes);
      return *out != nullptr;
    });
  }
  static HostErr OV_CDECL GetText(HostReadToken t, HostHandle* v) { return TextHandle(t, kHostTypeText, v, "get text"); }
  static HostErr OV_CDECL GetAlias(HostReadToken t, HostHandle* v) {
    return TextHandle(t, kHostTypeAlias, v, "get alias");
  }
  static HostErr OV_CDECL GetEnumerated(HostReadToken t, HostFourCC* v) {
    return Get(t, "get enumerated", [&](const DescriptorItem& i) {
      HostFourCC type = 0;
      // The enumeration's type is read and discarded; only the value reaches the caller.
      return i.GetEnumerated(&type, v);
    });
  }
  static HostErr OV_CDECL GetClass(HostReadToken t, HostFourCC* v) {
    return Get(t, "get class", [&](const DescriptorItem& i) { return i.type == kHostTypeClass && i.GetFourCC(v); });
  }
  static HostErr OV_CDECL GetReference(HostReadToken t, HostFourCC* v) {
    return Get(t, "get reference",
               [&](const DescriptorItem& i) { return i.type == kHostTypeReference && i.GetFourCC(v); });
  }
  static HostErr OV_CDECL GetObjectProc(HostReadToken t, HostFourCC* classId, HostHandle* descriptor) {
    *descriptor = nullptr;
    // The nested bytes become a new handle the caller owns; descriptor was nulled first so a
    // failed read leaves no stale value.
    return Get(t, "get object", [&](const DescriptorItem& i) {
      std::vector<std::uint8_t> nested;
      if (!i.GetObjectValue(classId, &nested)) return false;
      *descriptor = S().NewHandle(nested);
      return *descriptor != nullptr;
    });
  }
  static HostErr OV_CDECL GetCount(HostReadToken t, std::uint32_t* v) {
    return Get(t, "get count", [&](const DescriptorItem& i) { return i.GetCount(v); });
  }
  static HostErr OV_CDECL GetString(HostReadToken t, std::uint8_t* v) {
    return Get(t, "get string", [&](const DescriptorItem& i) {
      std::string text;
      if (!i.GetString(&text)) return false;
      // The result is length-prefixed: byte 0 holds the length and the text follows with no
      // terminator.
      v[0] = std::uint8_t(text.size());
      std::memcpy(v + 1, text.data(), text.size());
      return true;
    });
  }
  static HostErr OV_CDECL GetPinnedInteger(HostReadToken t, std::int32_t min, std::int32_t max, std::int32_t* v) {
    // Pinned reads clamp only a successful read and count as one descriptor call through the plain
    // read; e.g. min 0, max 100 turns 150 into 100.
    const HostErr err = GetInteger(t, v);
    if (err == kHostNoError) *v = std::min(max, std::max(min, *v));
    return err;
  }
  static HostErr OV_CDECL GetPinnedFloat(HostReadToken t, const double* min, const double* max, double* v) {
    const HostErr err = GetFloat(t, v);
    if (err == kHostNoError) *v = std::min(*max, std::max(*min, *v));
    return err;
  }
  static HostErr OV_CDECL GetPinnedUnitFloat(HostReadToken t, const double* min, const double* max, HostFourCC* unit,
                                             double* v) {
    const HostErr err = GetUnitFloat(t, unit, v);
    if (err == kHostNoError) *v = std::min(*max, std::max(*min, *v));
    return err;
  }

  // Descriptors: writing.
  static HostWriteTokenObject* Writer(HostWriteToken token) {
    auto* t = reinterpret_cast<HostWriteTokenObject*>(token);
    if (S().writeTokens_.count(t) != 0) return t;
    ++S().counters_.misuses;
    S().log.Add("use of an unknown write token");
    return nullptr;
  }
  static HostWriteToken OV_CDECL WriteOpen() {
    auto* token = new (std::nothrow) HostWriteTokenObject;
    if (token == nullptr) return nullptr;
    S().writeTokens_.insert(token);
    S().log.Add("descriptor write open");
    return reinterpret_cast<HostWriteToken>(token);
  }
  static HostErr OV_CDECL WriteClose(HostWriteToken token, HostHandle* descriptor) {
    auto* t = reinterpret_cast<HostWriteTokenObject*>(token);
    // descriptor is cleared up front so each failure path leaves it null.
    if (descriptor != nullptr) *descriptor = nullptr;
    // The token is dropped before encoding, so it is gone even when no handle can be made.
    if (S().writeTokens_.erase(t) == 0) {
      ++S().counters_.misuses;
      return kHostParameterError;
    }
    // The items are encoded into a host-made handle; when the caller gives no place to return it,
    // that handle is disposed at once.
    HostHandle made = S().NewHandle(EncodeDescriptor(t->items));
    S().log.Addf("descriptor write close (%lu keys)", static_cast<unsigned long>(t->items.size()));
    delete t;
    if (made == nullptr) return kHostOutOfMemory;
    if (descriptor != nullptr) {
      *descriptor = made;
    } else {
      S().DisposeHandle(made);
    }
    return kHostNoError;
  }
  static HostErr Put(HostWriteToken token, const char* what, const DescriptorItem& item) {
    // The fault check runs before the token check, so an injected failure wins even for a bad
    // token, and nothing is added.
    if (DescriptorFails(what)) return S().faults.descriptorError;
    HostWriteTokenObject* t = Writer(token);
    if (t == nullptr) return kHostParameterError;
    // Items keep the order of the puts, duplicate keys included; WriteClose encodes them in that
    // order.
    t->items.push_back(item);
    S().log.Add(std::string("descriptor ") + what + " " + FourCCText(item.key));
    return kHostNoError;
  }
  static std::string HandleText(HostHandle handle, bool toNul) {
    HostHandleObject* h = Known(handle);
    if (h == nullptr) return {};
    std::string text(h->bytes.begin(), h->bytes.end());
    // Assigning c_str() cuts the text at its first NUL; aliases are written this way and GetAlias
    // appends one NUL on reading.
    if (toNul) text = text.c_str();
    return text;
  }
  static HostErr OV_CDECL PutInteger(HostWriteToken t, HostFourCC key, std::int32_t v) {
    return Put(t, "put integer", DescriptorItem::Integer(key, v));
  }
  static HostErr OV_CDECL PutFloat(HostWriteToken t, HostFourCC key, const double* v) {
    return Put(t, "put float", DescriptorItem::Float(key, *v));
  }
  static HostErr OV_CDECL PutUnitFloat(HostWriteToken t, HostFourCC key, HostFourCC unit, const double* v) {
    return Put(t, "put unit float", DescriptorItem::UnitFloat(key, unit, *v));
  }
  static HostErr OV_CDECL PutBoolean(HostWriteToken t, HostFourCC key, HostBool v) {
    return Put(t, "put boolean", DescriptorItem::Boolean(key, v != 0));
  }
  static HostErr OV_CDECL PutText(HostWriteToken t, HostFourCC key, HostHandle text) {
    return Put(t, "put text", DescriptorItem::Text(key, HandleText(text, false)));
  }
  static HostErr OV_CDECL PutAlias(HostWriteToken t, HostFourCC key, HostHandle alias) {
    return Put(t, "put alias", DescriptorItem::Alias(key, HandleText(alias, true)));
  }
  static HostErr OV_CDECL PutEnumerated(HostWriteToken t, HostFourCC key, HostFourCC type, HostFourCC value) {
    return Put(t, "put enumerated", DescriptorItem::Enumerated(key, type, value));
  }
  static HostErr OV_CDECL PutClass(HostWriteToken t, HostFourCC key, HostFourCC v) {
    return Put(t, "put class", DescriptorItem::Class(key, v));
  }
  static HostErr OV_CDECL PutReference(HostWriteToken t, HostFourCC key, HostFourCC v) {
    return Put(t, "put reference", DescriptorItem::Reference(key, v));
  }
  static HostErr OV_CDECL PutObject(HostWriteToken t, HostFourCC key, HostFourCC classId, HostHandle descriptor) {
    // A null or unknown descriptor is counted as a misuse and stored as an object with no nested
    // bytes.
    HostHandleObject* h = Known(descriptor);
    return Put(t, "put object", DescriptorItem::Object(key, classId, h != nullptr ? h->bytes : std::vector<std::uint8_t>{}));
  }
  static HostErr OV_CDECL PutCount(HostWriteToken t, HostFourCC key, std::uint32_t v) {
    return Put(t, "put count", DescriptorItem::Count(key, v));
  }
  static HostErr OV_CDECL PutString(HostWriteToken t, HostFourCC key, const std::uint8_t* v) {
    // v[0] gives how many bytes of text follow it.
    return Put(t, "put string", DescriptorItem::String(key, std::string(reinterpret_cast<const char*>(v + 1), v[0])));
  }
};

HostServices::HostServices() {
  // The newest HostServices becomes the one every callback reaches.
  g_active = this;
  // Each table starts with its version and routine count, followed by the routines in the order
  // the record declares them.
  bufferProcs_ = {kHostBufferProcsVersion, kHostBufferProcsCount, Callbacks::BufferAllocate, Callbacks::BufferLock,
                  Callbacks::BufferUnlock,   Callbacks::BufferFree,   Callbacks::BufferSpace};
  handleProcs_ = {kHostHandleProcsVersion, kHostHandleProcsCount, Callbacks::HandleNew,  Callbacks::HandleDispose,
                  Callbacks::HandleGetSize, Callbacks::HandleSetSize, Callbacks::HandleLock, Callbacks::HandleUnlock};
  readProcs_ = {kHostReadDescriptorProcsVersion,
                kHostReadDescriptorProcsCount,
                Callbacks::ReadOpen,
                Callbacks::ReadClose,
                Callbacks::GetKey,
                Callbacks::GetInteger,
                Callbacks::GetFloat,
                Callbacks::GetUnitFloat,
                Callbacks::GetBoolean,
                Callbacks::GetText,
                Callbacks::GetAlias,
                Callbacks::GetEnumerated,
                Callbacks::GetClass,
                Callbacks::GetReference,
                Callbacks::GetObjectProc,
                Callbacks::GetCount,
                Callbacks::GetString,
                Callbacks::GetPinnedInteger,
                Callbacks::GetPinnedFloat,
                Callbacks::GetPinnedUnitFloat};
  writeProcs_ = {kHostWriteDescriptorProcsVersion,
                 kHostWriteDescriptorProcsCount,
                 Callbacks::WriteOpen,
                 Callbacks::WriteClose,
                 Callbacks::PutInteger,
                 Callbacks::PutFloat,
                 Callbacks::PutUnitFloat,
                 Callbacks::PutBoolean,
                 Callbacks::PutText,
                 Callbacks::PutAlias,
                 Callbacks::PutEnumerated,
                 Callbacks::PutClass,
                 Callbacks::PutReference,
                 Callbacks::PutObject,
                 Callbacks::PutCount,
                 Callbacks::PutString};
  descriptorParameters_.version = kHostDescriptorParametersVersion;
  descriptorParameters_.playInfo = kHostPlayDontDisplay;

  // The host's main window, which owns the plug-in's dialogs; none without a display.
  WNDCLASSA wc{};
  // The window uses the default procedure and the application-workspace colour as its background.
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kHostMainWindowClass;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  RegisterClassA(&wc);  // fails harmlessly when already registered
  window_ = CreateWindowExA(0, kHostMainWindowClass, "Orvanta stand-in host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800,
                            600, nullptr, nullptr, wc.hInstance, nullptr);
  // hwnd is 0 when no window could be made.
  platform_.hwnd = reinterpret_cast<std::intptr_t>(window_);
}

HostServices::~HostServices() {
  // Objects are freed before the window is destroyed; the global pointer is cleared only when no
  // newer instance has taken it.
  ReleaseAll();
  if (window_ != nullptr) DestroyWindow(window_);
  if (g_active == this) g_active = nullptr;
}

HostServices* HostServices::Active() { return g_active; }

// Each of these accessors answers null for a suite the faults leave out.
HostBufferProcs* HostServices::BufferProcs() { return faults.bufferProcs ? &bufferProcs_ : nullptr; }
HostHandleProcs* HostServices::HandleProcs() { return faults.handleProcs ? &handleProcs_ : nullptr; }

HostDescriptorParameters* HostServices::DescriptorParameters() {
  if (!faults.descriptorParameters) return nullptr;
  // The table pointers are set on every call, and completeDescriptorProcs takes out only
  // getPinnedUnitFloat, putting it back when set again.
  descriptorParameters_.readProcs = &readProcs_;
  descriptorParameters_.writeProcs = &writeProcs_;
  readProcs_.getPinnedUnitFloat = faults.completeDescriptorProcs ? Callbacks::GetPinnedUnitFloat : nullptr;
  return &descriptorParameters_;
}

HostAdvanceStateProc HostServices::AdvanceStateProc() {
  return faults.advanceState ? Callbacks::AdvanceState : nullptr;
}
HostColorServicesProc HostServices::ColorServicesProc() {
  return faults.colorServices ? Callbacks::ColorServices : nullptr;
}
HostTestAbortProc HostServices::AbortProc() { return Callbacks::Abort; }
HostProgressProc HostServices::ProgressProc() { return Callbacks::Progress; }
HostDisplayPixelsProc HostServices::DisplayPixelsProc() { return Callbacks::DisplayPixels; }
HostProcessEventProc HostServices::ProcessEventProc() { return Callbacks::ProcessEvent; }

// Host-made handles count as live but not in handleAllocations, and ignore handleCap and
// failHandleAt.
HostHandle HostServices::NewHandle(const std::vector<std::uint8_t>& bytes) {
  auto* h = new (std::nothrow) HostHandleObject;
  if (h == nullptr) return nullptr;
  h->bytes = bytes;
  handles_.insert(h);
  return reinterpret_cast<HostHandle>(h);
}

std::vector<std::uint8_t> HostServices::HandleBytes(HostHandle handle) const {
  auto* h = reinterpret_cast<HostHandleObject*>(handle);
  // An unknown handle gives empty bytes instead of being read.
  return handles_.count(h) != 0 ? h->bytes : std::vector<std::uint8_t>{};
}

void HostServices::DisposeHandle(HostHandle handle) {
  auto* h = reinterpret_cast<HostHandleObject*>(handle);
  // Null or unknown handles are ignored without counting a misuse, unlike the plug-in's dispose.
  if (handles_.erase(h) != 0) delete h;
}

bool HostServices::IsLiveHandle(HostHandle handle) const {
  return handles_.count(reinterpret_cast<HostHandleObject*>(handle)) != 0;
}

void HostServices::SetDescriptor(const std::vector<DescriptorItem>& items) {
  // The previous descriptor is disposed first; with empty items the plug-in finds a null
  // descriptor.
  DisposeHandle(descriptorParameters_.descriptor);
  descriptorParameters_.descriptor = items.empty() ? nullptr : NewHandle(EncodeDescriptor(items));
}

bool HostServices::StoredDescriptor(std::vector<DescriptorItem>* items) const {
  // With no live descriptor, items are left empty.
  items->clear();
  if (descriptorParameters_.descriptor == nullptr || !IsLiveHandle(descriptorParameters_.descriptor)) return false;
  const std::vector<std::uint8_t> bytes = HandleBytes(descriptorParameters_.descriptor);
  return DecodeDescriptor(bytes.data(), bytes.size(), items);
}

HostCounters HostServices::Counters() const {
  HostCounters c = counters_;
  c.liveBuffers = std::int64_t(buffers_.size());
  // The descriptor the host holds for the plug-in is the host's own.
  c.liveHandles = std::int64_t(handles_.size()) - (IsLiveHandle(descriptorParameters_.descriptor) ? 1 : 0);
  c.liveReadTokens = std::int64_t(readTokens_.size());
  c.liveWriteTokens = std::int64_t(writeTokens_.size());
  return c;
}

void HostServices::ReleaseAll() {
  // Handles the plug-in still holds are deleted too, so any id it keeps afterwards is unknown.
  for (HostBufferObject* b : buffers_) delete b;
  for (HostHandleObject* h : handles_) delete h;
  for (HostReadTokenObject* t : readTokens_) delete t;
  for (HostWriteTokenObject* t : writeTokens_) delete t;
  buffers_.clear();
  handles_.clear();
  readTokens_.clear();
  writeTokens_.clear();
  // Its handle was deleted with the rest, so the pointer is cleared to keep it from being disposed
  // again.
  descriptorParameters_.descriptor = nullptr;
}

}  // namespace ov::host
