// Counted pointer through which lists hold chunks and chunks hold tags.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "interchange/niff/niff_allocation.h"

// Shares one object among copies with a separately allocated counter; the last release destroys
// the object through its virtual destructor. In the tree every object has one holder.
template <typename T>
class CNiffChunkPtr {
 public:
  CNiffChunkPtr() = default;
  // Takes ownership; when the counter cannot be allocated the object is destroyed and
  // std::bad_alloc is thrown.
  explicit CNiffChunkPtr(std::unique_ptr<T> object) {
    if (!object) return;
    NiffCheckAllocation();
    count_ = new int32_t(1);
    object_ = object.release();
  }
  CNiffChunkPtr(const CNiffChunkPtr& other) : object_(other.object_), count_(other.count_) {
    if (count_) ++*count_;
  }
  CNiffChunkPtr(CNiffChunkPtr&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), count_(std::exchange(other.count_, nullptr)) {}
  CNiffChunkPtr& operator=(const CNiffChunkPtr& other) {
    if (object_ == other.object_) return *this;
    Release();
    object_ = other.object_;
    count_ = other.count_;
    if (count_) ++*count_;
    return *this;
  }
  CNiffChunkPtr& operator=(CNiffChunkPtr&& other) noexcept {
    if (this != &other) {
      Release();
      object_ = std::exchange(other.object_, nullptr);
      count_ = std::exchange(other.count_, nullptr);
    }
    return *this;
  }
  ~CNiffChunkPtr() { Release(); }

  void Release() {
    if (count_ && --*count_ <= 0) {
      delete object_;
      delete count_;
    }
    object_ = nullptr;
    count_ = nullptr;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  int32_t use_count() const { return count_ ? *count_ : 0; }

 private:
  T* object_ = nullptr;
  int32_t* count_ = nullptr;
};
