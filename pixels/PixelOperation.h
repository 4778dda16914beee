// The base of every operation that reads one region and writes another (converters,
// copiers, resamplers, enlargers), and the holder protocol that every user follows:
// Setup when NeedsSetup answers nonzero, then RunFitted or Run, then delete only when
// IsOwned answers nonzero.
#pragma once

#include "pixels/Allocator.h"
#include "pixels/PixelRegion.h"

namespace ov {

class PixelOperation : public LibraryAllocated {
 public:
  virtual int Run(const PixelRegion& source, const PixelRegion& target) = 0;
  virtual ~PixelOperation() = default;
  virtual int Setup(const Rect& sourceRect, const Rect& targetRect);
  virtual void Teardown() {}
  // Trims both regions to a common size and channel count, then Run.
  virtual int RunFitted(const PixelRegion& source, const PixelRegion& target);
  virtual int IsOwned() { return 0; }
  virtual int NeedsSetup() { return 0; }
};

// Handed out for requests a factory does not support: runs and does nothing.
class NullPixelOperation final : public PixelOperation {
 public:
  int Run(const PixelRegion&, const PixelRegion&) override { return 0; }
  static NullPixelOperation* Instance();
};

// Step 4 of the holder protocol; accepts null.
inline void DisposeOperation(PixelOperation* op) {
  if (op && op->IsOwned()) delete op;
}

// Owns one factory result for a scope and disposes of it by the holder protocol.
template <class Operation>
class HeldOperation {
 public:
  HeldOperation() = default;
  explicit HeldOperation(Operation* op) : op_(op) {}
  ~HeldOperation() { Reset(); }
  HeldOperation(const HeldOperation&) = delete;
  HeldOperation& operator=(const HeldOperation&) = delete;

  void Reset(Operation* op = nullptr) {
    if (op_ && op_->IsOwned()) delete op_;
    op_ = op;
  }
  Operation* get() const { return op_; }
  Operation* operator->() const { return op_; }
  explicit operator bool() const { return op_ != nullptr; }

 private:
  Operation* op_ = nullptr;
};

}  // namespace ov
