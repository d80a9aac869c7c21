/*
 * Reads one measure's settings into plain values for a dialog and writes the edited values back.
 * MeasureSettingsOf fills the values; ApplyMeasureSettings takes both the shown and the chosen
 * set, and for key, time signature, tempo and punch points acts only on differences. Marks and
 * jumps go straight into the measure map under its lock, while key, time signature and tempo go
 * into the sequence as one undo group. The play range follows, and last the views are told which
 * measures to redraw. Fine and the jump are kept on the measure after the edited one, so both
 * functions work on a pair of entries.
 */
#include "midi_views/measure_settings_apply.h"

#include <algorithm>
#include <climits>

#include "midi/model/measure_map.h"
#include "midi/model/midi_sequence.h"
#include "playback/midi_doc_base.h"

namespace {

// Indexed by jumpKind, so the order must stay that of the dialog's first three kinds.
constexpr uint16_t kJumpTargets[3] = {CMeasureEvent::kDaCapo, CMeasureEvent::kDalSegno, CMeasureEvent::kToCoda};

void SetMark(CMeasureEvent& m, uint8_t mark, bool on) {
  m.marks = static_cast<uint8_t>(on ? (m.marks | mark) : (m.marks & ~mark));
}

// Quarter beats a minute of a measure: 60,000,000 over the length of a quarter in microseconds.
int MeasureTempo(const CMeasureEvent& m) {
  if (m.beats == 0 || m.tickRate == 0) return 0;
  // The shifted product over the beats is a whole note in ticks, and 250000 / tickRate turns a
  // quarter of it into microseconds. A 4/4 measure of 1920 ticks at rate 960 gives 1920 * 250000 /
  // 960 = 500000, hence tempo 120. Adding half the divisor in the next line rounds to the nearest
  // tempo.
  const int64_t quarter = (int64_t{1} << (m.signature & 7)) * m.length / m.beats * 250000 / m.tickRate;
  return quarter > 0 ? static_cast<int>((60000000 + quarter / 2) / quarter) : 0;
}

}  // namespace

MeasureSettingsValues MeasureSettingsOf(MidiDocBase& doc, int measure) {
  MeasureSettingsValues v;
  CMeasureMap& map = doc.measureMap;
  if (measure < 0 || measure >= map.GetCount()) return v;
  map.Lock();
  // Both entries are copied under the lock, so the rest can read them after it is released. For
  // the last measure the second copy is the measure itself.
  const CMeasureEvent m = *map.GetAt(measure);
  const CMeasureEvent n = *map.GetAt(std::min(measure + 1, map.GetCount() - 1));
  map.Unlock();
  v.tempo = MeasureTempo(m);
  v.numeratorIndex = m.beats - 1;
  v.denominatorIndex = m.signature & 7;
  // Keys from -7 to 7 become list indexes 0 to 14; ApplyMeasureSettings subtracts the 7 again.
  v.keyIndex = std::clamp(int{m.key}, -7, 7) + 7;
  v.mode = m.signature & 0x20 ? 1 : 0;
  v.punchIn = m.start == doc.playStart;
  v.punchOut = m.End() == doc.playEnd;
  v.endingFirst = m.marks & CMeasureEvent::kEndingStart;
  v.endingLast = m.marks & CMeasureEvent::kEndingEnd;
  v.endingPasses = m.endingPasses;
  v.fine = n.marks & CMeasureEvent::kFine;
  v.segno = m.marks & CMeasureEvent::kSegno;
  v.coda = m.marks & CMeasureEvent::kCoda;
  v.repeatFirst = m.marks & CMeasureEvent::kRepeatStart;
  v.repeatLast = m.marks & CMeasureEvent::kRepeatEnd;
  v.passes = m.passes;
  v.jump = !(n.jumpTarget & CMeasureEvent::kJumpTaken);
  if (v.jump) {
    switch (n.jumpTarget) {
      case CMeasureEvent::kDaCapo: v.jumpKind = MeasureSettingsValues::kDaCapo; break;
      case CMeasureEvent::kDalSegno: v.jumpKind = MeasureSettingsValues::kDalSegno; break;
      case CMeasureEvent::kToCoda: v.jumpKind = MeasureSettingsValues::kToCoda; break;
      case CMeasureEvent::kToFine: break;  // not offered: the dialog proposes a measure
      default:
        v.jumpKind = MeasureSettingsValues::kToMeasure;
        // Stored targets count measures from 0, the dialog from 1.
        v.toMeasure = n.jumpTarget + 1;
    }
  }
  v.alFine = n.jumpCondition & 16;
  v.alSegno = n.jumpCondition & 32;
  v.alCoda = n.jumpCondition & 64;
  v.onPass = n.jumpPass != 0;
  v.onPassNumber = n.jumpPass;
  return v;
}

