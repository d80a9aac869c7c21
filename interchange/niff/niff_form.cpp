/*
 * Grows the chunk tree of one interchange file from the root down and keeps a parallel index of
 * its pages, systems and staves. The tree owns the chunks, while the index holds plain pointers
 * into it. A page has to exist before a system, and a system before a staff. The latest addition
 * becomes current, so chunks added without a parent land in the staff made last.
 */
#include "interchange/niff/niff_form.h"

CNiffForm::CNiffForm(NiffChunkId formType) : CNiffListChunk(formType, NiffId("RIFX")) {
  // On failure setup_ and data_ both stay null, so a later AddPage fails as well.
  setup_ = AddList(this, NiffId("setp"));
  data_ = setup_ ? AddList(this, NiffId("data")) : nullptr;
}

// Null right after AddPage or AddSystem, since no staff is current then; AddTypedChunk without a
// parent turns that into a failure with the flag set.
CNiffListChunk* CNiffForm::CurrentStaffList() const {
  if (currentPage_ < 0 || currentPage_ >= static_cast<int>(pages_.size())) return nullptr;
  const PageEntry& page = pages_[currentPage_];
  if (currentSystem_ < 0 || currentSystem_ >= static_cast<int>(page.systems.size())) return nullptr;
  const SystemEntry& system = page.systems[currentSystem_];
  if (currentStaff_ < 0 || currentStaff_ >= static_cast<int>(system.staves.size())) return nullptr;
  return system.staves[currentStaff_];
}

CNiffListChunk* CNiffForm::AddList(CNiffListChunk* parent, NiffChunkId listType) {
  return Attach<CNiffListChunk>(parent, listType);
}

CNiffForm::PageEntry* CNiffForm::PageAt(int page) {
  if (page == -1) page = currentPage_;
  if (page < 0 || page >= static_cast<int>(pages_.size())) return nullptr;
  return &pages_[page];
}

// Each builder below reserves its index entry first, so that a failure can take it out again
// before anything else changed.

CNiffListChunk* CNiffForm::AddPage() {
  try {
    pages_.emplace_back();
  } catch (const std::bad_alloc&) {
    return Fail<CNiffListChunk>();
  }
  CNiffListChunk* list = AddList(data_, NiffId("page"));
  if (!list) {
    pages_.pop_back();
    return nullptr;
  }
  pages_.back().page = list;
  currentPage_ = static_cast<int>(pages_.size()) - 1;
  currentSystem_ = -1;
  currentStaff_ = -1;
  return list;
}

CNiffListChunk* CNiffForm::AddSystem(int page) {
  const int pageIndex = page == -1 ? currentPage_ : page;
  PageEntry* entry = PageAt(pageIndex);
  if (!entry) return Fail<CNiffListChunk>();
  try {
    entry->systems.emplace_back();
  } catch (const std::bad_alloc&) {
    return Fail<CNiffListChunk>();
  }
  CNiffListChunk* list = AddList(entry->page, NiffId("syst"));
  if (!list) {
    entry->systems.pop_back();
    return nullptr;
  }
  entry->systems.back().system = list;
  // An explicit page moves the position back: with pages 0 and 1, AddSystem(0) makes page 0
  // current. Clearing the staff keeps later chunks out of a staff with the same index.
  currentPage_ = pageIndex;
  currentSystem_ = static_cast<int>(entry->systems.size()) - 1;
  currentStaff_ = -1;
  return list;
}

CNiffListChunk* CNiffForm::AddStaff(int system, int page) {
  const int pageIndex = page == -1 ? currentPage_ : page;
  PageEntry* pageEntry = PageAt(pageIndex);
  if (!pageEntry) return Fail<CNiffListChunk>();
  const int systemIndex = system == -1 ? currentSystem_ : system;
  if (systemIndex < 0 || systemIndex >= static_cast<int>(pageEntry->systems.size()))
    return Fail<CNiffListChunk>();
  SystemEntry& entry = pageEntry->systems[systemIndex];
  try {
    entry.staves.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return Fail<CNiffListChunk>();
  }
  CNiffListChunk* list = AddList(entry.system, NiffId("staf"));
  if (!list) {
    entry.staves.pop_back();
    return nullptr;
  }
  entry.staves.back() = list;
  currentPage_ = pageIndex;
  currentSystem_ = systemIndex;
  // Staves count within their system, so a system's first staff has index 0.
  currentStaff_ = static_cast<int>(entry.staves.size()) - 1;
  return list;
}
