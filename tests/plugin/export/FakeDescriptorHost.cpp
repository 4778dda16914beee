/*
 * Provides in-memory host handle procedures and descriptor read and write procedures, each table
 * filled with capture-less lambdas that reach the object through one global pointer set by the
 * constructor. Handles, readers and writers are heap objects whose addresses serve as the opaque
 * tokens, and each kind is tracked in a set (live_, readers_, writers_), so a token absent from
 * its set is rejected rather than dereferenced, and most procedures then count a misuse. A test
 * places a descriptor with SetDescriptor. The code under test opens a reader that decodes those
 * bytes into items read one key at a time, and writes a new descriptor whose items are encoded
 * into a fresh handle on close. The test then checks Stored, LiveHandles, disposals and misuses,
 * and the destructor frees whatever is still allocated.
 */
#include "tests/plugin/export/FakeDescriptorHost.h"

#include <cstring>
#include <string>

namespace ov::testing {

namespace {

using ov::host::DescriptorItem;

// The lambdas cannot capture because they must convert to plain function pointers, so every
// procedure reaches the active host through this pointer; the constructor sets it and the
// destructor clears it only if it still points at that instance.
FakeDescriptorHost* g_host = nullptr;

// Turns an opaque handle back into its object only when its address is still in live_, so a
// disposed or foreign handle yields null and is never dereferenced.
FakeDescriptorHost::Handle* Live(HostHandle h) {
  auto* handle = reinterpret_cast<FakeDescriptorHost::Handle*>(h);
  return g_host->live_.count(handle) != 0 ? handle : nullptr;
}

// The new handle owns the moved bytes and stays in live_, and so in LiveHandles, until it is
// disposed or the host is destroyed.
HostHandle NewHandle(std::vector<std::uint8_t> bytes) {
  auto* h = new FakeDescriptorHost::Handle{std::move(bytes)};
  g_host->live_.insert(h);
  return reinterpret_cast<HostHandle>(h);
}

// A reader is usable for value reads only after getKey has advanced next past at least one item,
// so calling a value getter before the first getKey counts as a misuse, just as an unknown token
// does.
FakeDescriptorHost::Reader* R(HostReadToken t) {
  auto* r = reinterpret_cast<FakeDescriptorHost::Reader*>(t);
  if (g_host->readers_.count(r) != 0 && r->next > 0) return r;
  ++g_host->misuses;
  return nullptr;
}

// next - 1 is the item whose key getKey returned last; after two getKey calls next is 2 and
// items[1] is read.
const DescriptorItem* Current(HostReadToken t) {
  FakeDescriptorHost::Reader* r = R(t);
  return r != nullptr ? &r->items[r->next - 1] : nullptr;
}

// Items are appended in call order and encoded only when the writer is closed.
HostErr Put(HostWriteToken t, const DescriptorItem& item) {
  auto* w = reinterpret_cast<FakeDescriptorHost::Writer*>(t);
  if (g_host->writers_.count(w) == 0) {
    ++g_host->misuses;
    return kHostParameterError;
  }
  w->items.push_back(item);
  return kHostNoError;
}

// read returns false when the current item holds another type, so both an unknown token and a type
// mismatch answer kHostParameterError, but only the former counts a misuse.
template <typename Read>
HostErr Get(HostReadToken t, Read read) {
  const DescriptorItem* item = Current(t);
  return item != nullptr && read(*item) ? kHostNoError : kHostParameterError;
}

// Routines the export module must not use.
HostErr OV_CDECL Unused() {
  ++g_host->misuses;
  return kHostParameterError;
}
// Instantiated with each slot's exact parameter list so that it converts to that function pointer
// type; the arguments are ignored and any call is counted in misuses.
template <typename... A>
HostErr OV_CDECL UnusedWith(A...) {
  return Unused();
}

}  // namespace

// handles_ is filled positionally: create (null for a negative size), dispose, size query, resize,
// lock returning the bytes' address, and an unlock that does nothing.
FakeDescriptorHost::FakeDescriptorHost() {
  g_host = this;
  handles_ = {kHostHandleProcsVersion, kHostHandleProcsCount,
              [](std::int32_t size) -> HostHandle {
                return size < 0 ? nullptr : NewHandle(std::vector<std::uint8_t>(std::size_t(size)));
              },
              [](HostHandle h) {
                Handle* handle = Live(h);
                if (handle == nullptr) {
                  ++g_host->misuses;
                  return;
                }
                // Reached only for a live handle, so disposing the same handle twice counts one
                // disposal and one misuse.
                ++g_host->disposals;
                g_host->live_.erase(handle);
                delete handle;
              },
              [](HostHandle h) -> std::int32_t {
                Handle* handle = Live(h);
                return handle != nullptr ? std::int32_t(handle->bytes.size()) : 0;
              },
              [](HostHandle h, std::int32_t size) -> HostErr {
                Handle* handle = Live(h);
                if (handle == nullptr || size < 0) return kHostParameterError;
                handle->bytes.resize(std::size_t(size));
                return kHostNoError;
              },
              [](HostHandle h, HostBool) -> void* {
                Handle* handle = Live(h);
                // The address points into the vector, so a later resize of the same handle may
                // move the bytes and leave an earlier lock result stale.
                return handle != nullptr ? handle->bytes.data() : nullptr;
              },
              [](HostHandle) {}};
  read_.version = kHostReadDescriptorProcsVersion;
  read_.count = kHostReadDescriptorProcsCount;
  read_.open = [](HostHandle descriptor, const HostFourCC*) -> HostReadToken {
    // refuseOpen or a null descriptor gives no reader before anything is allocated.
    if (g_host->refuseOpen || descriptor == nullptr) return nullptr;
    Handle* h = Live(descriptor);
    auto* reader = new Reader;
    // Only a reader whose bytes decoded enters readers_; it starts with next at 0, before the
    // first item.
    if (h == nullptr || !ov::host::DecodeDescriptor(h->bytes.data(), h->bytes.size(), &reader->items)) {
      delete reader;
      return nullptr;
    }
    g_host->readers_.insert(reader);
    return reinterpret_cast<HostReadToken>(reader);
  };
  read_.close = [](HostReadToken t) -> HostErr {
    auto* r = reinterpret_cast<Reader*>(t);
    // erase returns 0 for an unknown or already closed token, so a double close counts a misuse
    // and frees nothing.
    if (g_host->readers_.erase(r) == 0) {
      ++g_host->misuses;
      return kHostParameterError;
    }
    delete r;
    return kHostNoError;
  };
  read_.getKey = [](HostReadToken t, HostFourCC* key, HostFourCC* type, std::int32_t* flags) -> HostBool {
    auto* r = reinterpret_cast<Reader*>(t);
    // Returns 0 once every item has been read, and for an unknown token without counting a misuse;
    // flags are always 0.
    if (g_host->readers_.count(r) == 0 || r->next >= r->items.size()) return 0;
    const DescriptorItem& item = r->items[r->next++];
    *key = item.key;
    *type = item.type;
    *flags = 0;
    return 1;
  };
  read_.getInteger = [](HostReadToken t, std::int32_t* v) {
    return Get(t, [&](const DescriptorItem& i) { return i.GetInteger(v); });
  };
  read_.getEnumerated = [](HostReadToken t, HostFourCC* v) {
    return Get(t, [&](const DescriptorItem& i) {
      HostFourCC type = 0;
      return i.GetEnumerated(&type, v);
    });
  };
  // Writes a length-prefixed string: "abc" becomes the bytes 3, 'a', 'b', 'c'.
  read_.getString = [](HostReadToken t, std::uint8_t* v) {
    return Get(t, [&](const DescriptorItem& i) {
      std::string text;
      if (!i.GetString(&text)) return false;
      v[0] = std::uint8_t(text.size());
      std::memcpy(v + 1, text.data(), text.size());
      return true;
    });
  };
  read_.getFloat = UnusedWith<HostReadToken, double*>;
  read_.getUnitFloat = UnusedWith<HostReadToken, HostFourCC*, double*>;
  read_.getBoolean = UnusedWith<HostReadToken, HostBool*>;
  read_.getText = UnusedWith<HostReadToken, HostHandle*>;
  read_.getAlias = UnusedWith<HostReadToken, HostHandle*>;
  read_.getClass = UnusedWith<HostReadToken, HostFourCC*>;
  read_.getReference = UnusedWith<HostReadToken, HostFourCC*>;
  read_.getObject = UnusedWith<HostReadToken, HostFourCC*, HostHandle*>;
  read_.getCount = UnusedWith<HostReadToken, std::uint32_t*>;
  read_.getPinnedInteger = UnusedWith<HostReadToken, std::int32_t, std::int32_t, std::int32_t*>;
  read_.getPinnedFloat = UnusedWith<HostReadToken, const double*, const double*, double*>;
  read_.getPinnedUnitFloat = UnusedWith<HostReadToken, const double*, const double*, HostFourCC*, double*>;

  write_.version = kHostWriteDescriptorProcsVersion;
  write_.count = kHostWriteDescriptorProcsCount;
  write_.open = []() -> HostWriteToken {
    if (g_host->refuseOpen) return nullptr;
    auto* w = new Writer;
    g_host->writers_.insert(w);
    return reinterpret_cast<HostWriteToken>(w);
  };
  // The new descriptor handle goes into live_, so it counts in LiveHandles until the caller
  // disposes it.
  write_.close = [](HostWriteToken t, HostHandle* descriptor) -> HostErr {
    auto* w = reinterpret_cast<Writer*>(t);
    if (g_host->writers_.erase(w) == 0) {
      ++g_host->misuses;
      return kHostParameterError;
    }
    *descriptor = NewHandle(ov::host::EncodeDescriptor(w->items));
    delete w;
    return kHostNoError;
  };
  write_.putInteger = [](HostWriteToken t, HostFourCC key, std::int32_t v) {
    return Put(t, DescriptorItem::Integer(key, v));
  };
  write_.putEnumerated = [](HostWriteToken t, HostFourCC key, HostFourCC type, HostFourCC v) {
    return Put(t, DescriptorItem::Enumerated(key, type, v));
  };
  write_.putString = [](HostWriteToken t, HostFourCC key, const std::uint8_t* v) {
    // Reads the same length-prefixed form: v[0] is the character count and the characters follow
    // it.
    return Put(t, DescriptorItem::String(key, std::string(reinterpret_cast<const char*>(v + 1), v[0])));
  };
  write_.putFloat = UnusedWith<HostWriteToken, HostFourCC, const double*>;
  write_.putUnitFloat = UnusedWith<HostWriteToken, HostFourCC, HostFourCC, const double*>;
  write_.putBoolean = UnusedWith<HostWriteToken, HostFourCC, HostBool>;
  write_.putText = UnusedWith<HostWriteToken, HostFourCC, HostHandle>;
  write_.putAlias = UnusedWith<HostWriteToken, HostFourCC, HostHandle>;
  write_.putClass = UnusedWith<HostWriteToken, HostFourCC, HostFourCC>;
  write_.putReference = UnusedWith<HostWriteToken, HostFourCC, HostFourCC>;
  write_.putObject = UnusedWith<HostWriteToken, HostFourCC, HostFourCC, HostHandle>;
  write_.putCount = UnusedWith<HostWriteToken, HostFourCC, std::uint32_t>;

  // params_ points at this object's own tables, so they stay valid for as long as the host lives.
  params_.version = kHostDescriptorParametersVersion;
  params_.playInfo = kHostPlayDontDisplay;
  params_.readProcs = &read_;
  params_.writeProcs = &write_;
}

FakeDescriptorHost::~FakeDescriptorHost() {
  for (Handle* h : live_) delete h;
  for (Reader* r : readers_) delete r;
  for (Writer* w : writers_) delete w;
  // The pointer is left alone when another instance has since taken it over.
  if (g_host == this) g_host = nullptr;
}

void FakeDescriptorHost::SetDescriptor(const std::vector<DescriptorItem>& items) {
  // An empty list gives no descriptor at all rather than the encoding of an empty one.
  SetDescriptorBytes(items.empty() ? std::vector<std::uint8_t>{} : ov::host::EncodeDescriptor(items));
}

void FakeDescriptorHost::SetDescriptorBytes(const std::vector<std::uint8_t>& bytes) {
  // The handle is live like any other, so a test counts it among LiveHandles until something
  // disposes it.
  params_.descriptor = bytes.empty() ? nullptr : NewHandle(bytes);
}

// Reads whatever params_.descriptor holds at the end; false when it is null, no longer live, or
// does not decode.
bool FakeDescriptorHost::Stored(std::vector<DescriptorItem>* items) const {
  Handle* h = reinterpret_cast<Handle*>(params_.descriptor);
  if (h == nullptr || live_.count(h) == 0) return false;
  return ov::host::DecodeDescriptor(h->bytes.data(), h->bytes.size(), items);
}

}  // namespace ov::testing
