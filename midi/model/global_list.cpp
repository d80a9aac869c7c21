/*
 * Keeps a doubly linked list of object pointers in one movable memory block, addressed by slot
 * index, so positions survive when the block moves. Index 0 means none, and a null object marks a
 * free slot. Free slots below top_ form a second list through the same next and prev fields.
 * Inserting takes a slot from there or raises top_, then links it; removing unlinks first and then
 * frees. Access needs the block locked, either by Lock for a longer walk or by a Pin within one
 * method.
 */
#include "midi/model/global_list.h"

#include <algorithm>
#include <cstring>

// Locks only if nobody has yet, so nested Pins and a caller's Lock keep the same address. Only the
// Pin that locked unlocks again.
CGlobalList::Pin::Pin(const CGlobalList& l) : list_(l) {
  if (!l.locked_ && l.block_) {
    l.locked_ = static_cast<Slot*>(MemLock(l.block_));
    own_ = true;
  }
}

CGlobalList::Pin::~Pin() {
  if (own_ && list_.locked_) {
    MemUnlock(list_.block_);
    list_.locked_ = nullptr;
  }
}

void CGlobalList::Init() {
  block_ = 0;
  locked_ = nullptr;
  head_ = tail_ = freeHead_ = capacity_ = count_ = freeCount_ = top_ = lockCount_ = 0;
}

// Frees the slots, not the objects they point to. The lock count is dropped as well.
void CGlobalList::Destroy() {
  if (!block_) return;
  if (locked_) MemUnlock(block_);
  MemFree(block_);
  Init();
}

void CGlobalList::RemoveAll() { Destroy(); }

// Only the first call locks the memory; later ones just count. A list without a block returns 0
// and counts nothing.
int CGlobalList::Lock() {
  if (!block_) return 0;
  if (!locked_) locked_ = static_cast<Slot*>(MemLock(block_));
  return ++lockCount_;
}

int CGlobalList::Unlock() {
  if (!block_) return 0;
  if (lockCount_ > 0) --lockCount_;
  if (lockCount_ == 0 && locked_) {
    MemUnlock(block_);
    locked_ = nullptr;
  }
  return lockCount_;
}

bool CGlobalList::InUse(ListPos index) const {
  return index != 0 && index <= top_ && S(index).object != nullptr;
}

void* CGlobalList::GetHead() const {
  if (!block_ || !head_) return nullptr;
  Pin pin(*this);
  return S(head_).object;
}

void* CGlobalList::GetTail() const {
  if (!block_ || !tail_) return nullptr;
  Pin pin(*this);
  return S(tail_).object;
}

// Returns the object at pos and moves pos on, to 0 after the last. pos must be a slot in use,
// since the links of a free slot lead through the free list.
void* CGlobalList::GetNext(ListPos& pos, int forward) const {
  if (!block_ || pos == 0 || pos > top_) return nullptr;
  Pin pin(*this);
  const Slot& s = S(pos);
  pos = forward ? s.next : s.prev;
  return s.object;
}

void* CGlobalList::GetAtUnlocked(ListPos pos) const {
  if (!block_ || pos == 0 || pos > top_) return nullptr;
  Pin pin(*this);
  return S(pos).object;
}

ListPos CGlobalList::NextIndexUnlocked(ListPos index) const {
  if (!block_ || index == 0 || index > top_) return 0;
  Pin pin(*this);
  // A free slot's links belong to the free list, so it has no neighbour here.
  return S(index).object ? S(index).next : 0;
}

ListPos CGlobalList::PrevIndexUnlocked(ListPos index) const {
  if (!block_ || index == 0 || index > top_) return 0;
  Pin pin(*this);
  return S(index).object ? S(index).prev : 0;
}

bool CGlobalList::CreateBlock() {
  if (block_) return true;
  const size_t bytes = size_t{kFirstCapacity} * sizeof(Slot);
  // Zeroed memory matters: a slot not yet used must read as having no object.
  HMEM h = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, bytes);
  if (!h) h = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, bytes);  // one retry, as after compacting
  if (!h) return false;
  block_ = h;
  capacity_ = kFirstCapacity;
  return true;
}