void ApplyMeasureSettings(MidiDocBase& doc, int measure, const MeasureSettingsValues& shown,
                          const MeasureSettingsValues& chosen) {
  CMeasureMap& map = doc.measureMap;
  if (measure < 0 || measure >= map.GetCount()) return;
  SetCurrentMidDoc(&doc);
  const int next = std::min(measure + 1, map.GetCount() - 1);
  // The marks and the jump, without undo.
  map.Lock();
  CMeasureEvent& m = *map.GetAt(measure);
  CMeasureEvent& n = *map.GetAt(next);
  SetMark(m, CMeasureEvent::kEndingStart, chosen.endingFirst);
  // The passes are cleared together with their mark, so no ending numbers stay behind on a measure
  // without an ending.
  m.endingPasses = chosen.endingFirst ? chosen.endingPasses : 0;
  SetMark(m, CMeasureEvent::kEndingEnd, chosen.endingLast);
  SetMark(n, CMeasureEvent::kFine, chosen.fine);
  SetMark(m, CMeasureEvent::kSegno, chosen.segno);
  SetMark(m, CMeasureEvent::kCoda, chosen.coda);
  SetMark(m, CMeasureEvent::kRepeatStart, chosen.repeatFirst);
  m.passes = static_cast<uint8_t>(chosen.repeatFirst ? std::clamp(chosen.passes, 0, 255) : 0);
  SetMark(m, CMeasureEvent::kRepeatEnd, chosen.repeatLast);
  if (chosen.alFine) n.jumpCondition = 16;
  if (chosen.alSegno) n.jumpCondition = 32;
  if (chosen.alCoda) n.jumpCondition = 64;
  if (chosen.jump) {
    // A stored pass of 0 means no particular pass, which is how MeasureSettingsOf reads it back.
    n.jumpPass = static_cast<uint16_t>(chosen.onPass ? std::clamp(chosen.onPassNumber, 0, 0xFFFF) : 0);
    if (chosen.jumpKind >= 0 && chosen.jumpKind < 3)
      n.jumpTarget = kJumpTargets[chosen.jumpKind];
    else  // a measure number beyond the map's jump codes is refused as "no jump"
      n.jumpTarget = chosen.toMeasure >= 1 && chosen.toMeasure <= CMeasureMap::kMaxMeasures
                         ? static_cast<uint16_t>(chosen.toMeasure - 1)
                         : uint16_t{CMeasureEvent::kNoJump};
  } else {
    n.jumpPass = 0;
    n.jumpTarget = CMeasureEvent::kNoJump;
  }
  // Copied while the lock is held, because m and n refer into the map and must not be used after
  // it is released.
  const int32_t start = m.start, end = m.End();
  map.Unlock();

  // Key, time signature and tempo at the measure's start, in one undo group.
  CMidiSequence& song = doc.sequence;
  bool written = false;
  BeginMidiUndoGroup(nullptr, 0);
  // Comparing with the shown values keeps untouched fields from writing events. That matters for
  // the tempo, which is shown rounded: writing it back unasked would shift a tempo that is not a
  // whole number.
  if (chosen.keyIndex != shown.keyIndex || chosen.mode != shown.mode) {
    song.SetKeySignature(std::clamp(chosen.keyIndex, 0, 14) - 7, chosen.mode == 1, start);
    written = true;
  }
  if (chosen.numeratorIndex != shown.numeratorIndex || chosen.denominatorIndex != shown.denominatorIndex) {
    int numerator = 4, power = 2, clocks = 0, thirtySeconds = 8;
    // Fetches the signature in force so that its clocks and thirty-seconds carry over; only the
    // numerator and denominator come from the dialog.
    song.GetTimeSignatureAt(&numerator, &power, &clocks, &thirtySeconds, start);
    song.SetTimeSignature(std::clamp(chosen.numeratorIndex + 1, 1, 32), std::clamp(chosen.denominatorIndex, 0, 6), clocks,
                          thirtySeconds, start);
    written = true;
  }
  if (chosen.tempo != shown.tempo && chosen.tempo > 0) {
    // Microseconds per quarter, rounded: 120 gives 500000 and 90 gives 666667.
    const auto tempo = static_cast<uint32_t>((60000000 + chosen.tempo / 2) / chosen.tempo);
    const ListPos pos = song.SetTempo(tempo, start);
    // A position of 0 or kListEnd does not count as a written event.
    written = written || (pos != 0 && pos != kListEnd);
  }
  EndMidiUndoGroup(nullptr, written ? 1 : 0);
  if (written) {
    // The used area is brought up to date before the views hear of the change.
    doc.UpdateUsedAreaEnd();
    CMidiUpdateHint all;
    all.track = 127;
    doc.NotifyViews(nullptr, kUpdateSongLength, &all);
    if (!doc.consoleQuiet) doc.NotifyConsoles(kConsolePosition, 0);
    doc.SetModifiedFlag(true);
  }

  // Punch in and Punch out move the play range.
  const int32_t oldStart = doc.playStart, oldEnd = doc.playEnd;
  if (chosen.punchIn != shown.punchIn) {
    // INT_MAX stands for an unset end of the play range. A new start at 3840 with the old end at
    // 1920 would leave an empty range, so the end is dropped; the punch out below does the same to
    // the start.
    doc.playStart = chosen.punchIn ? start : INT_MAX;
    if (doc.playStart != INT_MAX && doc.playEnd != INT_MAX && doc.playStart >= doc.playEnd) doc.playEnd = INT_MAX;
  }
  if (chosen.punchOut != shown.punchOut) {
    doc.playEnd = chosen.punchOut ? end : INT_MAX;
    if (doc.playEnd != INT_MAX && doc.playStart != INT_MAX && doc.playEnd <= doc.playStart) doc.playStart = INT_MAX;
  }

  // The measure, and those at the play range's old and new ends, are drawn again.
  map.Lock();
  CMidiUpdateHint marks;
  marks.track = 127;
  auto add = [&](int index) {
    if (index < 0 || index >= map.GetCount()) return;
    CMidiObject* entry = map.GetAt(index);
    // Several ticks can fall into the same measure, so an entry already listed is not added twice.
    if (std::find(marks.objects.begin(), marks.objects.end(), entry) == marks.objects.end()) marks.objects.push_back(entry);
  };
  add(measure);
  // An end tick is the first tick after its measure: for an end at 3840 the search uses 3839,
  // which finds the measure that closes there rather than the next one.
  for (const int32_t tick : {oldStart, oldEnd, doc.playStart, doc.playEnd})
    if (tick != INT_MAX) add(map.FindByTick(tick == oldEnd || tick == doc.playEnd ? std::max(0, tick - 1) : tick));
  // Sent with the lock still held, because the hint carries pointers to entries of the map.
  doc.NotifyViews(nullptr, kUpdateMeasure, &marks);
  map.Unlock();
}
