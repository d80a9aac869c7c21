// What a MIDI document that plays a score writes back into it (console rows, velocities, track
// names, tempo, port settings) and what it asks of it (part colours and transpositions), all
// through cursor row 3 so that the rows of the score views stay where they are. Also the latch
// that follows score positions along a track, and the score's tempo curve rebuilt from the song.
#pragma once

#include <cstdint>
#include <string>

class CEMFDoc;
class CMidiEvent;
class CScoreNoteEvent;
class MidiDocBase;
struct ScoreHeader;

constexpr int kWriteBackRow = 3;

// A console track row's settings; a field "unchanged" is not written.
struct TrackSettingsRecord {
  int32_t partColorIndex = 255;  // negative or 255: the record is ignored
  int32_t part = 255;            // negative or 255: nothing is done
  int32_t staff = 255;
  int32_t voice = 255;           // 255: all voices
  int32_t color = -1;            // -1 unchanged
  const char* names = nullptr;   // none: unchanged
  int32_t port = 255;            // negative low byte: unchanged
  int32_t channel = 255;
  int32_t program = 255;
  int32_t mute = 255;
  int32_t solo = 255;
  int32_t volume = 255;
  int32_t pan = 127;
  int32_t optionValue = 127;
  int32_t active = 255;
  int32_t markModified = 0;
};

// The open score document of the link's store; none when unlinked or not open.
CEMFDoc* FindLinkedScoreDoc(const MidiDocBase& doc);
// 1 when the voice's port or channel changed (all console rows refreshed), else 0; an invalid part
// colour index, part or staff writes nothing and gives 0.
int ApplyTrackSettingsToScore(MidiDocBase& doc, const TrackSettingsRecord& settings);
void SyncPortSettingsToScore(MidiDocBase& doc);
// The single voice of the track's staff with a port or channel, 255 when none or several.
int GetTrackVoiceLayout(MidiDocBase& doc, int track, int* voice);
// Copies the event's velocity into both velocity bytes of the score note it was rendered from.
void WriteNoteVelocityToScore(MidiDocBase& doc, CMidiEvent& note);
void WriteTrackNameToScore(MidiDocBase& doc, int track);
// The tempo with the sign of the score's stored tempo; the score renders again.
void SetScoreTempo(MidiDocBase& doc, int tempo);
// -1 when unlinked or the score has no parts.
int32_t GetPartColor(const MidiDocBase& doc, int index);
int HasDrumNotes(MidiDocBase& doc);

// The score position in force while a track's events are walked in order.
class ScorePositionLatch {
 public:
  void Clear() { *this = ScorePositionLatch(); }
  void Latch(int32_t tick);
  // A score-note event of the track's part: its position becomes the candidate, latched for
  // everything after it.
  void TakeScoreNote(const CScoreNoteEvent& event, int part);
  // Stores the note-on's velocity in the score note at its position; 1 when found.
  int FindScoreNote(ScoreHeader* header, CMidiEvent& note);

  uint8_t candidate[4] = {};  // part, page, system, staff
  int32_t threshold = 0;
  uint8_t latched[4] = {};
};

// Refreshes the score's graphical controller and its views.
void RefreshScoreGraphicalController(CEMFDoc* doc);
// The score's tempo curve from the song's tempo events; 1 when the first track has events.
int BuildTempoGraphFromMidi(MidiDocBase& doc, ScoreHeader* header);
