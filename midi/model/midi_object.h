// The MIDI object tree: CMidiBase (size, clone, undo recording), CMidiObject (shown by trackers, file
// primitives and their errors) and CMidiEvent (one event of a track).
//
// These are native C++ objects; pointers are 8 bytes, so the in-memory sizes differ from the 32-bit
// record sizes that GetSize reports (those are kept because callers size copies and tables by them).
#pragma once

#include <climits>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "midi/model/global_list.h"
#include "midi/model/midi_file_handle.h"
#include "platform/win_types.h"

class CMidiTrack;
class CMidiUndoList;
class CMidiUndoRecord;
class MidiFileHandle;
struct MMCKINFO;
struct CMidTracker;  // a view's handle on an object; owned by the views

class CMidiBase {
 public:
  CMidiBase() = default;
  CMidiBase(const CMidiBase&) = default;
  CMidiBase& operator=(const CMidiBase&) = default;
  virtual ~CMidiBase() = default;

  virtual int GetSize() const { return 4; }
  // A copy of this object on the heap; null when memory runs out (after one retry).
  virtual CMidiBase* Clone() const { return nullptr; }
  // Takes the state of `source` (same kind); frees the source when asked.
  virtual void Assign(CMidiBase& source, bool freeSource);
  virtual void Free() { delete this; }
  virtual int GetTrackNumberInt() const { return 0; }
  virtual ListPos GetListPosition(int /*direction*/) const { return 0; }
  virtual ListPos GetNextInTrack() const { return 0; }
  virtual ListPos GetPrevInTrack() const { return 0; }
  virtual CMidiBase* GetObjectAt(int /*track*/, ListPos /*position*/) const { return nullptr; }
  // Start time, start value, end time, end value (left, top, right, bottom).
  virtual RECT GetTimeSpan() const { return RECT{0, 0, 0, 0}; }
  virtual CMidiBase* RecordUndoChange(CMidiUndoList* list);
  virtual CMidiBase* RecordUndoDelete(CMidiUndoList* list);
  virtual CMidiBase* RecordUndoInsert(CMidiUndoList* list);
  virtual CMidiBase* RecordUndoObject(CMidiUndoList* list);
  virtual int UndoChange(CMidiUndoRecord&) { return 0; }
  virtual int UndoDelete(CMidiUndoRecord&) { return 0; }
  virtual int UndoInsert(CMidiUndoRecord&) { return 0; }
  virtual int UndoObject(CMidiUndoRecord&) { return 0; }
  virtual int GetTrackNumber() const { return 127; }
  virtual bool IsMetaType(int /*type*/) const { return false; }
  virtual uint32_t GetEngineMessage(int /*direction*/) const { return 0; }
  virtual bool SetFromMessage(uint32_t /*message*/) { return false; }
  virtual bool IsSelected() const { return false; }
};

class CMidiObject : public CMidiBase {
 public:
  // File errors: the class tells the kind of failure.
  class CmmioError {};
  class CmmioError_NotRead : public CmmioError {};
  class CmmioError_NotWrit : public CmmioError {};
  class CmmioError_BadData : public CmmioError {};
  class CmmioError_BadStat : public CmmioError {};

