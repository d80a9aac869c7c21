// A song: its tracks, the selection list, the undo and redo lists and the channel use over all
// tracks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "midi/model/global_list.h"
#include "midi/model/midi_file_handle.h"
#include "midi/model/midi_undo_list.h"

class CMidiTrack;
class CMidiEvent;
class CMeasureMap;
class MidiFileHandle;
class QIODevice;
struct FileSettingsValues;

// Save types of SaveFile.
enum MidiSaveType { kSaveFormat0 = 1, kSaveFormat1 = 2, kSaveRiffFormat0 = 3, kSaveRiffFormat1 = 4 };

// The "MThd" chunk of a Standard MIDI File.
class CMidiFileHeader : public CMidiBase {
 public:
  MIDI_OBJECT_COPY(CMidiFileHeader)
  // Finds and reads "MThd" (inside a RIFF "data" chunk when `parent` is a RIFF form); 1 or 0.
  int Read(MidiFileHandle& f, MMCKINFO* parent, std::string* message);
  int Write(MidiFileHandle& f, int saveType, int trackCount);

  MMCKINFO chunk{};
  uint16_t format = 0;
  uint16_t trackCount = 0;
  uint16_t division = 96;
};

class CMidiSequence {
 public:
  CMidiSequence();
  ~CMidiSequence();
  CMidiSequence(const CMidiSequence&) = delete;
  CMidiSequence& operator=(const CMidiSequence&) = delete;

  // 0-126 index the track array, numbers with bit 7 set the auxiliary array by their complement;
  // 127 and numbers beyond the arrays give null.
  CMidiTrack* GetTrack(int number) const {
    if (number == kNoTrack || number < -128 || number > 255) return nullptr;
    const auto n = static_cast<int8_t>(number);
    if (n >= 0) return n < static_cast<int>(tracks_.size()) ? tracks_[n] : nullptr;
    const int aux = static_cast<int8_t>(~n);
    return aux < static_cast<int>(aux_.size()) ? aux_[aux] : nullptr;
  }
  // Existing tracks of the track array (entries may be empty); iteration gives 127 for none.
  int GetTrackCount() const;
  int GetFirstTrackIndex() const { return GetNextTrackIndex(-1); }
  int GetNextTrackIndex(int number) const;
  int GetLastTrackIndex() const { return GetPrevTrackIndex(static_cast<int>(tracks_.size())); }
  int GetPrevTrackIndex(int number) const;
  int GetNthTrackIndex(int n) const;
  int GetTrackOrdinal(int number) const;
  int TrackArraySize() const { return static_cast<int>(tracks_.size()); }
  // Appends a new empty track (at most 127); null when the array is full.
  CMidiTrack* AddTrack();
  // Stores a track at its number (growing the array); the sequence owns it from then on.
  void SetTrack(int number, CMidiTrack* track);
  // Appends a track to the auxiliary array; its number is the complement of its index.
  CMidiTrack* AddAuxTrack();
  void DeleteAllTracks();
  // The n-th existing track counted from 0; null when there are fewer.
  CMidiTrack* GetNthTrack(int n) const { return GetTrack(GetNthTrackIndex(n)); }
  // Returns existing track n, or makes it (n = 127: the next number after the array); with the end
  // event it gets a C major key signature and an end of track. Undo applies when asked and when the
  // document records undo. 127 when no track could be made or n lies beyond the arrays.
  int EnsureTrack(bool withEnd, int n, bool notify, bool withUndo);
  // Deletes track n (numbers with bit 7 set: its auxiliary slot) with its events; returns n, 127
  // when there was no such track.
  int DeleteTrack(int n, bool notify, bool withUndo);
  // The song of a new document: tracks 0 and 1, the default tempo, 4/4 and no undo; 0 on failure.
  int InitNewSong();
  // Track 0 is the tempo track: EnsureTrack gives a new track 0 the tempo-track flag.
  bool track0IsTempo = false;

  // Largest end time over all tracks; 0 without tracks.
  int32_t GetEndTime() const;

