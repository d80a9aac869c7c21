// The song's conductor track (track 0): tempo, time and key signatures, SMPTE offset, the measure
// map built from them, and emptying the song.
#include <algorithm>

#include "midi/model/measure_map.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/song_time.h"

namespace {

// Stored zeros count as unset. The defaults of 384 ticks per whole note and 192 ticks per second
// make 96 ticks per quarter at 120 quarters a minute.
int WholeTicks(const MidiDocumentCore* doc) { return doc && doc->wholeNoteTicks ? doc->wholeNoteTicks : 384; }
int StoredRate(const MidiDocumentCore* doc) { return doc && doc->tickRate ? doc->tickRate : 192; }

// Merges a meta event into track 0 at a time (replacing an equal one unless told otherwise) in
// one undo group; `placed` sees the live event.
template <typename Placed>
ListPos MergeConductor(CMidiSequence& s, CMetaEvent& e, int32_t time, MidiMergeRecord m, Placed placed) {
  CMidiTrack* t0 = s.GetTrack(0);
  if (!t0) return 0;
  MidiDocumentCore* doc = CurrentMidDoc();
  time = std::max(0, time);
  e.set_delta(time);
  BeginMidiUndoGroup(nullptr, 0);
  // The song grows before the merge, so the event does not stand past its end.
  if (doc && doc->songLength < time) doc->SetSongLength(time, true);
  m.track = t0;
  const ListPos pos = e.MergeIntoTrack(m);
  if (pos && pos != kListEnd) placed(t0->GetEventAt(pos));
  EndMidiUndoGroup(nullptr, 0);
  return pos;
}

ListPos MergeConductor(CMidiSequence& s, CMetaEvent& e, int32_t time) {
  MidiMergeRecord m;
  m.replace = true;
  return MergeConductor(s, e, time, m, [](CMidiEvent*) {});
}

}  // namespace

ListPos CMidiSequence::SetTempo(uint32_t tempo, int32_t time, bool forward, bool replace, ListPos start,
                                bool notifyPlayer, uint8_t percent) {
  // A tempo is microseconds per quarter in three bytes, high byte first: 500000 is 0x07A120,
  // stored as 07 A1 20. Zero becomes that default, and a value over 24 bits is refused with
  // kListEnd.
  if (tempo == 0) tempo = 500000;
  if (tempo > 0xFFFFFF) return kListEnd;
  CMidiTrack* t0 = GetTrack(0);
  if (!t0) return kListEnd;
  const uint8_t data[3] = {static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)};
  CMetaEvent e(kMetaTempo, 3, data);
  e.percent = percent;
  // Tempos 1 to 3 carry score position 0xFFFF. Any other merges under position 1, the one
  // GetTempoAt searches with, and its live event is set to 0 once placed.
  const bool code = tempo < 4;
  e.SetScorePosition(code ? 0xFFFF : 1);
  MidiMergeRecord m;
  m.forward = forward;
  m.replace = replace;
  m.start = start;
  const ListPos pos = MergeConductor(*this, e, time, m, [code](CMidiEvent* live) {
    if (live) live->SetScorePosition(code ? 0xFFFF : 0);
  });
  MidiDocumentCore* doc = CurrentMidDoc();
  if (notifyPlayer && doc && !doc->consoleQuiet) doc->NotifyConsoles(kConsolePosition, 0);
  return pos;
}