  // File primitives; each succeeds completely or throws.
  static int WriteByte(MidiFileHandle& f, uint8_t byte) {
    if (!f.WriteByte(byte)) throw CmmioError_NotWrit();
    return 1;
  }
  static int ReadBytes(MidiFileHandle& f, void* buffer, int64_t count);
  static int WriteBytes(MidiFileHandle& f, const void* buffer, int64_t count);
  static uint16_t ReadWordBE(MidiFileHandle& f);
  static int WriteWordBE(MidiFileHandle& f, uint32_t value);
  static uint8_t ReadDataByte(MidiFileHandle& f);
  static uint8_t ReadStatusByte(MidiFileHandle& f);
  // Variable-length numbers take at most four bytes in a file, so they stay at or below this.
  static constexpr uint32_t kLongestVarLen = 0x0FFFFFFF;
  static uint32_t ReadVarLen(MidiFileHandle& f);
  static int WriteVarLen(MidiFileHandle& f, uint32_t value);
  // Writes the delta time from lastTime to `time` (0 when earlier) and moves lastTime on. A gap
  // longer than a delta time can say (left by damaged input) is written as the longest one, so
  // that the file reads back; the events after it come that much earlier.
  static void WriteDeltaTime(MidiFileHandle& f, int32_t time, int32_t& lastTime);
  // Closes a created chunk and writes its size big-endian; 0 or the ascend's error.
  static int AscendChunk(MidiFileHandle& f, MMCKINFO& ck, uint32_t flags);

  virtual void DetachTrackers();
  virtual RECT GetDrawExtent() const { return RECT{0, 0, 0, 0}; }

  CMidTracker* trackers() const { return trackers_; }
  void set_trackers(CMidTracker* t) { trackers_ = t; }

 protected:
  CMidTracker* trackers_ = nullptr;
};

// Reading state of MIDI file input: one file is read at a time on the user-interface thread.
struct MidiReadState {
  uint8_t runningStatus = 0;
  uint8_t pushedBack = 0;
  bool pending = false;
  int32_t absoluteTime = 0;
};
// The reading state is consulted for every byte read: a plain global, no guard on each access.
inline MidiReadState g_midiReadState;
inline MidiReadState& TheMidiReadState() { return g_midiReadState; }
// Before a file is read into the current document: time 0, empty selected range, open play range.
void ResetMidiReadState();

// Kind bits of IsInKindMask.
enum MidiKindBit : uint32_t {
  kKindNoteOn = 0x1,
  kKindNoteOff = 0x2,
  kKindControl = 0x4,
  kKindMeta = 0x8,
  kKindSysEx = 0x10,
  kKindProgram = 0x20,
  kKindKeyPressure = 0x40,
  kKindChannelPressure = 0x80,
  kKindPitchBend = 0x100,
  kKindOther = 0x200,
  kKindAll = 0x1FFFF,
};

constexpr uint8_t kNoTrack = 127;
constexpr int32_t kNoTime = INT_MAX;
// The latest time an event of a song may have: a file whose deltas add up beyond it is cut there.
// The room above it keeps a measure's end and the INT_MAX markers from overflowing.
constexpr int32_t kLatestEventTime = 0x7F000000;

// How MergeIntoTrack places an event.
struct MidiMergeRecord {
  CMidiTrack* track = nullptr;
  bool forward = true;
  bool replace = false;
  ListPos start = 0;  // scan after (forward) or before (backward) this position; 0/kListEnd: an end
  int32_t duration = 0;  // note events: length of the pair to make (0 = the snap step)
  bool select = false;
  bool notify = false;
};

// What FindPosition looks for. The time of the last match comes back in foundTime.
struct MidiSearchRecord {
  CMidiTrack* track = nullptr;
  bool forward = true;
  bool exact = false;
  int32_t time = -1;  // negative: the end of the search direction
  ListPos start = 0;
  int32_t foundTime = 0;
};

// Links saved while an event's image is replaced.
struct MidiSavedLinks {
  uint8_t track = kNoTrack;
  ListPos listPosition = 0;
  ListPos selectionPosition = 0;
  class CMidiEvent* prev = nullptr;
  uint16_t scorePosition = 0;
};

class CMidiEvent : public CMidiObject {
 public:
  explicit CMidiEvent(uint8_t status) : status_(status) {}