  // Conductor track (track 0) operations. Tempos are microseconds per quarter note.
  // The tempo event's position; kListEnd for a tempo beyond 24 bits or a song without track 0.
  ListPos SetTempo(uint32_t tempo, int32_t time, bool forward = true, bool replace = true, ListPos start = 0,
                  bool notifyPlayer = false, uint8_t percent = 0);
  void GetTempoAt(uint32_t* tempo, int32_t time) const;
  void SetTimeSignature(int numerator, int power, int clocks, int thirtySeconds, int32_t time);
  void GetTimeSignatureAt(int* numerator, int* power, int* clocks, int* thirtySeconds, int32_t time) const;
  void SetKeySignature(int sharpsOrFlats, bool minor, int32_t time);
  void SetSmpteOffset(int hours, int minutes, int seconds, int frames, int subframes);
  void ApplyTempo(int32_t time, uint32_t tempo, int numerator, int power);
  // Rebuilds the measures from track 0; 0 when nothing was built.
  int BuildMeasureMap(CMeasureMap& map);
  void FillMeasureEntry(class CMeasureEvent& entry, int32_t start, uint32_t wholeNoteTempo, int numerator, int power,
                        int key, bool minor);
  int HasOverlappingNotes() const;
  void MergeAllOverlappingNotes();
  // Empties the song and returns the document's time base to its defaults.
  void RemoveAll();

  // Standard MIDI Files. LoadFile and SaveFile return 1 or 0; `message` receives the error, or a
  // warning on a load that kept what it could read.
  int LoadFile(const std::string& path, std::string* message = nullptr);
  int SaveFile(const std::string& path, int saveType, std::string* message = nullptr);
  int Load(QIODevice& device, std::string* message);
  // `shortened` (when given) gets the gaps between events longer than a delta time can hold,
  // which are written shortened, moving the later events of their track earlier.
  int Save(QIODevice& device, int saveType, int* shortened = nullptr);
  void ApplyDivision();
  uint16_t UpdateDivision();
  int WriteChannelStatesIntoTracks();
  // One "MTrk" chunk of the events of tracks first..last whose channel bit is in `mask`.
  int WriteTrackChunk(MidiFileHandle& f, int first, int last, uint32_t mask);

  CMidiFileHeader& header() { return header_; }
  // Whether the song was read from a RIFF form.
  bool ReadFromRiff() const { return riff_.ckid != 0; }
  // Channel bits (0-15, 16 for events without a channel) of every event of the song.
  uint32_t EventChannelMask() const;

  // Deselects every event without notification.
  void DeselectAll();
  // Deselects every event; views get update 21 with them (track 127 when from several). 1.
  int DeselectAll(bool unused, void* sender);
  // Removes the selected events from their tracks (a note with its partner) inside one undo group;
  // with notify, views get update 22 with the removed events before any of them is freed. The
  // number of events taken (a note counts once); 0 when nothing is selected.
  int DeleteSelection(bool notify, void* sender = nullptr);

  // ---- Selection and editing of the song ----
  // The track last selected by a plain or Ctrl click on its overview row; 127 = none.
  int anchorTrack = 127;
  // Collapses the selected range to its start and deselects every event.
  void ResetSelection(bool notify, void* sender);
  // Moves the selected notes by dt ticks and dp semitones (a group that would leave 0..127 stops
  // at the edge); with snap the times follow the grid. 0 when nothing is selected.
  int MoveSelection(bool notify, void* sender, int32_t dt, int dp, bool snap);
  // Puts the selected events on channel 1-16. 0 when nothing is selected.
  int SetChannelOfSelection(bool notify, void* sender, int channel);
  // Selects every event of tracks first..last whose kind is in the mask; the number selected.
  int SelectTracks(int first, int last, uint32_t kindMask);
  // Copies the velocities of a linked song's notes into the score (-1: every track but 0).
  void WriteVelocitiesToScore(int track);
  // Sets the selected range (kNoTime keeps a bound) and selects the events in it. 1.
  int SelectRange(int32_t start, int32_t end, const class MidiRangeView* view, uint32_t channelMask);
  // Selects the events of the selected tracks inside the selected range; 0 for an empty range.
  int SelectEventsInRange(uint32_t channelMask);
  // Takes the event out of the selection list; 1 when it was there.
  int RemoveFromSelection(CMidiEvent* event);
  // Earliest and latest time of the selection (a note's halves counted once); INT_MAX and 0 when empty.
  void GetSelectionSpan(int32_t* start, int32_t* end);
  // Transposes (pitches kept within 12..108) and shifts the events of a range; records a
  // CShiftEventsUndo unless noUndo.
  void TransposeAndShift(int semitones, int32_t ticks, int firstTrack, int lastTrack, uint32_t channelMask,
                         int32_t referenceTime, int32_t start, int32_t end, bool noUndo);
  // Removes what lies inside [start, end) and cuts notes at its borders.
  void ClearTimeRange(int firstTrack, int lastTrack, uint32_t channelMask, int32_t start, int32_t end, bool notify);
  // Scales the selected notes' velocities and durations (anchor 0 start, 1 centre, 2 end).
  void ScaleVelocityDuration(bool notify, int unused, int velocityPercent, int durationPercent, int anchor, bool snap);
  // The File Settings dialog's values of the song (of the current document).
  FileSettingsValues FileSettings();
  // Writes what the dialog changed from `before`: 1 when anything changed (the views told).
  // `tempoWritten` hears the quarter rate of a tempo written at the start, `songStartChanged` the
  // change before the views are told.
  int ApplyFileSettings(const FileSettingsValues& before, const FileSettingsValues& after,
                        const std::function<void(int)>& tempoWritten, const std::function<void()>& songStartChanged);
  // A click on a track's overview row (keyFlags 4 Shift, 8 Ctrl); nothing when the click resized.
  void TrackRowClick(int track, int keyFlags, bool resized);

