// The root of a NIFF or FFIN chunk tree and the builders that fill it.
#pragma once

#include <memory>
#include <new>
#include <vector>

#include "interchange/niff/niff_chunk.h"
#include "interchange/niff/niff_chunk_length_table.h"
#include "interchange/niff/niff_chunks.h"
#include "interchange/niff/niff_info_entry.h"
#include "interchange/niff/niff_string_table.h"
#include "interchange/niff/niff_tags.h"

// "RIFX" of form type "NIFF" or "FFIN", holding the "setp" and "data" lists, with an index of the
// pages, systems and staves of "data" so that content chunks go into the current staff.
//
// Every builder makes its object, attaches it and returns it. When memory runs out (or a builder is
// given nothing to attach to) it returns null, leaves the tree and the index as they were and sets
// the out-of-memory flag, which stays set; the caller stops at the first null.
class CNiffForm : public CNiffListChunk {
 public:
  struct SystemEntry {
    CNiffListChunk* system = nullptr;
    std::vector<CNiffListChunk*> staves;
  };
  struct PageEntry {
    CNiffListChunk* page = nullptr;
    std::vector<SystemEntry> systems;
  };

  // Adds "setp" and then "data"; check OutOfMemory() afterwards.
  explicit CNiffForm(NiffChunkId formType);

  bool OutOfMemory() const { return outOfMemory_ != 0; }
  CNiffListChunk* Setup() const { return setup_; }
  CNiffListChunk* Data() const { return data_; }
  const std::vector<PageEntry>& Pages() const { return pages_; }
  int CurrentPage() const { return currentPage_; }
  int CurrentSystem() const { return currentSystem_; }
  int CurrentStaff() const { return currentStaff_; }
  // The list at the current staff of the current system of the current page, or null.
  CNiffListChunk* CurrentStaffList() const;

  // Lists.
  CNiffListChunk* AddList(CNiffListChunk* parent, NiffChunkId listType);
  CNiffListChunk* AddPartsList() { return AddList(setup_, NiffId("prts")); }
  CNiffListChunk* AddInfoList() { return AddList(setup_, NiffId("INFO")); }
  CNiffListChunk* AddFontsList() { return AddList(setup_, NiffId("fnts")); }
  CNiffListChunk* AddGroupingsList(CNiffListChunk* parent) { return AddList(parent, NiffId("grup")); }

  // A page in "data", made current; no system or staff is current afterwards.
  CNiffListChunk* AddPage();
  // A system of a page (-1 the current page), made current with its page.
  CNiffListChunk* AddSystem(int page = -1);
  // A staff of a system of a page (-1 the current ones), made current with them.
  CNiffListChunk* AddStaff(int system = -1, int page = -1);

  // Setup chunks, all in "setp".
  CNiffStringTable* AddStringTable() { return Attach<CNiffStringTable>(setup_); }
  CNiffChunkLengthTable* AddChunkLengthTable6a() { return Attach<CNiffChunkLengthTable6a>(setup_); }
  CNiffChunkLengthTable* AddChunkLengthTable6b() { return Attach<CNiffChunkLengthTable6b>(setup_); }

  // INFO entries, without text.
  CNiffInfoEntry* AddIARTEntry(CNiffListChunk* parent) { return Attach<CNiffInfoEntry>(parent, NiffId("IART")); }
  CNiffInfoEntry* AddICOPEntry(CNiffListChunk* parent) { return Attach<CNiffInfoEntry>(parent, NiffId("ICOP")); }
  CNiffInfoEntry* AddIENGEntry(CNiffListChunk* parent) { return Attach<CNiffInfoEntry>(parent, NiffId("IENG")); }
  CNiffInfoEntry* AddINAMEntry(CNiffListChunk* parent) { return Attach<CNiffInfoEntry>(parent, NiffId("INAM")); }
  CNiffInfoEntry* AddISFTEntry(CNiffListChunk* parent) { return Attach<CNiffInfoEntry>(parent, NiffId("ISFT")); }

