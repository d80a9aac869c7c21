// One track of a song: events in time order (the end-of-track event last), a map from the event
// channels to output port and channel, and channel use counters.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "midi/model/global_list.h"
#include "midi/model/midi_file_handle.h"
#include "midi/model/midi_object.h"

class CMidiTrack : public CMidiObject {
 public:
  CMidiTrack();
  ~CMidiTrack() override;

  // Display name flags.
  enum NameFlags { kNameTrackWord = 1, kNameNumber = 2, kNameText = 4 };
  enum Flags : uint16_t { kTempoTrack = 0x2, kSelected = 0x4, kScoreStaff = 0x8 };

  CMidiEvent* GetEventAt(ListPos position) const { return static_cast<CMidiEvent*>(events_.GetAt(position)); }
  CMidiEvent* GetHeadEvent() const { return static_cast<CMidiEvent*>(events_.GetHead()); }
  CMidiEvent* GetTailEvent() const { return static_cast<CMidiEvent*>(events_.GetTail()); }
  int32_t GetEndTime() const;

  std::string GetName(int flags) const;
  void SetName(const std::string& text, bool notify);
  int SetInstrumentName(int channel, const std::string& text, int program, bool notify);
  // Program of the channel's first program change (0 when none) and the instrument name meta text
  // standing before it.
  int GetProgramAt(int channel, std::string* name) const;
  void SetKeySignature(int sharpsOrFlats, bool minor, int32_t time);
  void GetKeySignatureAt(int* sharpsOrFlats, bool* minor, int32_t time) const;
  int FindProgramChange(int channel, int32_t time, ListPos* position) const;
  int FindControlChange(int channel, int controller, int32_t time, ListPos* position) const;
  ListPos InsertProgramChange(int channel, int32_t time, int program);
  ListPos InsertControlChange(int channel, int32_t time, int controller, int value);
  bool HasLyrics() const;

  void AddChannelUse(int channel, bool marked);
  void RemoveChannelUse(int channel, bool marked);
  int CountChannelNotes(int channel, bool includeMarked) const;
  void AssignFreeChannel(int channel);
  void AssignFreeChannels();
  int GetFirstChannel() const;

  bool SetSelected(bool on);
  bool IsSelected() const override { return (flags_ & kSelected) != 0; }
  int ReorderEvent(ListPos position);
  int HasOverlappingNotes() const;
  int MergeOverlappingNotes(ListPos position, void* view);
  void MergeAllOverlappingNotes(void* view);
  void CopyFrom(const CMidiTrack& other);

  CGlobalList& events() { return events_; }
  const CGlobalList& events() const { return events_; }
  int8_t number() const { return number_; }
  void set_number(int8_t n) { number_ = n; }
  int32_t display_number() const { return displayNumber_; }
  void set_display_number(int32_t n) { displayNumber_ = n; }
  uint16_t flags() const { return flags_; }
  void set_flags(uint16_t f) { flags_ = f; }
  uint16_t channel_map(int channel) const { return channelMap_[channel & 15]; }
  void set_channel_map(int channel, uint16_t entry) { channelMap_[channel & 15] = entry; }
  int32_t use_count(int channel) const { return useCount_[channel & 15]; }
  uint32_t channel_use_mask() const { return useMask_; }
  int32_t end_time() const { return endTime_; }
  void set_end_time(int32_t t) { endTime_ = t; }
  MMCKINFO& chunk() { return chunk_; }
  ListPos name_event_position = 0;
  ListPos instrument_name_event_position = 0;
  // Voice slots the views show: 16 unless the song is linked to a score (then by colour mode).
  int GetVoiceSlotCount() const;
  // The name set of the channel's instrument choice: its drum set when the channel plays drums,
  // else its program set.
  int GetInstrumentNameSet(int channel) const;
  // For that set: minus the set number when it names programs from the string table, else its
  // first program number.
  int GetInstrumentNameBase(int channel) const;
  // The colour (0x00BBGGRR) of a voice slot.
  uint32_t GetVoiceColor(int voice) const;
  uint8_t voice_count = 0;  // voices of a score-linked track
  // Score note events of the track: their chain in list order, the chain of system heads, the
  // first note of each page (pages 0-63) and their count.
  struct ScoreNoteChains {
    class CScoreNoteEvent* first = nullptr;
    CScoreNoteEvent* firstSystem = nullptr;
    std::array<CScoreNoteEvent*, 64> pages{};
    int count = 0;
    // Whether the notes of each page below 64 stand in one run of the chain that its `pages`
    // entry opens: then a page's notes are found from there. Cleared for good (until the chain
    // empties) by a link that splits a run.
    bool pagesInRuns = true;
  };
  ScoreNoteChains score_notes;

 private:
  // Whether another slot of this track, or a slot of another track of the first array, maps a
  // channel with uses to `key`.
  bool KeyCollides(int channel, uint16_t key) const;
  void ResolveAgainst(ListPos xOn, class CNoteEvent* y, bool* changed);

  MMCKINFO chunk_{};
  uint16_t flags_ = 0;
  int8_t number_ = 0;
  int32_t displayNumber_ = 0;
  CGlobalList events_;
  int32_t endTime_ = 0;
  uint32_t useMask_ = 0;
  std::array<uint16_t, 16> channelMap_{};
  std::array<int32_t, 16> useCount_{};
  std::array<uint8_t, 16> markedCount_{};
};
