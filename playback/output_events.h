// The operations through which rendering writes into the MIDI partner of a score: measure events
// at every barline (with a twin in the part's score track for the part's first staff), the notes
// and controllers anchored to them, the measure lengths, the tracks and their voice settings.
// Each finds the partner through the registry and does nothing (0, or -1 where noted) without one.
#pragma once

#include <cstdint>
#include <string>

class CMidiTrack;
class CScoreNoteEvent;
class MidiDocBase;
struct ScoreHeader;
struct ScoreStore;

// The state a measure event carries across its barline.
struct MeasureEventState {
  uint8_t clef = 0;
  int8_t key = 0;  // 127: leave as it is
  uint8_t numerator = 4, log2Denominator = 2;  // numerator 0: leave as it is
  uint8_t ottava = 0;
  uint8_t crescendoPending = 0;
  uint8_t hairpinsActive = 0;  // bit per voice
  uint8_t slurDepth[4] = {0, 0, 0, 0};
  uint8_t slurValue[4] = {0, 0, 0, 0};
};

// Repeat bits of a twin.
enum MeasureRepeatBit { kRepeatEnd = 1, kRepeatStart = 2, kVoltaFrom = 4, kVoltaTo = 8 };
// Grace bits of a measure event.
enum MeasureGraceBit { kGraceStartBit = 0x40, kGraceEndBit = 0x80 };

CMidiTrack* StaffTrack(MidiDocBase& doc, int part, int staff);
CMidiTrack* PartScoreTrack(MidiDocBase& doc, int part);
CScoreNoteEvent* MeasureEventAt(MidiDocBase& doc, int part, int staff, int position);
// The twin of a measure event in the part's score track (the part's first staff only).
CScoreNoteEvent* TwinOf(MidiDocBase& doc, int part, int staff, CScoreNoteEvent& event);

// Makes the track of (part, staff) and the part's score track when missing; a new song first gets
// its conductor track (tempo 500,000, 4/4). 1 when the track exists.
int EnsureScoreTrack(ScoreStore* store, ScoreHeader* header, int part, int staff);
// The measure event of a barline at a time; the part's first staff (staff 0) also gets the twin
// with the repeat bits (a repeat end plays at least twice). Returns the list position.
uint16_t InsertScoreNoteEvent(ScoreStore* store, ScoreHeader* header, int repeatEnd, int repeatStart, int playCount,
                              int voltaFrom, int voltaTo, int part, int page, int system, int recordOffset,
                              int playbackStaff, int32_t time, uint16_t hint, int staff);
int SetScoreNoteEventFlags(ScoreStore* store, ScoreHeader* header, int repeatEnd, int repeatStart, int playCount,
                           int voltaFrom, int voltaTo, int part, int staff, int position, int skip);
int32_t GetMeasureEventTime(ScoreStore* store, ScoreHeader* header, int part, int staff, int position);
int GetMeasureEventState(ScoreStore* store, ScoreHeader* header, int part, int staff, int position,
                         MeasureEventState* state);
int SetMeasureEventState(ScoreStore* store, ScoreHeader* header, int part, int staff, int position,
                         const MeasureEventState& state);
int SetMeasureEventRecordOffset(ScoreStore* store, ScoreHeader* header, int offset, int part, int staff,
                                int position);
int SetMeasureEventStaffBytes(ScoreStore* store, ScoreHeader* header, int part, int staff, int position,
                              const uint8_t bytes[4]);
// ORs the word into the twin's flags (255 keeps them) and stores the count; 1 when they changed.
int SetMeasureEventRepeatFlags(ScoreStore* store, ScoreHeader* header, int part, int staff, int position,
                               uint32_t flags, int count);
int GetMeasureEventGraceFlag(ScoreStore* store, ScoreHeader* header, int part, int staff, int position, int bit);
int SetMeasureEventGraceFlag(ScoreStore* store, ScoreHeader* header, int part, int staff, int position, int bit,
                             int value);
// Removes the rendered events after the measure event up to the next one (or `to`), in the staff's
// track and with twin in the score track.
int DeleteTrackEventsBetween(ScoreStore* store, ScoreHeader* header, int part, int staff, int from, int to, int twin);
// The next (or previous) measure event that has notes before it ends the song; 0 when none.
int FindNextMeasureEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int position);
int FindPreviousMeasureEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int position);
int GetMeasureEventAddress(ScoreStore* store, ScoreHeader* header, int part, int staff, int position, int* outPart,
                           int* page, int* system, int* outStaff, int* offset);