  // A typed chunk appended to `parent`, or with null to the current staff list.
  template <typename T>
  T* AddTypedChunk(CNiffListChunk* parent) {
    return Attach<T>(parent ? parent : CurrentStaffList());
  }
  // A tag appended to a typed chunk.
  template <typename T>
  T* AddTypedTag(CNiffChunk* chunk);

#define NIFF_CHUNK_ADDER(Name) \
  CNiff##Name* Add##Name(CNiffListChunk* parent = nullptr) { return AddTypedChunk<CNiff##Name>(parent); }
  NIFF_CHUNK_ADDER(InformationChunk)
  NIFF_CHUNK_ADDER(PartDescriptionChunk)
  NIFF_CHUNK_ADDER(PartDescriptionChunk6b)
  NIFF_CHUNK_ADDER(FontDescriptionChunk)
  NIFF_CHUNK_ADDER(FontDescriptionChunk6b)
  NIFF_CHUNK_ADDER(StaffGroupingChunk)
  NIFF_CHUNK_ADDER(PageHeaderChunk)
  NIFF_CHUNK_ADDER(SystemHeaderChunk)
  NIFF_CHUNK_ADDER(StaffHeaderChunk)
  NIFF_CHUNK_ADDER(TimeSliceChunk)
  NIFF_CHUNK_ADDER(AccidentalChunk)
  NIFF_CHUNK_ADDER(AlternateEndingChunk)
  NIFF_CHUNK_ADDER(AlternateEndingChunk6b)
  NIFF_CHUNK_ADDER(ArticulationChunk)
  NIFF_CHUNK_ADDER(AugmentationDotChunk)
  NIFF_CHUNK_ADDER(BarlineChunk)
  NIFF_CHUNK_ADDER(BeamChunk)
  NIFF_CHUNK_ADDER(ChordSymbolChunk)
  NIFF_CHUNK_ADDER(ChordSymbolChunk6b)
  NIFF_CHUNK_ADDER(ClefChunk)
  NIFF_CHUNK_ADDER(DynamicChunk)
  NIFF_CHUNK_ADDER(FingeringChunk)
  NIFF_CHUNK_ADDER(GuitarGridChunk)
  NIFF_CHUNK_ADDER(GuitarGridChunk6b)
  NIFF_CHUNK_ADDER(HairpinChunk)
  NIFF_CHUNK_ADDER(KeySignatureChunk)
  NIFF_CHUNK_ADDER(LyricChunk)
  NIFF_CHUNK_ADDER(LyricChunk6b)
  NIFF_CHUNK_ADDER(NoteheadChunk)
  NIFF_CHUNK_ADDER(OctaveSignChunk)
  NIFF_CHUNK_ADDER(OctaveSignChunk6b)
  NIFF_CHUNK_ADDER(OrnamentChunk)
  NIFF_CHUNK_ADDER(ParenthesisChunk)
  NIFF_CHUNK_ADDER(PianoPedalChunk)
  NIFF_CHUNK_ADDER(RepeatSignChunk)
  NIFF_CHUNK_ADDER(RestChunk)
  NIFF_CHUNK_ADDER(SlurChunk)
  NIFF_CHUNK_ADDER(StemChunk)
  NIFF_CHUNK_ADDER(TempoMarkingChunk)
  NIFF_CHUNK_ADDER(TempoMarkingChunk6b)
  NIFF_CHUNK_ADDER(TextChunk)
  NIFF_CHUNK_ADDER(TextChunk6b)
  NIFF_CHUNK_ADDER(TieChunk)
  NIFF_CHUNK_ADDER(TimeSignatureChunk)
  NIFF_CHUNK_ADDER(TmloChunk)
  NIFF_CHUNK_ADDER(TupletChunk)
  NIFF_CHUNK_ADDER(ArpeggioChunk)
  NIFF_CHUNK_ADDER(GlissandoChunk)
#undef NIFF_CHUNK_ADDER

#define NIFF_TAG_ADDER(Name) \
  CNiff##Name* Add##Name(CNiffChunk* chunk) { return AddTypedTag<CNiff##Name>(chunk); }
  NIFF_TAG_ADDER(AbsolutePlacementTag)
  NIFF_TAG_ADDER(EndingNumberTag)
  NIFF_TAG_ADDER(AnchorOverrideTag)
  NIFF_TAG_ADDER(BezierIncomingTag)
  NIFF_TAG_ADDER(BezierOutgoingTag)
  NIFF_TAG_ADDER(FontIdTag)
  NIFF_TAG_ADDER(GraceNoteTag)
  NIFF_TAG_ADDER(HeightTag)
  NIFF_TAG_ADDER(IdTag)
  NIFF_TAG_ADDER(InvisibleTag)
  NIFF_TAG_ADDER(LogicalPlacementTag)
  NIFF_TAG_ADDER(LyricVerseOffsetTag)
  NIFF_TAG_ADDER(MultiNodeEndOfSystemTag)
  NIFF_TAG_ADDER(MultiNodeStartOfSystemTag)
  NIFF_TAG_ADDER(NumberOfFlagsTag)
  NIFF_TAG_ADDER(NumberOfNodesTag)
  NIFF_TAG_ADDER(PartIdTag)
  NIFF_TAG_ADDER(ReferencePointOverrideTag)
  NIFF_TAG_ADDER(RestNumeralTag)
  NIFF_TAG_ADDER(GraceStemTag)
  NIFF_TAG_ADDER(SmallSizeTag)
  NIFF_TAG_ADDER(StaffNameTag)
  NIFF_TAG_ADDER(TieDirectionTag)
  NIFF_TAG_ADDER(TupletDescriptionTag)
  NIFF_TAG_ADDER(VoiceIdTag)
  NIFF_TAG_ADDER(WidthTag)
  NIFF_TAG_ADDER(PartCountTag)
  NIFF_TAG_ADDER(PartStartTag)
#undef NIFF_TAG_ADDER

 private:
  // Makes a T and appends it to `parent`; null with the flag set on failure or without a parent.
  template <typename T, typename... Args>
  T* Attach(CNiffListChunk* parent, Args&&... args) {
    if (!parent) return Fail<T>();
    try {
      std::unique_ptr<T> object = NiffMake<T>(std::forward<Args>(args)...);
      T* raw = object.get();
      parent->AddChild(std::move(object));
      return raw;
    } catch (const std::bad_alloc&) {
      return Fail<T>();
    }
  }
  template <typename T>
  T* Fail() {
    outOfMemory_ = 1;
    return nullptr;
  }
  // The page entry at `page` (-1 the current page), or null.
  PageEntry* PageAt(int page);

  std::vector<PageEntry> pages_;
  CNiffListChunk* setup_ = nullptr;
  CNiffListChunk* data_ = nullptr;
  int currentPage_ = -1;
  int currentSystem_ = -1;
  int currentStaff_ = -1;
  uint32_t outOfMemory_ = 0;
};

template <typename T>
T* CNiffForm::AddTypedTag(CNiffChunk* chunk) {
  if (!chunk) return Fail<T>();
  try {
    std::unique_ptr<T> tag = NiffMake<T>();
    T* raw = tag.get();
    if (!chunk->AddTag(std::move(tag))) return Fail<T>();
    return raw;
  } catch (const std::bad_alloc&) {
    return Fail<T>();
  }
}