// The block may move, so it is unlocked for the change and locked again even on failure. Slot
// references taken before are invalid afterwards; indexes remain good.
bool CGlobalList::Grow(ListPos newCapacity) {
  const bool wasLocked = locked_ != nullptr;
  if (wasLocked) {
    MemUnlock(block_);
    locked_ = nullptr;
  }
  const size_t bytes = size_t{newCapacity} * sizeof(Slot);
  bool ok = MemReAlloc(block_, bytes, MEM_ZEROINIT) != 0 || MemReAlloc(block_, bytes, MEM_ZEROINIT) != 0;
  if (wasLocked) locked_ = static_cast<Slot*>(MemLock(block_));
  if (ok) capacity_ = newCapacity;
  return ok;
}

bool CGlobalList::Reserve(ListPos count) {
  const uint64_t want = std::min<uint64_t>(uint64_t{count} + 1, kMaxCapacity);  // slot 0 is never used
  if (!CreateBlock()) return false;
  return want <= capacity_ || Grow(static_cast<ListPos>(want));
}

// Grows by half, 100 to 150 to 225. A capacity of 1 would stay 1, so kFirstCapacity must be at
// least 2.
static ListPos NextCapacity(ListPos c) {
  const uint64_t n = uint64_t{c} * 150 / 100;
  return static_cast<ListPos>(std::min<uint64_t>(n, CGlobalList::kMaxCapacity));
}

bool CGlobalList::GrowForNext() {
  if (!CreateBlock()) return false;
  if (freeHead_ || top_ + 1 < capacity_) return true;
  return capacity_ < kMaxCapacity && Grow(NextCapacity(capacity_));
}

// Returns a slot that is counted but neither linked nor filled, or 0 without memory. Room is made
// before the Pin because growing can move the block.
ListPos CGlobalList::AllocSlot() {
  if (!MakeRoom()) return 0;
  Pin pin(*this);
  if (freeHead_) {
    ListPos i = PopFreeSlot(0);
    if (i) ++count_;
    return i;
  }
  ++count_;
  return ++top_;
}

// Claims one particular index, or returns 0 if it is in use. Beyond top_ the skipped slots become
// free: with top_ 3, index 6 puts 4 and 5 on the free list.
ListPos CGlobalList::AllocSlotAt(ListPos index) {
  if (index == 0 || index >= kMaxCapacity) return 0;
  if (!CreateBlock()) return 0;
  Pin pin(*this);
  if (index <= top_) {
    ListPos i = freeHead_ ? PopFreeSlot(index) : 0;
    if (i != index) return 0;
    ++count_;
    return i;
  }
  if (index >= capacity_) {
    ListPos c = capacity_;
    while (c <= index && c < kMaxCapacity) c = NextCapacity(c);
    if (c <= index || !Grow(c)) return 0;
  }
  while (top_ + 1 < index) PushFreeSlot(static_cast<ListPos>(top_ + 1));
  top_ = index;
  ++count_;
  return index;
}

// The slot must be unlinked already, as its links are reused. Freeing the top slot also lowers
// top_ over free slots beneath: with 4 free, freeing 5 leaves top_ at 3, so slot top_ is in use.
void CGlobalList::FreeSlot(ListPos index) {
  if (index == 0 || index > top_) return;
  Pin pin(*this);
  --count_;
  if (index == top_) {
    std::memset(&S(index), 0, sizeof(Slot));
    --top_;
    while (top_ != 0 && S(top_).object == nullptr) {
      // Must come before top_ drops, because PopFreeSlot answers an index above top_ with the free
      // list's head.
      PopFreeSlot(top_);
      std::memset(&S(top_), 0, sizeof(Slot));
      --top_;
    }
    return;
  }
  S(index).object = nullptr;
  PushFreeSlot(index);
}

ListPos CGlobalList::PopFreeSlot(ListPos index) {
  if (!freeHead_) return 0;
  Pin pin(*this);
  if (index == 0 || index > top_) index = freeHead_;
  Slot& s = S(index);
  if (s.object) return 0;
  // A slot above the head with no links is not on the free list.
  if (index != freeHead_ && s.prev == 0) return 0;
  if (s.prev) S(s.prev).next = s.next; else freeHead_ = s.next;
  if (s.next) S(s.next).prev = s.prev;
  s.next = s.prev = 0;
  --freeCount_;
  return index;
}