void CMidiSequence::GetTempoAt(uint32_t* tempo, int32_t time) const {
  CMidiTrack* t0 = GetTrack(0);
  // Without a track 0 the output stays untouched, so callers preset it.
  if (!t0 || !tempo) return;
  CMetaEvent pattern(kMetaTempo, 0, nullptr);
  pattern.SetScorePosition(1);
  MidiSearchRecord s;
  s.track = t0;
  s.time = time;
  CMidiEvent* e = t0->GetEventAt(pattern.FindPosition(s));
  if (e && e->GetDataLength() >= 3) {
    const uint8_t* d = e->GetDataPointer();
    *tempo = (uint32_t{d[0]} << 16) | (uint32_t{d[1]} << 8) | d[2];
    return;
  }
  // With no usable event the tempo follows from the tick settings: 384 * 250000 / 192 = 500000.
  const MidiDocumentCore* doc = CurrentMidDoc();
  *tempo = static_cast<uint32_t>(WholeTicks(doc) * 250000u / StoredRate(doc));
}

void CMidiSequence::SetTimeSignature(int numerator, int power, int clocks, int thirtySeconds, int32_t time) {
  if (!GetTrack(0)) return;
  // power is the exponent of the denominator, so 6/8 is 6 and 3. Zeros for both write 4/4.
  if ((power & 0x80) || (numerator == 0 && power == 0)) power = 2;
  if (clocks == 0) clocks = WholeTicks(CurrentMidDoc()) >> power;
  const uint8_t data[4] = {static_cast<uint8_t>(numerator ? numerator : 4), static_cast<uint8_t>(power),
                           static_cast<uint8_t>(clocks), static_cast<uint8_t>(thirtySeconds ? thirtySeconds : 8)};
  CMetaEvent e(kMetaTimeSignature, 4, data);
  MergeConductor(*this, e, time);
}

void CMidiSequence::GetTimeSignatureAt(int* numerator, int* power, int* clocks, int* thirtySeconds, int32_t time) const {
  int num = 4, pow = 2, clk = 0, th = 8;
  if (CMidiTrack* t0 = GetTrack(0)) {
    CMetaEvent pattern(kMetaTimeSignature, 0, nullptr);
    MidiSearchRecord s;
    s.track = t0;
    s.time = time;
    CMidiEvent* e = t0->GetEventAt(pattern.FindPosition(s));
    if (e && e->GetDataLength() == 4) {
      const uint8_t* d = e->GetDataPointer();
      num = d[0];
      pow = d[1];
      clk = d[2];
      th = d[3];
      if (num == 0 && pow == 0) pow = 2;
    }
  }
  if (num == 0) num = 4;
  if (pow & 0x80) pow = 2;
  // The power byte can reach 127 here, and the cap keeps the shift within the width of int.
  if (clk == 0) clk = WholeTicks(CurrentMidDoc()) >> std::min(pow, 15);
  if (th == 0) th = 8;
  if (numerator) *numerator = num;
  if (power) *power = pow;
  if (clocks) *clocks = clk;
  if (thirtySeconds) *thirtySeconds = th;
}

void CMidiSequence::SetKeySignature(int sharpsOrFlats, bool minor, int32_t time) {
  if (CMidiTrack* t0 = GetTrack(0)) t0->SetKeySignature(sharpsOrFlats, minor, time);
}

void CMidiSequence::SetSmpteOffset(int hours, int minutes, int seconds, int frames, int subframes) {
  const uint8_t data[5] = {static_cast<uint8_t>(hours), static_cast<uint8_t>(minutes), static_cast<uint8_t>(seconds),
                           static_cast<uint8_t>(frames), static_cast<uint8_t>(subframes)};
  CMetaEvent e(kMetaSmpteOffset, 5, data);
  MergeConductor(*this, e, 0);
}