  int GetSize() const override { return 26; }
  CMidiBase* Clone() const override;
  void Assign(CMidiBase& source, bool freeSource) override;
  int GetTrackNumberInt() const override { return track_; }
  ListPos GetListPosition(int) const override { return listPos_; }
  ListPos GetNextInTrack() const override;
  ListPos GetPrevInTrack() const override;
  CMidiBase* GetObjectAt(int track, ListPos position) const override;
  RECT GetTimeSpan() const override;
  CMidiBase* RecordUndoChange(CMidiUndoList* list) override;
  CMidiBase* RecordUndoDelete(CMidiUndoList* list) override;
  CMidiBase* RecordUndoInsert(CMidiUndoList* list) override;
  int UndoChange(CMidiUndoRecord& record) override;
  int UndoDelete(CMidiUndoRecord& record) override;
  int UndoInsert(CMidiUndoRecord& record) override;
  int GetTrackNumber() const override { return track_; }
  uint32_t GetEngineMessage(int) const override { return status_; }
  bool SetFromMessage(uint32_t message) override { return ((message & 0xF0) == (status_ & 0xF0)); }
  bool IsSelected() const override { return selPos_ != 0; }
  void DetachTrackers() override { DeselectAndDetach(); }

  virtual void DeselectAndDetach();
  virtual int GetDynamicsVoice() const { return 255; }
  virtual void SetSelected(bool select, bool notify, void* sender);
  virtual void Detach();
  virtual void NotifyViews(int code, void* sender, const void* data = nullptr);
  // Takes the event out of its track; 1 when an undo record keeps it, 0 when it was freed.
  virtual int RemoveFromTrack(CMidiTrack* track, bool notify, void* sender);
  // Reads the event's bytes after its status; false on any file error.
  virtual bool Read(MidiFileHandle& f, uint8_t status, int32_t delta);
  // Writes delta time, status (unless running) and data; false on any file error.
  virtual bool Write(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset);
  // Write for a file writer that follows repeats: lyrics pick the verse of the pass.
  virtual bool WriteForPass(MidiFileHandle& f, uint8_t& runningStatus, int32_t& lastTime, int32_t offset, int) {
    return Write(f, runningStatus, lastTime, offset);
  }
  virtual bool IsEndOfTrack() const { return false; }
  virtual ListPos InsertCopyIntoTrack(CMidiTrack* track, bool after, ListPos position);
  // Inserts this object itself, as InsertCopyIntoTrack does a copy; the track owns it from then on.
  // 0 when it was not inserted (the caller still owns it).
  virtual ListPos AdoptIntoTrack(CMidiTrack* track, bool after, ListPos position);
  virtual void AddChannelUse(CMidiTrack* track);
  virtual void RemoveChannelUse(CMidiTrack* track);
  virtual ListPos FindPosition(MidiSearchRecord& search) const;
  virtual ListPos MergeIntoTrack(MidiMergeRecord& merge);
  virtual ListPos InsertIntoTrackAtTime(CMidiTrack* track);
  virtual int GetChannel() const { return 16; }
  virtual int GetChannelMapEntry() const { return 4095; }
  virtual void SetChannel(int) {}
  virtual int GetPitch() const { return 0; }
  virtual void SetPitch(int) {}
  virtual int GetVelocity() const { return 0; }
  virtual void SetVelocity(int) {}
  virtual int GetBaseVelocity() const { return 0; }
  virtual void SetBaseVelocity(int) {}
  virtual int32_t GetSpanLength() const { return 0; }
  virtual int32_t GetNoteLength() const { return 0; }
  virtual void SetSpanLength(int32_t) {}
  virtual void SetStartFlag(bool) {}
  virtual bool AllocData(uint32_t) { return false; }
  virtual uint32_t GetDataLength() const { return 0; }
  virtual const uint8_t* GetDataPointer() const { return nullptr; }
  virtual void FreeData() {}
  virtual bool IsMidiEvent() const { return (status_ & 0x80) != 0; }
  // Tempo (microseconds per whole note), time signature or key signature carried by the event;
  // 1 with the values (outputs may be null), 0 for other events.
  struct TimingChange {
    int32_t time = 0;
    uint32_t wholeNoteTempo = 0;
    int numerator = 0;
    int power = 0;
    int key = 0;
    bool minor = false;
    int type = 0;  // the meta type
  };
  virtual int GetTimingChange(TimingChange*) const { return 0; }
  virtual bool IsNote() const { return false; }
  virtual bool IsNoteOn() const { return false; }
  virtual bool IsNoteOff() const { return false; }
  virtual bool IsScoreNote() const { return false; }
  virtual void SetFlagBit1(bool) {}
  virtual bool GetFlagBit1() const { return false; }
  virtual bool GetFlagBit2() const { return false; }
  virtual bool IsController(int) const { return false; }
  virtual uint32_t KindBit() const { return kKindOther; }
  bool IsInKindMask(uint32_t mask) const { return (KindBit() & mask) != 0; }
  virtual int GetUniqueMetaIndex() const { return 0; }
  virtual bool IsTrackHeadMeta() const { return false; }
  virtual bool IsTempoOrTimeSignature() const { return false; }
  virtual CMidiEvent* GetEndEvent() const { return nullptr; }
  virtual CMidiEvent* GetStartEvent() const { return nullptr; }
  virtual CMidiEvent* GetPartner() const { return nullptr; }
  virtual void SetPartner(CMidiEvent*) {}
  virtual bool Matches(const CMidiEvent&) const { return false; }
  virtual bool IsDrawnInViews() const { return false; }
  virtual int32_t GetTime() const { return GetBaseTime() + delta_; }
  virtual void SetPrevEvent(CMidiEvent* prev, bool recordUndo, bool keepAbsolute);