void CGlobalList::PushFreeSlot(ListPos index) {
  if (index >= capacity_ || index == 0) return;
  Pin pin(*this);
  while (index > top_) {
    ++top_;
    if (top_ == index) break;
    PushFreeSlot(top_);
  }
  Slot& s = S(index);
  s.object = nullptr;
  s.prev = 0;
  s.next = freeHead_;
  if (freeHead_) S(freeHead_).prev = index;
  freeHead_ = index;
  ++freeCount_;
}

// A ref of 0 appends at the tail; in LinkAfter it means the head. AddTail and AddHead rely on
// this.
void CGlobalList::LinkBefore(ListPos ref, ListPos index) {
  ListPos p = ref ? S(ref).prev : tail_;
  if (p) S(p).next = index; else head_ = index;
  if (ref) S(ref).prev = index; else tail_ = index;
  S(index).next = ref;
  S(index).prev = p;
}

void CGlobalList::LinkAfter(ListPos ref, ListPos index) {
  ListPos n = ref ? S(ref).next : head_;
  if (n) S(n).prev = index; else tail_ = index;
  if (ref) S(ref).next = index; else head_ = index;
  S(index).prev = ref;
  S(index).next = n;
}

void CGlobalList::Unlink(ListPos index) {
  Slot& s = S(index);
  if (s.prev) S(s.prev).next = s.next; else head_ = s.next;
  if (s.next) S(s.next).prev = s.prev; else tail_ = s.prev;
  s.next = s.prev = 0;
}

ListPos CGlobalList::AddHead(void* object) { return InsertAfter(0, object); }
ListPos CGlobalList::AddTail(void* object) { return InsertBefore(0, object); }

// The object must not be null, or the linked slot would count as free. Returns 0 without changing
// the order if no slot can be had.
ListPos CGlobalList::InsertBefore(ListPos ref, void* object) {
  ListPos i = AllocSlot();
  if (!i) return 0;
  Pin pin(*this);
  S(i).object = object;
  LinkBefore(ref, i);
  return i;
}

ListPos CGlobalList::InsertAfter(ListPos ref, void* object) {
  ListPos i = AllocSlot();
  if (!i) return 0;
  Pin pin(*this);
  S(i).object = object;
  LinkAfter(ref, i);
  return i;
}

// Only links change, so the index stays valid for whoever holds it. A ref of 0 moves the slot to
// the tail.
ListPos CGlobalList::MoveBefore(ListPos ref, ListPos index) {
  if (!block_ || index == 0 || index > top_) return 0;
  Pin pin(*this);
  if (ref == index || !InUse(index)) return index;
  if (S(index).next == ref && (ref != 0 || tail_ == index)) return index;
  Unlink(index);
  LinkBefore(ref, index);
  return index;
}

ListPos CGlobalList::MoveAfter(ListPos ref, ListPos index) {
  if (!block_ || index == 0 || index > top_) return 0;
  Pin pin(*this);
  if (ref == index || !InUse(index)) return index;
  if (S(index).prev == ref && (ref != 0 || head_ == index)) return index;
  Unlink(index);
  LinkAfter(ref, index);
  return index;
}

void CGlobalList::RemoveAt(ListPos index) {
  if (!block_ || index == 0 || index > top_) return;
  Pin pin(*this);
  if (!S(index).object) return;
  Unlink(index);
  FreeSlot(index);
}

// Gives the object back to the caller; only its slot is freed.
void* CGlobalList::RemoveTail() {
  if (!block_ || !tail_) return nullptr;
  Pin pin(*this);
  ListPos t = tail_;
  void* o = S(t).object;
  Unlink(t);
  FreeSlot(t);
  return o;
}

// Replaces the object of a used slot in place, keeping its order. Otherwise the slot is claimed
// and linked at the tail, so list order can differ from index order: after index 6 is set on three
// slots, AddTail uses slot 5 and places it behind 6.
ListPos CGlobalList::SetAtIndex(ListPos index, void* object) {
  if (index == 0) return 0;
  if (block_ && index <= top_) {
    Pin pin(*this);
    if (S(index).object) {
      S(index).object = object;
      return index;
    }
  }
  if (!AllocSlotAt(index)) return 0;
  Pin pin(*this);
  S(index).object = object;
  LinkBefore(0, index);
  return index;
}
