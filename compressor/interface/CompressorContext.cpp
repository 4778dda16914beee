/*
 * Keeps the process-wide table of open contexts and hands out handles from slot 1 upwards. On each
 * exported call it checks that a handle is open and may be used the way the call intends. A
 * context's tracker holds every block of its run, so closing the context or releasing its run
 * frees them in one sweep.
 */
#include "compressor/interface/CompressorContext.h"

#include <new>

#include "compressor/interface/LibraryTables.h"
#include "compressor/search/SearchConstants.h"
#include "pixels/Allocator.h"

namespace ov::fxenc {
namespace {

CompressorContext* g_contexts[kHandleSlots] = {};

}  // namespace

std::int32_t OpenContext(std::int32_t* handle) {
  // A library linked statically has no attach step of its own.
  Tables();
  SearchConstants();
  std::int32_t slot = 1;
  while (slot < kHandleSlots && g_contexts[slot]) ++slot;
  if (slot == kHandleSlots) return FXENC_NO_FREE_HANDLE;
  // Large (the block table takes 50,000 slots): never on the stack.
  void* memory = Allocate(sizeof(CompressorContext));
  if (!memory) return FXENC_NO_MEMORY;
  CompressorContext* context = new (memory) CompressorContext();
  context->handle = slot;
  g_contexts[slot] = context;
  *handle = slot;
  return FXENC_OK;
}

void CloseContext(std::int32_t handle) {
  if (handle <= 0 || handle >= kHandleSlots || !g_contexts[handle]) return;
  CompressorContext* context = g_contexts[handle];
  // The slot is emptied before the blocks are freed, so the handle can no longer find a
  // half-released context.
  g_contexts[handle] = nullptr;
  context->tracker.FreeAllTracked();
  context->~CompressorContext();
  Release(context);
}

void CloseAllContexts() {
  for (std::int32_t handle = 1; handle < kHandleSlots; ++handle) CloseContext(handle);
}

std::int32_t FindContext(std::int32_t handle, HandleUse use, CompressorContext** context) {
  // Checks run in this order: handle 0 counts as a bad argument rather than out of range, and a
  // closed handle never reports a run under way.
  if (handle == 0) return FXENC_BAD_ARGUMENT;
  if (handle < 1 || handle >= kHandleSlots) return FXENC_HANDLE_OUT_OF_RANGE;
  CompressorContext* found = g_contexts[handle];
  if (!found) return FXENC_HANDLE_NOT_OPEN;
  if (use != HandleUse::kQuery && found->runActive) return FXENC_RUN_UNDER_WAY;
  if (use == HandleUse::kSetting && IncrementalRunOpen(*found)) return FXENC_RUN_UNDER_WAY;
  *context = found;
  return FXENC_OK;
}

bool IncrementalRunOpen(const CompressorContext& context) {
  return context.incremental != 0 && context.run.record.regions != nullptr;
}

void ReleaseRun(CompressorContext& context) {
  context.tracker.FreeAllTracked();
  context.run = RunState();
}

}  // namespace ov::fxenc
