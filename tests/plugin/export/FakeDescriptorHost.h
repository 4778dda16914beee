// A host's descriptor and handle procedures without Windows, for the native tests and the
// fuzz target of the export module's scripting: complete read and write suites over the
// stand-in host's descriptor store, handles counted so a test sees every leak and every
// dispose of a handle that is not alive. One is active at a time.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "platform/host/DescriptorStore.h"
#include "platform/hostapi/HostApi.h"

namespace ov::testing {

class FakeDescriptorHost {
 public:
  FakeDescriptorHost();
  ~FakeDescriptorHost();
  FakeDescriptorHost(const FakeDescriptorHost&) = delete;
  FakeDescriptorHost& operator=(const FakeDescriptorHost&) = delete;

  HostDescriptorParameters* Params() { return &params_; }
  HostHandleProcs* Handles() { return &handles_; }

  // The descriptor a replay hands over (none when empty), and raw bytes as one.
  void SetDescriptor(const std::vector<ov::host::DescriptorItem>& items);
  void SetDescriptorBytes(const std::vector<std::uint8_t>& bytes);
  // What the plug-in stored at the end; false when nothing (readable) is there.
  bool Stored(std::vector<ov::host::DescriptorItem>* items) const;

  bool refuseOpen = false;  // the host gives no reader or writer
  std::int64_t misuses = 0;  // disposes of handles that are not alive, unknown tokens
  std::int64_t disposals = 0;
  std::size_t LiveHandles() const { return live_.size(); }

  struct Handle {
    std::vector<std::uint8_t> bytes;
  };
  struct Reader {
    std::vector<ov::host::DescriptorItem> items;
    std::size_t next = 0;
  };
  struct Writer {
    std::vector<ov::host::DescriptorItem> items;
  };
  std::set<Handle*> live_;
  std::set<Reader*> readers_;
  std::set<Writer*> writers_;

 private:
  HostDescriptorParameters params_{};
  HostReadDescriptorProcs read_{};
  HostWriteDescriptorProcs write_{};
  HostHandleProcs handles_{};
};

}  // namespace ov::testing
