// Doubly linked list of object pointers whose slots all live in one movable memory block.
//
// Slot indexes are stable while the list lives: owners keep them to find, move or put back an
// object without a search. Index 0 means "no slot" everywhere. The list never owns its objects.
// Indexes live in memory only, so they are 32-bit: a track of a large file holds far more than
// the 65,533 events that 16-bit indexes allow.
#pragma once

#include <cstdint>

#include "platform/memory.h"

using ListPos = uint32_t;
// Above every index: "an end of the list" where a start is given, "none" or "not known" elsewhere.
constexpr ListPos kListEnd = 0xFFFFFFFF;

class CGlobalList {
 public:
  // One slot; 16 bytes natively (the 32-bit layout had 8: a 4-byte pointer and two 16-bit indexes).
  struct Slot {
    void* object;
    ListPos next;
    ListPos prev;
  };
  static_assert(sizeof(Slot) == 16);

  static constexpr ListPos kFirstCapacity = 1000;
  // Highest usable index kMaxCapacity - 1; the slots of a full list take 2 GiB.
  static constexpr ListPos kMaxCapacity = ListPos{1} << 27;

  CGlobalList() = default;
  ~CGlobalList() { Destroy(); }
  CGlobalList(const CGlobalList&) = delete;
  CGlobalList& operator=(const CGlobalList&) = delete;

  void Init();
  void Destroy();
  // Makes room for `count` objects in all (at most the largest capacity) without growing on the way;
  // false when memory runs out, the list unchanged.
  bool Reserve(ListPos count);
  // Makes sure the next insertion finds a slot, growing the block when needed; false when the list
  // is full or memory runs out.
  bool MakeRoom() { return (block_ && (freeHead_ || top_ + 1 < capacity_)) || GrowForNext(); }
  void RemoveAll();

  int Lock();
  int Unlock();

  void* GetHead() const;
  void* GetTail() const;
  // Object at `pos`; pos becomes its next (forward) or previous index. Null, pos unchanged, when
  // pos is 0 or above top.
  void* GetNext(ListPos& pos, int forward) const;
  // Object stored in slot `pos`, null when free or out of range.
  void* GetAt(ListPos pos) const {
    if (locked_ && pos != 0 && pos <= top_) return locked_[pos].object;
    return GetAtUnlocked(pos);
  }

  ListPos AddHead(void* object);
  ListPos AddTail(void* object);
  ListPos InsertBefore(ListPos ref, void* object);
  ListPos InsertAfter(ListPos ref, void* object);
  ListPos MoveBefore(ListPos ref, ListPos index);
  ListPos MoveAfter(ListPos ref, ListPos index);
  void RemoveAt(ListPos index);
  void* RemoveTail();
  ListPos SetAtIndex(ListPos index, void* object);

  // Links of a slot in use (0 when none or out of range).
  ListPos NextIndex(ListPos index) const {
    if (locked_ && index != 0 && index <= top_) return locked_[index].object ? locked_[index].next : 0;
    return NextIndexUnlocked(index);
  }
  ListPos PrevIndex(ListPos index) const {
    if (locked_ && index != 0 && index <= top_) return locked_[index].object ? locked_[index].prev : 0;
    return PrevIndexUnlocked(index);
  }

  ListPos GetHeadPosition() const { return head_; }
  ListPos GetTailPosition() const { return tail_; }
  ListPos GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  ListPos Capacity() const { return capacity_; }
  ListPos Top() const { return top_; }
  ListPos FreeCount() const { return freeCount_; }
  ListPos LockCount() const { return lockCount_; }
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

  Slot& S(ListPos i) const { return locked_[i]; }
  void* GetAtUnlocked(ListPos pos) const;
  ListPos NextIndexUnlocked(ListPos index) const;
  ListPos PrevIndexUnlocked(ListPos index) const;
  ListPos AllocSlot();
  ListPos AllocSlotAt(ListPos index);
  void FreeSlot(ListPos index);
  ListPos PopFreeSlot(ListPos index);
  void PushFreeSlot(ListPos index);
  bool CreateBlock();
  bool Grow(ListPos newCapacity);
  bool GrowForNext();
  void LinkBefore(ListPos ref, ListPos index);
  void LinkAfter(ListPos ref, ListPos index);
  void Unlink(ListPos index);
  bool InUse(ListPos index) const;

  HMEM block_ = 0;
  mutable Slot* locked_ = nullptr;
  ListPos head_ = 0;
  ListPos tail_ = 0;
  ListPos freeHead_ = 0;
  ListPos capacity_ = 0;
  ListPos count_ = 0;
  ListPos freeCount_ = 0;
  ListPos top_ = 0;
  ListPos lockCount_ = 0;
};
