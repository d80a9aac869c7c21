// Doubly linked list of object pointers whose slots all live in one movable memory block.
//
// Slot indexes are 16-bit and stable while the list lives: owners keep them to find, move or put
// back an object without a search. Index 0 means "no slot" everywhere. The list never owns its
// objects.
#pragma once

#include <cstdint>

#include "platform/memory.h"

class CGlobalList {
 public:
  // One slot; 16 bytes natively (the 32-bit layout had 8: a 4-byte pointer and two indexes).
  struct Slot {
    void* object;
    uint16_t next;
    uint16_t prev;
  };

  static constexpr uint16_t kFirstCapacity = 1000;
  static constexpr uint16_t kMaxCapacity = 65534;  // highest usable index 65533

  CGlobalList() = default;
  ~CGlobalList() { Destroy(); }
  CGlobalList(const CGlobalList&) = delete;
  CGlobalList& operator=(const CGlobalList&) = delete;

  void Init();
  void Destroy();
  // Makes room for `count` objects in all (at most the largest capacity) without growing on the way;
  // false when memory runs out, the list unchanged.
  bool Reserve(unsigned count);
  void RemoveAll();

  int Lock();
  int Unlock();

  void* GetHead() const;
  void* GetTail() const;
  // Object at `pos`; pos becomes its next (forward) or previous index. Null, pos unchanged, when
  // pos is 0 or above top.
  void* GetNext(uint16_t& pos, int forward) const;
  // Object stored in slot `pos`, null when free or out of range.
  void* GetAt(uint16_t pos) const {
    if (locked_ && pos != 0 && pos <= top_) return locked_[pos].object;
    return GetAtUnlocked(pos);
  }

  uint16_t AddHead(void* object);
  uint16_t AddTail(void* object);
  uint16_t InsertBefore(uint16_t ref, void* object);
  uint16_t InsertAfter(uint16_t ref, void* object);
  uint16_t MoveBefore(uint16_t ref, uint16_t index);
  uint16_t MoveAfter(uint16_t ref, uint16_t index);
  void RemoveAt(uint16_t index);
  void* RemoveTail();
  uint16_t SetAtIndex(uint16_t index, void* object);

  // Links of a slot in use (0 when none or out of range).
  uint16_t NextIndex(uint16_t index) const {
    if (locked_ && index != 0 && index <= top_) return locked_[index].object ? locked_[index].next : 0;
    return NextIndexUnlocked(index);
  }
  uint16_t PrevIndex(uint16_t index) const {
    if (locked_ && index != 0 && index <= top_) return locked_[index].object ? locked_[index].prev : 0;
    return PrevIndexUnlocked(index);
  }

  uint16_t GetHeadPosition() const { return head_; }
  uint16_t GetTailPosition() const { return tail_; }
  uint16_t GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  uint16_t Capacity() const { return capacity_; }
  uint16_t Top() const { return top_; }
  uint16_t FreeCount() const { return freeCount_; }
  uint16_t LockCount() const { return lockCount_; }
  HMEM Block() const { return block_; }
  bool IsLocked() const { return locked_ != nullptr; }

 private:
  // Locks the block for one operation unless it is already locked; the destructor undoes that.
  class Pin {
   public:
    explicit Pin(const CGlobalList& l);
    ~Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

   private:
    const CGlobalList& list_;
    bool own_ = false;
  };

  Slot& S(uint16_t i) const { return locked_[i]; }
  void* GetAtUnlocked(uint16_t pos) const;
  uint16_t NextIndexUnlocked(uint16_t index) const;
  uint16_t PrevIndexUnlocked(uint16_t index) const;
  uint16_t AllocSlot();
  uint16_t AllocSlotAt(uint16_t index);
  void FreeSlot(uint16_t index);
  uint16_t PopFreeSlot(uint16_t index);
  void PushFreeSlot(uint16_t index);
  bool CreateBlock();
  bool Grow(uint16_t newCapacity);
  void LinkBefore(uint16_t ref, uint16_t index);
  void LinkAfter(uint16_t ref, uint16_t index);
  void Unlink(uint16_t index);
  bool InUse(uint16_t index) const;

  HMEM block_ = 0;
  mutable Slot* locked_ = nullptr;
  uint16_t head_ = 0;
  uint16_t tail_ = 0;
  uint16_t freeHead_ = 0;
  uint16_t capacity_ = 0;
  uint16_t count_ = 0;
  uint16_t freeCount_ = 0;
  uint16_t top_ = 0;
  uint16_t lockCount_ = 0;
};
