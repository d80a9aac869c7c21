// Undo and redo lists of a song: groups of small records, reverted a group at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/global_list.h"
#include "midi/model/midi_object.h"

enum MidiUndoKind : int32_t {
  kUndoInsert = 1,
  kUndoDelete = 2,
  kUndoChange = 3,
  kUndoObject = 4,
  kUndoGroupBegin = 5,
  kUndoGroupEnd = 6,
};

// Group tag bit: the edit changed the song length.
constexpr uint16_t kUndoTagSongLength = 0x1;

class CMidiUndoList;

class CMidiUndoRecord : public CMidiBase {
 public:
  int GetSize() const override { return 22; }
  MIDI_OBJECT_COPY(CMidiUndoRecord)

  // Reverts this record, recording the inverse into `target` when given.
  void Apply(CMidiUndoList& scratch, CMidiUndoList* target);

  int32_t kind = 0;
  int32_t track = -1;
  ListPos position = 0;
  ListPos prevPosition = 0;
  ListPos nextPosition = 0;
  CMidiBase* object = nullptr;  // kinds 1-4
  uint16_t tag = 0;             // kinds 5 and 6
};

class CMidiUndoList {
 public:
  CMidiUndoList() = default;
  ~CMidiUndoList();
  CMidiUndoList(const CMidiUndoList&) = delete;
  CMidiUndoList& operator=(const CMidiUndoList&) = delete;

  ListPos AppendInsert(CMidiBase* object, int track, ListPos pos, ListPos prev, ListPos next);
  ListPos AppendDelete(CMidiBase* object, int track, ListPos pos, ListPos prev, ListPos next);
  ListPos AppendChange(CMidiBase* saved, int track, ListPos pos, ListPos prev, ListPos next);
  ListPos AppendObject(CMidiBase* object);
  ListPos AppendGroupBegin(uint16_t tag);
  // Closes a group; an empty group is dropped again and 0 returned.
  ListPos AppendGroupEnd(uint16_t tag);
  void RemoveAll();
  // Reverts the last group; with a target, records the inverse group there. 0 when empty.
  int ApplyGroup(CMidiUndoList* target);

  bool IsEmpty() const { return records_.IsEmpty(); }
  int GetCount() const { return records_.GetCount(); }
  CGlobalList& records() { return records_; }
  CMidiUndoRecord* RecordAt(ListPos pos) const { return static_cast<CMidiUndoRecord*>(records_.GetAt(pos)); }

 private:
  friend class CMidiUndoRecord;
  ListPos Append(const CMidiUndoRecord& r);
  static void FreeRecord(CMidiUndoRecord* r);
  void NoteNameTrack(CMidiBase* object);

  CGlobalList records_;
  // Scratch of ApplyGroup, empty otherwise.
  std::vector<CMidiObject*> reinserted_;
  std::vector<CMidiObject*> removed_;
  std::vector<CMidiObject*> changed_;
  std::vector<RECT> extents_;
  std::vector<uint8_t> nameTracks_;
  std::vector<CMidiObject*> orphans_;  // taken out with no record to keep them
};