int ClearExtendedMarks(ScoreStore* store, ScoreHeader* header, int part, int staff, int position);
bool MeasureEventExtended(const CScoreNoteEvent& event);
// The length of the upbeat (at most half its signature) that another staff of the part laid the
// song's opening measure out as, when it holds `content` ticks; else 0. On the page set the bass
// of page 28 follows the treble's half-measure upbeat: played F1 0.145 -> 0.849; an opening
// measure read 2.5 of 3 quarters long is no upbeat to follow (page 8's noisy copy).
int32_t OpeningUpbeatOnOtherStaff(ScoreStore* store, ScoreHeader* header, int part, int staff, int32_t content);
// Sets the measure's rendered length from the length word (bit 30: the time signature's, bit 31:
// the last earlier positive length, else the low 29 bits in ticks), aligns the part's staves and
// returns the length in ticks; `shorter`/`longer` against the time signature.
int32_t SetMeasureLength(ScoreStore* store, ScoreHeader* header, int part, int staff, int startPosition,
                         int endPosition, uint32_t lengthWord, int* shorter, int* longer);

struct RenderedNote {
  int part = 0, staff = 0, recordOffset = 0, anchor = 0, endPosition = 0, voice = 0, instrument = 0;
  int channel = 0;
  int pitch = 60;
  int32_t start = 0;     // ticks from the anchor
  uint32_t length = 0;   // ticks; bit 30: the measure of the anchor's time signature
  bool tieStart = false, tieEnd = false;
  int velocityPercent = 0;
  bool sforzando = false, borrowed = false;
  int velocity = 85;
  int legatoPercent = 0;
  uint8_t ottava = 0;
  bool preview = false;  // heard once at once when the player is idle
};
// Inserts one rendered note; a pitch outside 0..127 (after the ottava) is not inserted (returns 0).
// A tie end whose partner ends a semitone off (an accidental the barline forgot) takes its pitch.
int InsertRenderedNote(ScoreStore* store, ScoreHeader* header, const RenderedNote& note);
// Microseconds per quarter of a tempo in quarters a minute (its absolute value); 0 for 0.
uint32_t TempoMicroseconds(int tempo);
// A tempo in the first part's score track at the anchor's time plus `time` (no positions: at 0).
int InsertScoreTempo(ScoreStore* store, ScoreHeader* header, int part, int anchor, int32_t time, int tempo);
int InsertVolumeChange(ScoreStore* store, ScoreHeader* header, int part, int staff, int anchor, int channel,
                       int volume, int32_t time);
int InsertPedalChange(ScoreStore* store, ScoreHeader* header, int part, int staff, int anchor, int channel, bool on,
                      int32_t time);
// Pan value sent for a pan of -64..63 (limited to 0..127).
int PanControllerValue(int pan);
struct VoiceSettings {
  int port = 0, channel = 0, program = -1, volume = -1, pan = 0;
  bool mute = false, solo = false, sendVolume = false;
};
int SetTrackVoiceSettings(ScoreStore* store, ScoreHeader* header, int part, int staff, int voice,
                          const VoiceSettings& settings);
// Removes a measure event (and unless kept its twin).
int DeleteMeasureEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int position, int keepTwin);
// Moves the event, the later events of its chain and what hangs on them to the time (the twin too).
int SetMeasureEventTime(ScoreStore* store, ScoreHeader* header, int32_t time, int part, int staff, int position,
                        int twin);
// A time signature in the first part's conductor track (other parts insert nothing).
int InsertTimeSignatureEvent(ScoreStore* store, ScoreHeader* header, int part, int32_t time, int numerator,
                             int denominator);
// A key signature in the staff's track (staff -1: the part's score track). With the position of
// the staff's measure event at or before the time, the track is searched from there on.
int InsertKeySignatureEvent(ScoreStore* store, ScoreHeader* header, int part, int staff, int32_t time, int key,
                            int anchor = 0, int anchorStaff = 0);
int SetTrackNameFromStaff(ScoreStore* store, ScoreHeader* header, int part, int staff, const std::string& name);
// Measure map, views, tick rate and repeats after rendering; the document counts as unmodified.
void FinishScoreMidiUpdate(ScoreStore* store, ScoreHeader* header);