  // ---- The "MIDI_EDIT" clipboard ----
  // Puts the selected events on the clipboard; anchor kNoTime: the earliest time snapped. 1 or 0.
  int CopySelection(int32_t anchorTime);
  // Pastes the clipboard's events at `time` (kNoTime: the selected range's start) into the target
  // track (127: each event's own) with a track offset. 1 when a block was pasted; 0 when there was
  // none, it was damaged or it would reach past track 126 (nothing changed).
  int PasteEvents(int targetTrack, int32_t time, bool unused, int trackOffset);
  // Number of selected tracks with the lowest and highest; 0 when none (outputs untouched).
  int GetSelectedTrackRange(int* lowest, int* highest) const;

  CGlobalList& selection() { return selection_; }
  CMidiUndoList& undo() { return undo_; }
  CMidiUndoList& redo() { return redo_; }

  // Song-wide controller and program lookups over every track channel mapped to a port and channel
  // key (port x 16 + channel); null when none.
  class CControlChangeEvent* FindControlChange(int controller, uint16_t key, int32_t time) const;
  class CProgramChangeEvent* FindProgramChange(uint16_t key, int32_t time) const;
  void InsertControlChangeAll(uint16_t key, int32_t time, int controller, int value);
  void InsertProgramChangeAll(uint16_t key, int32_t time, int program);
  // Lowest pitch other than 0 (0x7FFF when none) and highest pitch of the events of a track (127:
  // all tracks) from start to end.
  void GetPitchRange(int* lowest, int* highest, int32_t start, int32_t end, int track) const;
  // Port and channel keys no track uses, on the enabled output ports 0-7; returns how many.
  int FindFreeChannels(uint16_t* keys, int wanted) const;
  // Voice slot (from 1) a recording into the track uses; with assign, the slot gets a free channel.
  int SelectRecordChannel(int track, bool assign);
  // Track 0 (n = 0) or auxiliary slot n-1; made when missing, with a key signature and an end of
  // track when asked. Returns n, 127 when no track could be made.
  int EnsureAuxTrack(bool withEvents, int n);
  // Destroys auxiliary slot n-1 (n of 1 or more) and returns n, 127 when it was empty; n = 0 deletes
  // track 0 without notice or undo (0, or 127 when there was none).
  int RemoveAuxTrack(int n);
  // Repeat, ending and jump marks from the score notes of track 0; 0 when there is nothing to mark.
  int MarkRepeatsInMeasureMap(CMeasureMap& map);

  // Channel use over all tracks.
  std::array<int32_t, 16> useCount{};
  std::array<uint8_t, 16> markedCount{};
  uint32_t useMask = 0;

 private:
  CMidiFileHeader header_;
  MMCKINFO riff_{};
  std::vector<CMidiTrack*> tracks_;
  std::vector<CMidiTrack*> aux_;
  CGlobalList selection_;
  CMidiUndoList undo_;
  CMidiUndoList redo_;
};
