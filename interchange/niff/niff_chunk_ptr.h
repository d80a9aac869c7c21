// Counted pointer through which lists hold chunks and chunks hold tags.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "interchange/niff/niff_allocation.h"

// Shares one object among copies; the count lives in the object (`niffRefs_`, which the chunk and
// tag bases carry), so holding costs no allocation of its own. The last release destroys the object
// through its virtual destructor. In the tree every object has one holder.
template <typename T>
class CNiffChunkPtr {
 public:
  CNiffChunkPtr() = default;
  // Takes ownership. The allocation hook is still asked (a refusal destroys the object and throws
  // std::bad_alloc), so tests that fail the n-th tree allocation keep their counting.
  explicit CNiffChunkPtr(std::unique_ptr<T> object) {
    if (!object) return;
    NiffCheckAllocation();
    object_ = object.release();
    object_->niffRefs_ = 1;
  }
  CNiffChunkPtr(const CNiffChunkPtr& other) : object_(other.object_) {
    if (object_) ++object_->niffRefs_;
  }
  CNiffChunkPtr(CNiffChunkPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CNiffChunkPtr& operator=(const CNiffChunkPtr& other) {
    if (object_ == other.object_) return *this;
    Release();
    object_ = other.object_;
    if (object_) ++object_->niffRefs_;
    return *this;
  }
  CNiffChunkPtr& operator=(CNiffChunkPtr&& other) noexcept {
    if (this != &other) {
      Release();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~CNiffChunkPtr() { Release(); }

  void Release() {
    if (object_ && --object_->niffRefs_ <= 0) delete object_;
    object_ = nullptr;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  int32_t use_count() const { return object_ ? object_->niffRefs_ : 0; }

 private:
  T* object_ = nullptr;
};
