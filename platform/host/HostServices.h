// The stand-in host's procedures and suites, as a plug-in reaches them through its records:
// buffers, handles, progress and abort, scripting descriptors, colour services and display
// pixels. Everything a plug-in asks is logged; live buffers, handles and descriptor tokens
// are counted so a test sees every leak, double free and foreign free; failures can be
// injected. One HostServices is active at a time (the procedures carry no context), on the
// thread that drives the plug-in. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/DescriptorStore.h"
#include "platform/host/RequestLog.h"
#include "platform/hostapi/HostApi.h"

struct HostBufferObject;
struct HostHandleObject;
struct HostReadTokenObject;
struct HostWriteTokenObject;

namespace ov::host {

// What the host leaves out or gets wrong on purpose.
struct HostFaults {
  // Suites the records offer (a missing suite is a null pointer).
  bool bufferProcs = true;
  bool handleProcs = true;
  bool advanceState = true;
  bool descriptorParameters = true;
  bool completeDescriptorProcs = true;  // false: one read routine is missing
  bool colorServices = true;
  bool canUseIccProfiles = true;

  // Buffers and handles: the allocation numbered failAt (1-based) and any larger than cap
  // fail (buffers with bufferError, handles with null).
  std::int64_t failBufferAt = 0;
  std::int32_t bufferCap = INT32_MAX;
  HostErr bufferError = kHostOutOfMemory;
  std::int64_t failHandleAt = 0;
  std::int32_t handleCap = INT32_MAX;

  // The advance-state call numbered failAdvanceStateAt answers advanceStateError.
  std::int64_t failAdvanceStateAt = 0;
  HostErr advanceStateError = kHostOutOfMemory;

  // Abort answers true at the call numbered abortAtCall, or once the progress has reached
  // abortAtPercent (-1: never).
  std::int64_t abortAtCall = 0;
  std::int32_t abortAtPercent = -1;

  // The descriptor get or put numbered failDescriptorAt answers descriptorError.
  std::int64_t failDescriptorAt = 0;
  HostErr descriptorError = -1;

  // The document a read announces cannot be allocated, as when memory runs out.
  bool failDocumentAllocation = false;

  // The protocol: call the finish selector after a failed start or continue.
  bool finishAfterFailure = true;
};

struct HostCounters {
  std::int64_t liveBuffers = 0;
  std::int64_t liveHandles = 0;  // besides the descriptor the host keeps for the plug-in
  std::int64_t liveReadTokens = 0;
  std::int64_t liveWriteTokens = 0;
  std::int64_t bufferAllocations = 0;
  std::int64_t handleAllocations = 0;
  std::int64_t misuses = 0;  // frees of unknown or freed buffers, handles and tokens
};

class HostServices {
 public:
  HostServices();
  ~HostServices();
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  static HostServices* Active();

  HostFaults faults;
  RequestLog log;

  // The suites as the records point to them, following faults.
  HostBufferProcs* BufferProcs();
  HostHandleProcs* HandleProcs();
  HostDescriptorParameters* DescriptorParameters();
  HostAdvanceStateProc AdvanceStateProc();
  HostColorServicesProc ColorServicesProc();
  static HostTestAbortProc AbortProc();
  static HostProgressProc ProgressProc();
  static HostDisplayPixelsProc DisplayPixelsProc();
  static HostProcessEventProc ProcessEventProc();

  // What an advance-state call does; the driver of a format plug-in sets it.
  std::function<HostErr()> onAdvanceState;
  std::int64_t advanceStateCalls = 0;

  // Host handles made and read by the host itself.
  HostHandle NewHandle(const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> HandleBytes(HostHandle h) const;
  void DisposeHandle(HostHandle h);
  bool IsLiveHandle(HostHandle h) const;

  // The descriptor the plug-in reads (replaces any previous one); empty: none.
  void SetDescriptor(const std::vector<DescriptorItem>& items);
  // The descriptor the plug-in stored; false when there is none or it cannot be read.
  bool StoredDescriptor(std::vector<DescriptorItem>* items) const;
  void SetPlayInfo(std::int16_t playInfo) { descriptorParameters_.playInfo = playInfo; }

  HostCounters Counters() const;
  // Frees every buffer, handle and token still alive (after a test has looked at them).
  void ReleaseAll();

  // Progress as the plug-in reported it, and how often it asked whether to stop.
  std::vector<std::pair<std::int32_t, std::int32_t>> progress;
  // Called each time the plug-in asks whether to stop, before the answer is made (tests move
  // the plug-in's clock here).
  std::function<void()> onAbortCheck;
  std::int64_t abortCalls = 0;
  std::int64_t colorServiceCalls = 0;
  // Descriptor gets and puts so far (failDescriptorAt counts them).
  std::int64_t descriptorCalls() const { return descriptorCalls_; }

  // The last picture the plug-in had displayed, as RGB rows.
  std::vector<std::uint8_t> displayed;
  std::int32_t displayedWidth = 0;
  std::int32_t displayedHeight = 0;

  // The window that owns the plug-in's dialogs (null without a display).
  HWND window() const { return window_; }
  HostPlatformData* PlatformData() { return &platform_; }

 private:
  friend struct Callbacks;

  HostBufferProcs bufferProcs_{};
  HostHandleProcs handleProcs_{};
  HostReadDescriptorProcs readProcs_{};
  HostWriteDescriptorProcs writeProcs_{};
  HostDescriptorParameters descriptorParameters_{};
  HostPlatformData platform_{};
  HWND window_ = nullptr;

  std::set<HostBufferObject*> buffers_;
  std::set<HostHandleObject*> handles_;
  std::set<HostReadTokenObject*> readTokens_;
  std::set<HostWriteTokenObject*> writeTokens_;
  std::int64_t bufferAttempts_ = 0;
  std::int64_t handleAttempts_ = 0;
  std::int64_t descriptorCalls_ = 0;
  HostCounters counters_{};
};

}  // namespace ov::host