  // ---- Event-list columns: 0 kind, 1 channel, 2 time, 3 duration, 4 and 5 parameters, 6-9 more
  // meta data (event_columns.cpp). Values are kColumnNoValue or kColumnText where they have none.
  static constexpr int32_t kColumnNoValue = 0x7FFFFFFF;
  static constexpr int32_t kColumnText = 0x7FFFFFFE;
  // The index of the last column.
  virtual int GetColumnCount() const;
  virtual std::string GetColumnTitle(int column) const;
  virtual std::string GetKindName() const;
  virtual std::string GetChannelText() const;
  std::string GetTimeText() const;
  virtual std::string GetColumn3Text() const { return {}; }
  virtual std::string GetColumn4Text() const;
  virtual std::string GetColumn5Text() const;
  std::string GetColumnText(int column) const;
  virtual int32_t GetColumnValue(int column) const;
  virtual bool IsValidColumnValue(int column, int32_t value) const;
  // Whether the text is acceptable for the column; the parsed value comes back when it is a number.
  virtual bool ParseColumnText(int column, const std::string& text, int32_t* value = nullptr) const;
  // The view update code: 0 nothing changed or invalid, 19 changed, 20 moved in time.
  virtual int SetColumnFromText(int column, const std::string& text);
  // A text meta event's text (column 5) or a lyric's verse (columns 5 to 9); the update code or 0.
  int SetMetaText(int column, const std::string& text);
  virtual int SetColumnValue(int column, int32_t value);
  // The in-place editor of a column (none for column 0 or a column without a value), loaded.
  virtual class MidiColumnEditor* CreateColumnEditor(int column, void* parent, void* view);
  virtual int LoadColumnEditor(int column, MidiColumnEditor& editor);
  virtual int StoreColumnEditor(int column, MidiColumnEditor& editor);
  virtual void DestroyColumnEditor(MidiColumnEditor* editor);

