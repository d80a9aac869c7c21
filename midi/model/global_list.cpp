#include "midi/model/global_list.h"

#include <algorithm>
#include <cstring>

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

void CGlobalList::Destroy() {
  if (!block_) return;
  if (locked_) MemUnlock(block_);
  MemFree(block_);
  Init();
}

void CGlobalList::RemoveAll() { Destroy(); }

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

bool CGlobalList::InUse(uint16_t index) const {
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

void* CGlobalList::GetNext(uint16_t& pos, int forward) const {
  if (!block_ || pos == 0 || pos > top_) return nullptr;
  Pin pin(*this);
  const Slot& s = S(pos);
  pos = forward ? s.next : s.prev;
  return s.object;
}

void* CGlobalList::GetAtUnlocked(uint16_t pos) const {
  if (!block_ || pos == 0 || pos > top_) return nullptr;
  Pin pin(*this);
  return S(pos).object;
}

uint16_t CGlobalList::NextIndexUnlocked(uint16_t index) const {
  if (!block_ || index == 0 || index > top_) return 0;
  Pin pin(*this);
  return S(index).object ? S(index).next : 0;
}

uint16_t CGlobalList::PrevIndexUnlocked(uint16_t index) const {
  if (!block_ || index == 0 || index > top_) return 0;
  Pin pin(*this);
  return S(index).object ? S(index).prev : 0;
}

bool CGlobalList::CreateBlock() {
  if (block_) return true;
  const size_t bytes = size_t{kFirstCapacity} * sizeof(Slot);
  HMEM h = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, bytes);
  if (!h) h = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, bytes);  // one retry, as after compacting
  if (!h) return false;
  block_ = h;
  capacity_ = kFirstCapacity;
  return true;
}

bool CGlobalList::Grow(uint16_t newCapacity) {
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

bool CGlobalList::Reserve(unsigned count) {
  const unsigned want = std::min<unsigned>(count + 1, kMaxCapacity);  // slot 0 is never used
  if (!CreateBlock()) return false;
  return want <= capacity_ || Grow(static_cast<uint16_t>(want));
}

static uint16_t NextCapacity(uint16_t c) {
  unsigned n = unsigned{c} * 150 / 100;
  return static_cast<uint16_t>(n > CGlobalList::kMaxCapacity ? CGlobalList::kMaxCapacity : n);
}

uint16_t CGlobalList::AllocSlot() {
  if (!CreateBlock()) return 0;
  Pin pin(*this);
  if (freeHead_) {
    uint16_t i = PopFreeSlot(0);
    if (i) ++count_;
    return i;
  }
  if (top_ + 1 >= capacity_) {
    if (capacity_ >= kMaxCapacity) return 0;
    if (!Grow(NextCapacity(capacity_))) return 0;
  }
  ++count_;
  return ++top_;
}

uint16_t CGlobalList::AllocSlotAt(uint16_t index) {
  if (index == 0 || index >= kMaxCapacity) return 0;
  if (!CreateBlock()) return 0;
  Pin pin(*this);
  if (index <= top_) {
    uint16_t i = freeHead_ ? PopFreeSlot(index) : 0;
    if (i != index) return 0;
    ++count_;
    return i;
  }
  if (index >= capacity_) {
    uint16_t c = capacity_;
    while (c <= index && c < kMaxCapacity) c = NextCapacity(c);
    if (c <= index || !Grow(c)) return 0;
  }
  while (top_ + 1 < index) PushFreeSlot(static_cast<uint16_t>(top_ + 1));
  top_ = index;
  ++count_;
  return index;
}

void CGlobalList::FreeSlot(uint16_t index) {
  if (index == 0 || index > top_) return;
  Pin pin(*this);
  --count_;
  if (index == top_) {
    std::memset(&S(index), 0, sizeof(Slot));
    --top_;
    while (top_ != 0 && S(top_).object == nullptr) {
      PopFreeSlot(top_);
      std::memset(&S(top_), 0, sizeof(Slot));
      --top_;
    }
    return;
  }
  S(index).object = nullptr;
  PushFreeSlot(index);
}

uint16_t CGlobalList::PopFreeSlot(uint16_t index) {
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

void CGlobalList::PushFreeSlot(uint16_t index) {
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

void CGlobalList::LinkBefore(uint16_t ref, uint16_t index) {
  uint16_t p = ref ? S(ref).prev : tail_;
  if (p) S(p).next = index; else head_ = index;
  if (ref) S(ref).prev = index; else tail_ = index;
  S(index).next = ref;
  S(index).prev = p;
}

void CGlobalList::LinkAfter(uint16_t ref, uint16_t index) {
  uint16_t n = ref ? S(ref).next : head_;
  if (n) S(n).prev = index; else tail_ = index;
  if (ref) S(ref).next = index; else head_ = index;
  S(index).prev = ref;
  S(index).next = n;
}

void CGlobalList::Unlink(uint16_t index) {
  Slot& s = S(index);
  if (s.prev) S(s.prev).next = s.next; else head_ = s.next;
  if (s.next) S(s.next).prev = s.prev; else tail_ = s.prev;
  s.next = s.prev = 0;
}

uint16_t CGlobalList::AddHead(void* object) { return InsertAfter(0, object); }
uint16_t CGlobalList::AddTail(void* object) { return InsertBefore(0, object); }

uint16_t CGlobalList::InsertBefore(uint16_t ref, void* object) {
  uint16_t i = AllocSlot();
  if (!i) return 0;
  Pin pin(*this);
  S(i).object = object;
  LinkBefore(ref, i);
  return i;
}

uint16_t CGlobalList::InsertAfter(uint16_t ref, void* object) {
  uint16_t i = AllocSlot();
  if (!i) return 0;
  Pin pin(*this);
  S(i).object = object;
  LinkAfter(ref, i);
  return i;
}

uint16_t CGlobalList::MoveBefore(uint16_t ref, uint16_t index) {
  if (!block_ || index == 0 || index > top_) return 0;
  Pin pin(*this);
  if (ref == index || !InUse(index)) return index;
  if (S(index).next == ref && (ref != 0 || tail_ == index)) return index;
  Unlink(index);
  LinkBefore(ref, index);
  return index;
}

uint16_t CGlobalList::MoveAfter(uint16_t ref, uint16_t index) {
  if (!block_ || index == 0 || index > top_) return 0;
  Pin pin(*this);
  if (ref == index || !InUse(index)) return index;
  if (S(index).prev == ref && (ref != 0 || head_ == index)) return index;
  Unlink(index);
  LinkAfter(ref, index);
  return index;
}

void CGlobalList::RemoveAt(uint16_t index) {
  if (!block_ || index == 0 || index > top_) return;
  Pin pin(*this);
  if (!S(index).object) return;
  Unlink(index);
  FreeSlot(index);
}

void* CGlobalList::RemoveTail() {
  if (!block_ || !tail_) return nullptr;
  Pin pin(*this);
  uint16_t t = tail_;
  void* o = S(t).object;
  Unlink(t);
  FreeSlot(t);
  return o;
}

uint16_t CGlobalList::SetAtIndex(uint16_t index, void* object) {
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