void CMidiSequence::ApplyTempo(int32_t time, uint32_t tempo, int numerator, int power) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  if (tempo == 0) GetTempoAt(&tempo, time);
  if (tempo == 0) tempo = 500000;
  // With time code the ticks per second are fixed and the whole note stretches: 750 ticks a second
  // at tempo 500000 give 1500 ticks. Otherwise the whole note is fixed and the rate follows: 384
  // ticks at 500000 give 192 a second.
  if (doc->timeCode) {
    if (!doc->tickRateCurrent) doc->tickRateCurrent = doc->tickRate;
    doc->wholeNoteTicksCurrent =
        static_cast<uint16_t>((uint64_t{doc->tickRateCurrent} * tempo * 4 + 500000) / 1000000);
  } else {
    if (!doc->wholeNoteTicksCurrent) doc->wholeNoteTicksCurrent = doc->wholeNoteTicks;
    doc->tickRateCurrent =
        static_cast<uint16_t>((uint64_t{doc->wholeNoteTicksCurrent} * 1000000 + 500000) / (uint64_t{tempo} * 4));
  }
  if (numerator == 0 || power == 0) GetTimeSignatureAt(&numerator, &power, nullptr, nullptr, time);
  doc->timeSigNumeratorCurrent = static_cast<uint8_t>(numerator);
  doc->timeSigPowerCurrent = static_cast<uint8_t>(power);
  // The start of the song also sets the base values that StoredRate and WholeTicks read.
  if (time == 0) {
    doc->tickRate = doc->tickRateCurrent;
    doc->wholeNoteTicks = doc->wholeNoteTicksCurrent;
    doc->timeSigNumerator = doc->timeSigNumeratorCurrent;
    doc->timeSigPower = doc->timeSigPowerCurrent;
  }
}

void CMidiSequence::FillMeasureEntry(CMeasureEvent& entry, int32_t start, uint32_t wholeNoteTempo, int numerator,
                                     int power, int key, bool minor) {
  MidiDocumentCore* doc = CurrentMidDoc();
  // INT_MAX marks an entry never filled. The old bounds are compared before they are overwritten,
  // so a play start or end on a measure edge moves along with that edge.
  const bool oldSet = entry.start != INT_MAX;
  const bool movesStart = doc && oldSet && doc->playStart == entry.start;
  const bool movesEnd = doc && oldSet && doc->playEnd == entry.start + entry.length;
  uint32_t whole, rate;
  // wholeNoteTempo is microseconds per whole note. 2000000 with 384 ticks gives a rate of 192, and
  // with time code a rate of 192 gives 384 ticks.
  if (doc && doc->timeCode) {
    rate = StoredRate(doc);
    whole = static_cast<uint32_t>(uint64_t{wholeNoteTempo} * rate / 1000000);
  } else {
    whole = WholeTicks(doc);
    rate = wholeNoteTempo ? static_cast<uint32_t>(uint64_t{whole} * 1000000 / wholeNoteTempo) : 192;
  }
  entry.beats = static_cast<uint8_t>(numerator);
  entry.key = static_cast<int8_t>(key);
  entry.start = start;
  entry.tickRate = static_cast<uint16_t>(rate);
  // 3/4 at 384 ticks gives 384 * 3 >> 2 = 288, and 6/8 gives the same through 384 * 6 >> 3.
  entry.length = static_cast<uint16_t>(whole * numerator >> std::min(power, 15));
  // Bits 0-2 hold the power and 0x20 marks minor, so 3/4 in minor is 0x22.
  entry.signature = static_cast<uint8_t>((power & 7) | (minor ? 0x20 : 0));
  if (movesStart) doc->playStart = entry.start;
  if (movesEnd) doc->playEnd = entry.start + entry.length;
}