  int32_t GetBaseTime() const { return prev_ ? prev_->GetTime() : 0; }
  // Time of this event itself (a note ignores its tie chain).
  int32_t GetOwnTime() const { return GetBaseTime() + delta_; }
  // Moves the event: negative times become 0; a time past the song's end lengthens the song.
  void SetTime(int32_t time);
  uint16_t GetBaseScorePosition() const;
  uint16_t GetScorePosition() const { return static_cast<uint16_t>(GetBaseScorePosition() + scoreDelta_); }
  void SetScorePosition(uint16_t position) { scoreDelta_ = static_cast<uint16_t>(position - GetBaseScorePosition()); }
  CMidiTrack* GetTrack() const;
  CMidiEvent* FindEqualAtSameTime(bool all) const;
  int Reorder();
  void SaveLinks(MidiSavedLinks& links) const;
  void RestoreLinks(const MidiSavedLinks& links);

  uint8_t status() const { return status_; }
  int32_t delta() const { return delta_; }
  void set_delta(int32_t d) { delta_ = d; }
  uint8_t track() const { return track_; }
  void set_track(uint8_t t) { track_ = t; }
  ListPos list_position() const { return listPos_; }
  void set_list_position(ListPos p) { listPos_ = p; }
  ListPos selection_position() const { return selPos_; }
  void set_selection_position(ListPos p) { selPos_ = p; }
  CMidiEvent* prev_event() const { return prev_; }
  uint16_t score_delta() const { return scoreDelta_; }
  void set_score_delta(uint16_t d) { scoreDelta_ = d; }

 protected:
  // Common head of Read: the status is stored and the delta makes the event's absolute time.
  void ReadHead(uint8_t status, int32_t delta);
  // Common head of Write: delta time and, unless it equals the running status, the status byte.
  void WriteHead(MidiFileHandle& f, uint8_t status, bool useRunning, uint8_t& runningStatus,
                 int32_t& lastTime, int32_t offset) const;
  // Appends an undo record of `kind` (a change keeps a clone) to the list, or the document's.
  CMidiBase* AddRecord(int kind, CMidiUndoList* list);

  // Ordered for packing: an event takes 40 bytes before its kind's fields.
  uint8_t status_;
  uint8_t track_ = kNoTrack;
  uint16_t scoreDelta_ = 0;
  int32_t delta_ = 0;
  ListPos listPos_ = 0;
  ListPos selPos_ = 0;
  CMidiEvent* prev_ = nullptr;
};
static_assert(sizeof(CMidiEvent) == 40);

// A copy of `e` on the heap, retried once; null when memory runs out.
template <typename T>
CMidiBase* CloneMidiObject(const T& e) {
  T* c = new (std::nothrow) T(e);
  if (!c) c = new (std::nothrow) T(e);
  return c;
}

// Copies the state of `source` over `dst`: the whole state for the same kind, else the event part.
template <typename T>
void AssignMidiObject(T& dst, CMidiBase& source, bool freeSource) {
  if (&dst == &source) return;
  if (typeid(source) == typeid(T)) {
    dst = static_cast<T&>(source);
  } else if constexpr (std::is_base_of_v<CMidiEvent, T>) {
    if (auto* e = dynamic_cast<CMidiEvent*>(&source)) static_cast<CMidiEvent&>(dst) = *e;
  }
  if (freeSource) source.Free();
}

// Clone and Assign of a concrete kind.
#define MIDI_OBJECT_COPY(T)                                                    \
  CMidiBase* Clone() const override { return CloneMidiObject(*this); }         \
  void Assign(CMidiBase& s, bool freeSource) override { AssignMidiObject(*this, s, freeSource); }

// Kind tests by status; null stays null.
class CControlChangeEvent;
class CProgramChangeEvent;
class CMetaEvent;
CControlChangeEvent* AsControlChange(CMidiBase* o);
CProgramChangeEvent* AsProgramChange(CMidiBase* o);
CMetaEvent* AsMetaEvent(CMidiBase* o);

// Undo groups of the document (null list: the document's undo list, which empties its redo list).
void BeginMidiUndoGroup(CMidiUndoList* list, uint16_t tag);
void EndMidiUndoGroup(CMidiUndoList* list, uint16_t tag);