// Walks the timing events of track 0 and lays measures up to each change with the values in force
// before it. Returns 0 and leaves the map alone if there is no track 0 or the document is quiet.
int CMidiSequence::BuildMeasureMap(CMeasureMap& map) {
  MidiDocumentCore* doc = CurrentMidDoc();
  CMidiTrack* t0 = GetTrack(0);
  if (!t0 || (doc && doc->consoleQuiet)) return 0;
  map.Lock();
  uint32_t tempo = 2000000;
  int numerator = 4, power = 2, key = 0;
  bool minor = false;
  int64_t sum = 0;
  int i = 0;
  // Lays whole measures until t is reached or passed, so a change inside a measure counts from the
  // next one: with 384-tick measures a change at 400 takes effect at 768.
  auto fillTo = [&](int64_t t) {
    while (sum < t) {
      // The old entry is the starting point, so that FillMeasureEntry can compare its former
      // bounds.
      CMeasureEvent* existing = i < map.GetCount() ? map.GetAt(i) : nullptr;
      CMeasureEvent entry = existing ? *existing : CMeasureEvent();
      FillMeasureEntry(entry, static_cast<int32_t>(sum), tempo, numerator, power, key, minor);
      if (entry.length == 0) entry.length = 1;  // a damaged signature must not stall the walk
      if (map.SetAt(entry, i) < 0) return false;
      sum += entry.length;
      ++i;
    }
    return true;
  };
  bool ok = true;
  for (ListPos p = t0->events().GetHeadPosition(); p && ok; p = t0->events().NextIndex(p)) {
    CMidiEvent::TimingChange c;
    if (!t0->GetEventAt(p)->GetTimingChange(&c)) continue;
    ok = fillTo(c.time);
    if (c.type == kMetaTempo) tempo = c.wholeNoteTempo ? c.wholeNoteTempo : tempo;
    else if (c.type == kMetaTimeSignature) {
      // An unusable signature is skipped and the last good one stays in force.
      if (c.numerator > 0 && c.power <= 7) {
        numerator = c.numerator;
        power = c.power;
      }
    } else {
      key = c.key;
      minor = c.minor;
    }
  }
  const int32_t length = doc ? doc->songLength : 0;
  // The map runs about one measure past the song: length 1000 in 4/4 aims at 1384 and ends at
  // 1536.
  if (ok) fillTo(int64_t{WholeTicks(doc)} * numerator / (1 << power) + length);
  map.TruncateFrom(i);
  map.set_map_end(static_cast<int32_t>(std::min<int64_t>(sum, INT_MAX)));
  map.Unlock();
  map.Compact();
  return 1;
}

int CMidiSequence::HasOverlappingNotes() const {
  for (CMidiTrack* t : tracks_)
    if (t && t->HasOverlappingNotes()) return 1;
  return 0;
}

void CMidiSequence::MergeAllOverlappingNotes() {
  BeginMidiUndoGroup(nullptr, 0);
  for (CMidiTrack* t : tracks_)
    if (t) t->MergeAllOverlappingNotes(nullptr);
  EndMidiUndoGroup(nullptr, 0);
}

void CMidiSequence::RemoveAll() {
  MidiDocumentCore* doc = CurrentMidDoc();
  // The selection lists events by pointer, so it is emptied before the tracks holding them are
  // deleted.
  DeselectAll();
  selection_.RemoveAll();
  undo_.RemoveAll();
  redo_.RemoveAll();
  while (!tracks_.empty()) {
    CMidiTrack* t = tracks_.back();
    // Track numbers equal array indices, so the number is taken before the pop. The track has left
    // the array before the consoles hear of it.
    const int number = static_cast<int>(tracks_.size()) - 1;
    tracks_.pop_back();
    if (!t) continue;
    delete t;
    if (doc && !doc->consoleQuiet) doc->NotifyConsoles(kConsoleTrackRemoved, number);
  }
  for (CMidiTrack* t : aux_) delete t;
  aux_.clear();
  header_ = CMidiFileHeader();
  riff_ = MMCKINFO{};
  useCount.fill(0);
  markedCount.fill(0);
  useMask = 0;
  if (doc) {
    doc->timeCode = 0;
    doc->wholeNoteTicks = doc->wholeNoteTicksCurrent = 384;
    doc->tickRate = doc->tickRateCurrent = 192;
    doc->snapStep = 24;
    doc->selStart = doc->selEnd = 0;
    doc->playStart = doc->playEnd = doc->playRangeMark = INT_MAX;
    doc->songLength = 0;
  }
  UpdateDivision();
}
