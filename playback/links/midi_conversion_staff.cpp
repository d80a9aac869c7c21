// Writing one staff of a converted song: note values, dots, ties and rests, then measure by
// measure the barlines, clefs, key and time signatures, chords with their accidentals, beams,
// triplets and lyrics, through the insertion operations of the palette tools.
#include <algorithm>
#include <climits>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "platform/bytes.h"
#include "playback/links/midi_conversion.h"
#include "playback/midi_doc_base.h"
#include "score/document/emf_score.h"
#include "score/document/styled_text.h"
#include "score/engine/record_walk.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_editing.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/signs.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"
#include "shell/progress_dialog.h"

namespace {

// Value codes run from 2 for a whole note, 3 for a half and 4 for a quarter up to 9 here, one code
// for each halving.
constexpr int kShortestValue = 9;  // a 128th

// A length counts as a triplet when it divides the whole note exactly and the quotient is a
// multiple of 3. With 1920 ticks to the whole note, 160 gives 12 and passes, while 240 gives 8 and
// does not.
bool IsTriplet(int32_t wholeNoteTicks, int32_t length) {
  return length > 0 && wholeNoteTicks % length == 0 && (wholeNoteTicks / length) % 3 == 0;
}

ConversionItem* NewRest(int32_t start, int32_t end, int measure) {
  auto* rest = new ConversionItem;
  rest->kind = ConversionItem::kRest;
  rest->start = start;
  rest->end = end;
  rest->measure = measure;
  return rest;
}

// The search stops at the next measure marker, so the item stays in its measure. At equal starts
// the higher key goes first, which keeps the cut-off pieces of one chord side by side in the order
// AssignNoteValues needs to recognise them as a chord.
void InsertInOrder(std::vector<ConversionItem*>& items, size_t from, ConversionItem* item) {
  size_t i = from;
  while (i < items.size() && !items[i]->IsMarker() &&
         (items[i]->start < item->start || (items[i]->start == item->start && items[i]->key >= item->key)))
    ++i;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), item);
}

}  // namespace

// Sets the item's value, dots and triplet flag, and returns the ticks they leave uncovered, for
// the caller to turn into a further tied note or rest. With a whole note of 1920 ticks and a grid
// of 120, a length of 600 becomes a quarter and returns 120, while 840 becomes a double-dotted
// quarter and returns 0.
int32_t NoteValueOfLength(const MidiConversionContext& ctx, ConversionItem& item) {
  const int32_t whole = std::max<int32_t>(1, ctx.wholeNoteTicks);
  int32_t length = item.PositiveLength();
  item.triplet = ctx.tuplets && IsTriplet(whole, length);
  // A triplet is written as the value half as long again: 160 ticks are looked up as 240, an
  // eighth.
  if (item.triplet) length = length * 3 / 2;
  // The slack lets a slightly short note keep its full value. With a slack of 30, a length of 460
  // is still taken as a quarter of 480 and not as a dotted eighth.
  const int32_t slack = std::max<int32_t>(1, ctx.durationGrid / 4);
  // Codes past the shortest value the score holds are clamped to it.
  int n = 0;
  while (n < kShortestValue - 2 && int64_t{length + slack} * (int64_t{1} << n) < whole) ++n;
  // The value can exceed the length by up to the slack, so the difference below may be negative;
  // the return turns that into 0.
  const int32_t value = whole >> n;
  item.value = static_cast<int8_t>(n + 2);
  item.dots = 0;
  int32_t left = length - value;
  // Each dot needs its full ticks to be present, and the tests on the value itself keep a dot from
  // being worth 0 ticks. At most two dots are given.
  if (left >= value / 2 && value >= 2) {
    ++item.dots;
    left -= value / 2;
    if (left >= value / 4 && value >= 4) {
      ++item.dots;
      left -= value / 4;
    }
  }
  // Back from written length to ticks of the song, because the caller subtracts the result from
  // the item's end.
  if (item.triplet) left = left * 2 / 3;
  return std::max<int32_t>(0, left);
}

// Rebuilds each voice as a gapless row of writable values: gaps become rests, notes too long for
// one value become tied pieces, and notes with equal start and end become chords. It works on a
// copy of the item pointers and relinks the list at the end, so the list itself must not be walked
// inside the loop, where items are deleted and added.
void AssignNoteValues(MidiConversionContext& ctx, ConversionVoices& voices, int voiceCount) {
  const int32_t grid = std::max<int32_t>(1, ctx.durationGrid);
  for (int v = 0; v < std::min(voiceCount, 4); ++v) {
    std::vector<ConversionItem*> items = voices[v].items.Items();
    std::vector<ConversionItem*> out;
    out.reserve(items.size() * 2);
    const ConversionItem* marker = nullptr;
    int32_t filled = 0;
    ConversionItem* previous = nullptr;
    // Rests over [from, to), each as long as a value with dots can be.
    auto rests = [&](int32_t from, int32_t to, int measure) {
      // Gaps of up to a quarter of the grid are taken as inexact playing and get no rest. With a
      // whole note of 1920 ticks and a grid of 120, a gap of 600 gives a quarter rest over 480
      // ticks, then a sixteenth over the other 120.
      while (to - from > grid / 4) {
        ConversionItem* rest = NewRest(from, to, measure);
        const int32_t remainder = NoteValueOfLength(ctx, *rest);
        // A smaller remainder is swallowed by this rest, whose end then stays at the end of the
        // gap and finishes the loop.
        if (remainder >= grid / 2 && remainder > 0) rest->end = to - remainder;
        out.push_back(rest);
        from = rest->end;
      }
    };
    // A measure is filled to its end when the marker after it is reached. Nothing closes it after
    // the loop, so the last measure needs a marker behind it as well; that closing marker,
    // numbered measureCount or more, gets no rests of its own.
    auto closeMeasure = [&] {
      if (marker && marker->measure < ctx.measureCount) rests(filled, marker->end, marker->measure);
    };
    // The loop goes by index and reads the size afresh because pieces are inserted into the vector
    // while it runs.
    for (size_t i = 0; i < items.size(); ++i) {
      ConversionItem* item = items[i];
      if (item->IsMarker()) {
        closeMeasure();
        marker = item;
        filled = item->start;
        previous = nullptr;
        out.push_back(item);
        continue;
      }
      // A note without length is freed here and left out of the new row.
      if (item->IsNote() && item->Length() <= 0) {
        delete item;
        continue;
      }
      if (item->start - filled > grid / 4) rests(filled, item->start, item->measure);
      const int32_t remainder = NoteValueOfLength(ctx, *item);
      // A remainder under half the grid is dropped rather than written as a tiny tied note. The
      // test against 0 matters when the grid is 1: half of it is then 0, and a note that fits
      // exactly would be tied to an empty piece.
      if (remainder >= grid / 2 && remainder > 0) {
        const int32_t cut = item->end - remainder;
        ConversionItem* piece;
        if (item->IsNote()) {
          piece = item->Piece(cut);
          // The piece inherits the tie the whole note had, and the shortened note is then tied to
          // the piece, so a chain of ties stays unbroken. The lyric stays with the first part, or
          // the syllable would be written twice.
          piece->tied = item->tied;
          piece->lyric.clear();
          item->tied = ConversionItem::kTied;
        } else {
          piece = NewRest(cut, item->end, item->measure);
        }
        piece->measure = item->measure;
        item->end = cut;
        // The piece goes back into the row still to be processed, so it gets its own value there
        // and is cut again if it is still too long.
        InsertInOrder(items, i + 1, piece);
      }
      if (item->IsNote()) {
        // Whole notes, code 2, have no stem. Voice 0 has its stems up and the other voices down; a
        // measure with notes in one voice only has them turned by pitch later.
        if (item->value != 2) {
          item->stemFlags = v == 0 ? ConversionItem::kStemUp : ConversionItem::kStemDown;
          // Eighths and shorter carry a flag. The beam count starts at code 7 with 1 and reaches 3
          // at code 9.
          if (item->value > 4) {
            item->stemFlags |= ConversionItem::kFlag;
            item->rightBeam = static_cast<uint8_t>(std::max(0, item->value - 6));
          }
        }
        // Further notes of a chord are marked by a negative value, which the writing code reads as
        // "add to the chord before". The comparison follows the cutting, so it sees the final
        // ends; notes of one chord have equal lengths and were cut alike. The first note stays the
        // reference for the whole chord.
        if (previous && previous->IsNote() && previous->start == item->start && previous->end == item->end) {
          item->value = static_cast<int8_t>(-std::abs(item->value));
          item->dots = 0;
          item->stemFlags = previous->stemFlags;
        } else {
          previous = item;
        }
      } else {
        previous = nullptr;
      }
      // The maximum keeps a short note under a longer one from moving the filled point back, which
      // would produce rests over time that already sounds.
      filled = std::max(filled, item->end);
      out.push_back(item);
    }
    voices[v].items.Relink(out);
  }
  if (ctx.divideByBeats) SplitRestsAtBeats(ctx, voices, voiceCount);
}

// Cuts a rest that starts off the beat at the next beat, so that the beat stays visible. With
// beats of 480 ticks, a rest from 240 to 960 becomes an eighth rest and a quarter rest.
void SplitRestsAtBeats(MidiConversionContext& ctx, ConversionVoices& voices, int voiceCount) {
  for (int v = 0; v < std::min(voiceCount, 4); ++v) {
    std::vector<ConversionItem*> items = voices[v].items.Items();
    const ConversionItem* marker = nullptr;
    int32_t beat = ctx.wholeNoteTicks / 4;
    for (size_t i = 0; i < items.size(); ++i) {
      ConversionItem* item = items[i];
      if (item->IsMarker()) {
        marker = item;
        int denominator = 4;
        if (ctx.doc)
          if (CMeasureEvent* m = ctx.doc->measureMap.GetAt(item->measure)) denominator = 1 << (m->signature & 7);
        beat = std::max<int32_t>(1, ctx.wholeNoteTicks / denominator);
        continue;
      }
      // Triplet rests stay whole, since cutting them would spoil the 3:2 group they belong to.
      if (!marker || !item->IsRest() || item->triplet) continue;
      const int32_t offset = item->start - marker->start;
      if (offset % beat == 0) continue;
      const int32_t nextBeat = marker->start + (offset / beat + 1) * beat;
      if (nextBeat >= item->end) continue;
      ConversionItem* rest = NewRest(nextBeat, item->end, item->measure);
      item->end = nextBeat;
      // Both parts have new lengths, so the value and dots worked out for the uncut rest no longer
      // hold.
      NoteValueOfLength(ctx, *item);
      NoteValueOfLength(ctx, *rest);
      // The new rest starts on a beat, so the next pass of the loop leaves it as it is and each
      // rest is cut at most once.
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(i + 1), rest);
    }
    voices[v].items.Relink(items);
  }
}

// ---- Spelling ----

void SetKeyAccidentals(AccidentalTable& table, int key) {
  table.fill(0);
  static constexpr int kSharpOrder[7] = {5, 0, 7, 2, 9, 4, 11};  // F C G D A E B
  static constexpr int kFlatOrder[7] = {11, 4, 9, 2, 7, 0, 5};   // B E A D G C F
  const int n = std::min(7, std::abs(key));
  for (int octave = 0; octave < 11; ++octave)
    for (int i = 0; i < n; ++i) {
      const int k = octave * 12 + (key > 0 ? kSharpOrder[i] : kFlatOrder[i]);
      if (k < static_cast<int>(table.size())) table[static_cast<size_t>(k)] = key > 0 ? 128 : 32;
    }
}

// The accidentals table has 11 octaves, so that keys 120 to 127 (octave 10) have their places.
int SpellPitch(AccidentalTable& table, int key, int signatureKey, int clef, int* accidental) {
  // Clamping keeps the table index and the octave within the 11 octaves.
  key = std::clamp(key, 0, 127);
  const int octave = key / 12, p = key % 12;
  // Turns the semitone into a step from C = 0 to B = 6. The extra 1 from F on makes up for the
  // missing black key between E and F; a black key gets the step of the natural below it.
  int step = (p > 4 ? p + 1 : p) / 2;
  static constexpr bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
  static constexpr int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};
  *accidental = 0;
  if (!kBlack[p]) {
    uint8_t& slot = table[static_cast<size_t>(octave * 12 + p)];
    // A natural is needed only where the signature or an earlier note altered this very step and
    // octave. Storing 8 keeps the next such note from getting the sign again.
    if (slot == 128 || slot == 32) {
      *accidental = 8;
      slot = 8;
    }
  } else if (signatureKey < 0) {
    // The flat of the step above.
    int o = octave, s = step + 1;
    if (s > 6) s = 0, ++o;
    // A black key in a flat signature is written one step higher: key 70 goes from A to B. Its
    // table entry is therefore that of the upper natural.
    step = s;
    const size_t at = static_cast<size_t>(std::min(10, o) * 12 + kNatural[s]);
    if (table[at] != 32) *accidental = 32, table[at] = 32;
    const int base = clef == 2 ? 33 : 45;
    return base - 7 * o - step;
  } else {
    // Without flats in the signature, and so also in C major, black keys are written as sharps.
    const size_t at = static_cast<size_t>(octave * 12 + kNatural[step]);
    if (table[at] != 128) *accidental = 128, table[at] = 128;
  }
  // The base is chosen so that the top line comes out as 0: key 77 (F) for the other clefs, key 57
  // (A) for clef 2. Middle C, key 60, gives 45 - 35 - 0 = 10 steps below the top with base 45.
  const int base = clef == 2 ? 33 : 45;
  return base - 7 * octave - step;
}

// ---- Placing ----

namespace {

// How far left of its point a converted chord stands: a quarter, a sixty-fourth and an eighth of
// the staff size, each rounded.
int ChordShift(int staffSize) { return (staffSize + 2) / 4 + (staffSize + 32) / 64 + (staffSize + 4) / 8; }

// The state for writing one staff. The rectangle changes with each system and the accidentals with
// each measure, while the context is shared by reference, so x positions found on the first staff
// reach the staves written after it. Records hold x relative to the staff; the methods add or
// subtract staff.left to work in page x.
struct StaffWriter {
  MidiConversionContext& ctx;
  CScoreEngine& score;
  ScoreHeader* h;
  ShortRect staff{};
  AccidentalTable accidentals{};

  int Top() const { return staff.top; }
  ShortPoint At(int x, int steps) const {
    return ShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(staff.top + steps * ctx.noteStep)};
  }
  // The right edge of a record of the staff in page x; -1 when none.
  int RightOf(int offset) {
    const uint8_t* rec = offset >= 0 ? StreamRecordAt(CursorStream(h, 0), offset) : nullptr;
    return rec ? record::Extent(const_cast<uint8_t*>(rec))->right + staff.left : -1;
  }
  void MovePast(int measure, int offset) {
    // Only the first staff moves the room forward. The later staves read the same table, which
    // keeps notes of equal time in line across the system.
    if (!FirstStaff()) return;
    const int right = RightOf(offset);
    if (right > 0) ctx.nextX[static_cast<size_t>(measure)] =
        std::max(ctx.nextX[static_cast<size_t>(measure)], right + ctx.noteStep);
  }

  bool FirstStaff() const { return ctx.staffIndex == 0; }

  // Where a chord column of the staff stands: its anchor x on the page.
  int ColumnX(int column) {
    const uint8_t* rec = StreamRecordAt(CursorStream(h, 0), column);
    return rec ? RecordGetX(rec) + staff.left : INT_MIN;
  }

  // Places a chord column with its stems so that it stands at `target`, lays it out again and keeps
  // it as the row's chord; where it then stands.
  int PositionChord(int column, int target) {
    // The move is relative, so the current place is read first. Laying the chord out again can
    // shift it, hence the place is read a second time for the caller instead of assuming the
    // target was met.
    const int at = ColumnX(column);
    if (at == INT_MIN) return at;
    if (at != target) score.MoveColumnBy(column, target - at, 0, nullptr);
    score.RelayoutChord(column, 1, 0, 0);
    if (StaffSlot* slot = CursorSlot(h, 0)) slot->chord = column;
    return ColumnX(column);
  }

  // The anchor x of the first column or barline after a column; INT_MAX when none.
  int NextStandAfter(int column) {
    int found = INT_MAX;
    ForEachRecord(CursorStream(h, 0), column, [&](int offset, uint8_t* rec) {
      if (offset == column) return true;
      const int kind = RecordGetKind(rec);
      if (kind != kKindVrte && kind != kKindGrcn && kind != kKindBarl && kind != kKindSend) return true;
      if (kind != kKindSend) found = RecordGetX(rec) + staff.left;
      return false;
    });
    return found;
  }

  // The measure's first chord, when it stands left of the room after barline, clef and
  // signatures, is placed further right a unit at a time until it stands there; it never passes
  // the column or barline after it.
  void NudgeFirstChord(int column, int nextX) {
    const int before = column >= 0 ? ColumnX(column) : INT_MIN;
    if (before == INT_MIN || before >= nextX) return;
    // The limit is never left of where the chord already stands, so a crowded measure cannot push
    // it backwards.
    const int limit = std::max(before, NextStandAfter(column) - 1);
    int x = nextX;
    int at = PositionChord(column, x);
    // Asking for an x need not give that x, so the request grows by one unit per try; the staff
    // size bounds the number of tries.
    for (int tries = 0; at < nextX && tries < ctx.staffSize; ++tries) at = PositionChord(column, ++x);
    // Takes back the overshoot: with a limit of 102 and the chord at 105, it is asked for 3 units
    // further left.
    if (at > limit) PositionChord(column, x - (at - limit));
  }

  void PlaceBarline(int x, bool last) {
    if (!FirstStaff()) return;
    const int offset = SystemInsertBarline(h, At(x, 0), last ? kBarFinal : kBarSingle);
    if (offset >= 0) score.PlaceBarline(offset);
  }

  void PlaceClef(int measure, int clef, int x, bool insert) {
    // Both calls get page x, whereas the engine's PlaceClef below takes x from the left edge of
    // the staff.
    const int offset = insert ? StaffInsertClef(h, At(x, 0), clef) : StaffPlaceClef(h, At(x, 0), clef);
    ctx.placedClef = clef;
    if (offset >= 0) {
      score.PlaceClef(offset, x - staff.left, 0);
      MovePast(measure, offset);
    }
  }

  // The key signature of a track at a tick, read once per track: a lookup per measure of every
  // staff would walk the track each time.
  int TrackKey(int track, int32_t tick) {
    auto found = std::find_if(ctx.keyChanges.begin(), ctx.keyChanges.end(), [track](const auto& e) { return e.first == track; });
    if (found == ctx.keyChanges.end()) {
      std::vector<std::pair<int32_t, int>> changes;
      if (CMidiTrack* t = ctx.doc ? ctx.doc->sequence.GetTrack(track) : nullptr) {
        for (ListPos pos = t->events().GetHeadPosition(); pos; pos = t->events().NextIndex(pos)) {
          CMidiEvent* e = t->GetEventAt(pos);
          // The first data byte is the signature as a signed count: 2 means two sharps and 0xFF,
          // read as -1, one flat.
          if (e && e->IsMetaType(kMetaKeySignature) && e->GetDataLength() == 2)
            changes.emplace_back(e->GetTime(), static_cast<int8_t>(e->GetDataPointer()[0]));
        }
      }
      ctx.keyChanges.emplace_back(track, std::move(changes));
      // Appending can move the vector's storage, so the iterator is taken anew. A track that does
      // not exist is cached with an empty list and gives key 0.
      found = ctx.keyChanges.end() - 1;
    }
    int key = 0;
    // The last change at or before the tick wins. Stopping at the first later one relies on the
    // changes being in time order.
    for (const auto& [at, value] : found->second) {
      if (at > tick) break;
      key = value;
    }
    return key;
  }

  int KeyAt(int track, int32_t tick) {
    const int own = ctx.singleTrack ? ctx.firstTrack : track;
    int key = TrackKey(own, tick);
    // Key 0 stands both for "no signature" and for C major, so a track showing 0 takes the first
    // track's key.
    if (key == 0 && !ctx.singleTrack) key = TrackKey(ctx.firstTrack, tick);
    return std::clamp(key, -7, 7);
  }

  void PlaceKey(int track, int measure, int x, bool systemWide) {
    const int32_t tick = ctx.doc->measureMap.GetStart(measure);
    const int key = KeyAt(track, tick);
    const int32_t previous = measure > 0 ? ctx.doc->measureMap.GetStart(measure - 1) : 0;
    const int before = measure > 0 ? KeyAt(track, previous) : 0;
    // Set before the early returns, since spelling needs the key even when no signature is drawn.
    ctx.key = key;
    if (FirstStaff()) {
      ctx.keyX[static_cast<size_t>(measure)] = x;
    } else {
      // A further staff, at a system start: the first staff's system-wide signature (at the song's
      // start or a change of key) stands on it already; at a later system each staff shows its own,
      // where the first staff's stands.
      const int first = KeyAt(ctx.firstTrack, tick);
      if (key == first && (measure == 0 || first != KeyAt(ctx.firstTrack, previous))) return;
      x = ctx.keyX[static_cast<size_t>(measure)];
    }
    if (key == 0 && before == 0) return;
    // A change to no accidentals also comes through here and is placed as a flat signature with a
    // count of 0.
    const int type = key > 0 ? key_sig::kSharps : key_sig::kFlats;
    int offset;
    if (systemWide && (measure == 0 || key != before))
      offset = SystemSetKeySignature(h, At(x, 0), type, std::abs(key));
    else
      offset = StaffPlaceKeySignature(h, At(x, 0), type, std::abs(key));
    if (offset >= 0) MovePast(measure, offset);
  }

  // The time signature for the measure when it changes; 1 when one was placed.
  int PlaceTime(int measure, int x) {
    if (!FirstStaff()) return 0;
    CMeasureMap& map = ctx.doc->measureMap;
    auto signature = [&](int m, int* num, int* den) {
      *num = 4, *den = 4;
      if (CMeasureEvent* e = map.GetAt(m)) *num = e->beats, *den = 1 << (e->signature & 7);
    };
    int num, den;
    signature(measure, &num, &den);
    const int last = ctx.measureCount - 1;
    // A pickup measure and the short last measure that completes it are both counted as full. In a
    // 4/4 song with 1 beat first and 3 last, 3 + 1 equals the 4 of the second measure, so the song
    // opens with 4/4 and no 3/4 appears at the end. With fewer than three measures there is no
    // full one to compare with.
    if (ctx.measureCount > 2) {
      int n1, d1, n2, d2;
      if (measure == 0) {
        signature(1, &n1, &d1);
        signature(last, &n2, &d2);
        if (d1 == den && d2 == den && n2 + num == n1) num = n1;
      } else if (measure == last) {
        signature(0, &n1, &d1);
        signature(1, &n2, &d2);
        if (d1 == den && d2 == den && n1 + num == n2) num = n2;
      }
    }
    // The signature last placed is kept in the context, so an unchanged one is not repeated at the
    // start of each system.
    if (num == ctx.placedNumerator && den == ctx.placedDenominator) return 0;
    ctx.placedNumerator = num;
    ctx.placedDenominator = den;
    const int offset = SystemInsertTimeSignature(h, At(x, 0), num, den, 0);
    ctx.beatTicks = ctx.wholeNoteTicks / std::max(1, den);
    if (offset >= 0) MovePast(measure, offset);
    return 1;
  }
};

void PlaceLyric(CScoreEngine& score, int column, const ConversionItem& item) {
  if (item.lyric.isEmpty() || column < 0) return;
  CChordCursor chord(&score, 0, column);
  CStyledText lyric("");
  for (const QString& line : item.lyric) {
    const QByteArray text = line.toLatin1();
    lyric.AppendLine(text.constData(), static_cast<uint8_t>(item.lyricStyle));
  }
  chord.SetLyricText(lyric.Encoded().c_str());
  chord.SetLyricStyleIndex(1);
}

// Writes the items of one measure of every voice.
void WriteMeasureItems(StaffWriter& w, ConversionVoices& voices, int voiceCount, int measure, int32_t ms, int32_t me,
                       bool oneVoiceHere) {
  MidiConversionContext& ctx = w.ctx;
  // Accidentals last for one measure, so the table starts again from the signature here.
  SetKeyAccidentals(w.accidentals, ctx.key);
  std::array<ConversionItem*, 4> at{};
  for (int v = 0; v < voiceCount; ++v) {
    ConversionItem* p = voices[v].items.Head();
    while (p && !(p->IsMarker() && p->measure == measure)) p = p->next;
    at[v] = p ? p->next : nullptr;
  }
  const int nextX = ctx.nextX[static_cast<size_t>(measure)];
  // Chords are inserted where they will stand, so that later voices join them.
  const int shift = ChordShift(ctx.staffSize);
  int firstColumn = -1;
  const int closeX = ctx.closeX[static_cast<size_t>(measure)];
  int lastY = INT_MIN;
  int column = -1;
  struct Gathered {
    int value, dots;
    RECT rect;
    int stem;
  };
  std::vector<Gathered> triplets;
  for (;;) {
    int best = -1;
    for (int v = 0; v < voiceCount; ++v)
      if (at[v] && !at[v]->IsMarker() && (best < 0 || at[v]->start < at[best]->start)) best = v;
    if (best < 0) break;
    ConversionItem* item = at[best];
    // The voice advances before anything is inserted, so a failed insertion can skip the rest of
    // the pass without repeating the item.
    at[best] = item->next;
    const int64_t span = std::max<int64_t>(1, me - ms);
    // Time is spread evenly between the two x limits: from 100 to 500, an item at tick 480 of a
    // 1920-tick measure gets x = 200. The product is taken in 64 bits so that it cannot overflow.
    const int x = nextX + static_cast<int>(int64_t{closeX - nextX} * (item->start - ms) / span);
    // A chord stands a quarter, a sixty-fourth and an eighth of the staff size left of its point,
    // but a measure's first one no further left than the room after barline, clef and signatures:
    // inserted there, it follows them in the staff.
    const int stand = std::max(x - shift, nextX);
    const bool further = item->IsNote() && item->value < 0;
    if (!item->triplet && !further) triplets.clear();
    if (item->IsNote()) {
      int accidental = 0;
      const int steps = SpellPitch(w.accidentals, item->key, ctx.key, ctx.staffClef, &accidental);
      int y = w.Top() + steps * ctx.noteStep;
      int noteX = stand;
      int result;
      if (!further) {
        int flags = item->stemFlags;
        // With one voice, a note above the middle line gets its stem down: key 50 is that line in
        // clef 2 and key 71 in the others. Beamed notes are left out because ConvertTrackToStaff
        // has already given their run a common direction.
        if (oneVoiceHere && !(flags & ConversionItem::kBeamed) && item->value != 2) {
          const bool down = ctx.staffClef == 2 ? item->key > 50 : item->key > 71;
          flags = (flags & ~(ConversionItem::kStemUp | ConversionItem::kStemDown)) |
                  (down ? ConversionItem::kStemDown : ConversionItem::kStemUp);
        }
        // The right beams go in the low four bits and the left ones in the high four: 2 right and
        // 1 left give 0x12.
        const int beam = (item->rightBeam & 0x0F) | ((item->leftBeam & 0x0F) << 4);
        result = StaffInsertChordAtPoint(w.h, ShortPoint{static_cast<int16_t>(stand), static_cast<int16_t>(y)},
                                         item->value, item->dots, flags, 1, beam, 0, 1);
        // The low 16 bits of the result are the column's offset, negative on failure. Further
        // notes leave the column as it is, since they belong to the same chord.
        if (static_cast<int16_t>(result) >= 0) column = static_cast<int16_t>(result);
      } else {
        // A note at most one step from the one before it is asked for half a step to the side, to
        // the right when it lies lower.
        if (lastY != INT_MIN && std::abs(y - lastY) <= ctx.noteStep)
          noteX += (y > lastY ? 1 : -1) * ctx.noteStep / 2;
        result = ChordAddNoteAtPoint(w.h, ShortPoint{static_cast<int16_t>(noteX), static_cast<int16_t>(y)}, 0);
      }
      lastY = y;
      if (static_cast<int16_t>(result) < 0) continue;
      const StaffSlot* slot = CursorSlot(w.h, 0);
      uint8_t* stream = CursorStream(w.h, 0);
      if (slot && slot->stem >= 0) {
        if (uint8_t* stem = StreamRecordAt(stream, slot->stem))
          stem[stem::kVoice] = static_cast<uint8_t>((stem[stem::kVoice] & ~stem::kVoiceCounterMask) | (best & 3));
      }
      int noteOffset = slot ? slot->note : -1;
      const uint8_t* found = noteOffset >= 0 ? StreamRecordAt(CursorStream(w.h, 0), noteOffset) : nullptr;
      // The cursor's note offset is trusted only if a note record is found there; otherwise the
      // note is looked up at the point it was inserted at. Velocity, accidental and tie would else
      // be written into a record of another kind.
      if (!found || RecordGetKind(found) != kKindNote)
        noteOffset = StaffFindNoteAtPoint(w.h, ShortPoint{static_cast<int16_t>(noteX), static_cast<int16_t>(y)});
      if (noteOffset >= 0) {
        if (uint8_t* note = StreamRecordAt(CursorStream(w.h, 0), noteOffset)) {
          note[note::kVelocity] = item->velocity;
          note[note::kAccidental] = static_cast<uint8_t>(accidental);
          note[note::kTie] = item->tied ? note::kTieStarts : 0;
        }
      }
      if (column >= 0) {
        if (!further) PlaceLyric(w.score, column, *item);
        w.PositionChord(column, stand);
        if (firstColumn < 0) firstColumn = column;
      }
    } else {
      // Rests go four steps below the top line, on the middle line of the staff, whichever voice
      // they belong to.
      const int y = w.Top() + 4 * ctx.noteStep;
      const int result = StaffInsertChordAtPoint(w.h, ShortPoint{static_cast<int16_t>(stand), static_cast<int16_t>(y)},
                                                 item->value, item->dots, 0, 0, 0, 0, 0);
      if (static_cast<int16_t>(result) < 0) continue;
      column = static_cast<int16_t>(result);
      if (const StaffSlot* slot = CursorSlot(w.h, 0); slot && slot->stem >= 0)
        if (uint8_t* stem = StreamRecordAt(CursorStream(w.h, 0), slot->stem))
          stem[stem::kVoice] = static_cast<uint8_t>((stem[stem::kVoice] & ~stem::kVoiceCounterMask) | (best & 3));
      w.PositionChord(column, stand);
      if (firstColumn < 0) firstColumn = column;
    }
    // Triplets gather by their first chord notes and rests; three alike, or two that complete a
    // group (a value and the next longer one, equal dots), become a 3:2 group.
    if (ctx.tuplets && item->triplet && !further && column >= 0) {
      const StaffSlot* slot = CursorSlot(w.h, 0);
      const int stemOffset = slot ? slot->stem : -1;
      RECT r{stand - ctx.noteStep, w.staff.top, stand + ctx.noteStep, w.staff.bottom};
      triplets.push_back({item->value, item->dots, r, stemOffset});
      const bool three = triplets.size() == 3;
      const bool alike = three && triplets[0].value == triplets[1].value && triplets[1].value == triplets[2].value &&
                         triplets[0].dots == triplets[1].dots && triplets[1].dots == triplets[2].dots;
      // Values one code apart fill a group together: a triplet quarter of 320 ticks and a triplet
      // eighth of 160 make 480, as much as three eighths of 160.
      const bool pair = triplets.size() == 2 && triplets[0].dots == triplets[1].dots &&
                        std::abs(triplets[0].value - triplets[1].value) == 1;
      if (alike || pair) {
        RECT rect = triplets.front().rect;
        rect.right = triplets.back().rect.right + 10;
        rect.bottom = triplets.back().rect.bottom + 50;
        StaffApplyTupletInRect(w.h, rect, 3, 2);
        triplets.clear();
      } else if (three) {
        triplets.clear();
      }
    }
  }
  // Done after all items are in, because the chord's limit is the column or barline that follows
  // it.
  w.NudgeFirstChord(firstColumn, nextX);
}

}  // namespace

// Converts one track into one staff over all systems and pages. The staves of a song must be
// written from number 1 upwards: the first fills the x tables, places the barlines and sets an
// opening clef on every staff, and the later ones build on that. A result of 1 also covers a
// cancelled run, which shows in ctx.cancelled.
int ConvertTrackToStaff(MidiConversionContext& ctx, int track, uint32_t channelFilter, int staffNumber) {
  if (!ctx.doc || !ctx.score || !ctx.header) return 0;
  ConversionVoices voices;
  for (int v = 0; v < 4; ++v) voices[v].index = v;
  int highest = -1;
  CMidiTrack* t = ctx.doc->sequence.GetTrack(track);
  const int collected = CollectTrackNotes(ctx, t, channelFilter, voices, &highest);
  const int voiceCount = highest + 1;
  if (collected) AssignNoteValues(ctx, voices, voiceCount);
  ctx.staffClef = ctx.clef;
  ctx.staffIndex = std::max(0, staffNumber - 1);
  ScoreHeader* h = ctx.header;
  StaffWriter w{ctx, *ctx.score, h};
  const int mps = std::max(1, ctx.measuresPerSystem);
  int page = 0, system = 0;
  int systemsOnPage = ctx.pageCount == 1 ? ctx.systemsOnLastPage : ctx.systemsPerPage;
  for (int m = 0; m < ctx.measureCount; ++m) {
    const int inSystem = m % mps;
    if (inSystem == 0) {
      if (!CursorSeekStaff(h, 0, 0, page, system, ctx.staffIndex, 0, false)) break;
      if (const ShortRect* r = CursorGetStaffRect(h, 0)) w.staff = *r;
      if (w.FirstStaff()) {
        // The x tables of the system's measures; the later staves write at the same places.
        for (int k = 0; k < mps && m + k < ctx.measureCount; ++k) {
          // A system's first measure starts 2 note steps after its barline and the others 4; the
          // first staff's clef and signatures push this further right.
          ctx.nextX[static_cast<size_t>(m + k)] = ctx.barlines[static_cast<size_t>(k)] + (k ? 4 : 2) * ctx.noteStep;
          ctx.closeX[static_cast<size_t>(m + k)] = ctx.barlines[static_cast<size_t>(k + 1)] - 2 * ctx.noteStep;
        }
      }
      const int clefX = ctx.barlines[0] + 2 * ctx.noteStep;
      if (w.FirstStaff()) {
        w.PlaceBarline(ctx.barlines[0], false);  // the system's opening barline, through every staff
        // Every staff of the system opens with a clef, so that signatures across the system find
        // their places; each staff's own clef replaces it when the staff is written.
        for (int st = 0; st < CursorGetStaffCount(h, 0); ++st) {
          if (!CursorSeekStaff(h, 0, 0, page, system, st, 0, false)) continue;
          const ShortRect* r = CursorGetStaffRect(h, 0);
          const int top = r ? r->top : w.staff.top, left = r ? r->left : w.staff.left;
          const int offset = StaffInsertClef(h, ShortPoint{static_cast<int16_t>(clefX), static_cast<int16_t>(top)}, kClefBass);
          if (offset >= 0) ctx.score->PlaceClef(offset, clefX - left, 0);
        }
        // The loop above moved the cursor through all staves, so it is put back on the one being
        // written.
        CursorSeekStaff(h, 0, 0, page, system, ctx.staffIndex, 0, false);
      }
      // Clef, key and time must come in this order: on the first staff each one moves nextX past
      // itself, and the next call reads the new value.
      w.PlaceClef(m, ctx.staffClef, clefX, false);
      w.PlaceKey(track, m, ctx.nextX[static_cast<size_t>(m)], w.FirstStaff());
      w.PlaceTime(m, ctx.nextX[static_cast<size_t>(m)]);
      // Wide signatures can use up much of the opening measure; at least 4 note steps are kept
      // between its two x limits so that its items still run from left to right.
      if (w.FirstStaff())
        ctx.closeX[static_cast<size_t>(m)] =
            std::max(ctx.closeX[static_cast<size_t>(m)], ctx.nextX[static_cast<size_t>(m)] + 4 * ctx.noteStep);
    } else if (w.FirstStaff()) {
      const int x = ctx.barlines[static_cast<size_t>(inSystem)];
      w.PlaceBarline(x, false);
      w.PlaceKey(track, m, ctx.nextX[static_cast<size_t>(m)], true);
      w.PlaceTime(m, ctx.nextX[static_cast<size_t>(m)]);
    }
    if (collected) {
      const int32_t ms = ctx.doc->measureMap.GetStart(m), me = ctx.doc->measureMap.GetEnd(m);
      // Read again for each measure because PlaceKey does not run for the later staves within a
      // system, and ctx.key would keep the key of the system's start.
      ctx.key = w.KeyAt(track, ms);
      int numerator = 4, denominator = 4;
      if (CMeasureEvent* e = ctx.doc->measureMap.GetAt(m)) numerator = e->beats, denominator = 1 << (e->signature & 7);
      bool othersEmpty = true;
      for (int v = 0; v < voiceCount; ++v) {
        ConversionItem* marker = voices[v].items.Head();
        while (marker && !(marker->IsMarker() && marker->measure == m)) marker = marker->next;
        if (!marker) continue;
        voices[v].items.ClearDanglingBeams(marker, ms);
        voices[v].items.MarkBeams(marker, ctx.wholeNoteTicks, numerator, denominator, ctx.divideByBeats != 0);
        // Only notes count: rests in the other voices still leave the measure to one voice.
        if (v > 0)
          for (ConversionItem* p = marker->next; p && !p->IsMarker(); p = p->next)
            if (p->IsNote()) othersEmpty = false;
      }
      // One voice here: a beamed run's stems follow the run's average key.
      if (othersEmpty) {
        ConversionItem* marker = voices[0].items.Head();
        while (marker && !(marker->IsMarker() && marker->measure == m)) marker = marker->next;
        std::vector<ConversionItem*> run;
        auto flush = [&] {
          if (run.size() < 2) return run.clear();
          int sum = 0;
          for (ConversionItem* p : run) sum += p->key;
          // The average is rounded to the nearest key. For 72, 74 and 71 it is (217 + 1) / 3 = 72,
          // above 71, so without clef 2 the whole run gets its stems down.
          const int average = (sum + static_cast<int>(run.size()) / 2) / static_cast<int>(run.size());
          const bool down = ctx.staffClef == 2 ? average > 50 : average > 71;
          for (ConversionItem* p : run)
            p->stemFlags = static_cast<uint8_t>((p->stemFlags & ~(ConversionItem::kStemUp | ConversionItem::kStemDown)) |
                                                (down ? ConversionItem::kStemDown : ConversionItem::kStemUp));
          run.clear();
        };
        for (ConversionItem* p = marker ? marker->next : nullptr; p && !p->IsMarker(); p = p->next) {
          if (p->IsNote() && (p->stemFlags & ConversionItem::kBeamed)) {
            run.push_back(p);
            // A first chord note with no beam to its right ends the run. Rests and unbeamed notes
            // end it too, while further notes of a chord, with their negative value, do not
            // interrupt it.
            if (p->rightBeam == 0 && p->value > 0) flush();
          } else if (!(p->IsNote() && p->value < 0)) {
            flush();
          }
        }
        flush();
      }
      WriteMeasureItems(w, voices, voiceCount, m, ms, me, othersEmpty);
    }
    // The dialog pointer is tested again after the step because the step itself can clear it;
    // that, and not a false result alone, means the user cancelled.
    if (theProgressDlg && !StepProgress() && !theProgressDlg) {
      ctx.cancelled = true;
      break;
    }
    const bool lastOfSystem = inSystem == mps - 1 || m == ctx.measureCount - 1;
    if (lastOfSystem) {
      if (w.FirstStaff()) {
        // The song can end before the system is full, so the closing barline stands after its last
        // measure: with four measures to a system and the third being the last, that is
        // barlines[3].
        const int x = m == ctx.measureCount - 1 ? ctx.barlines[static_cast<size_t>(inSystem + 1)]
                                                : ctx.barlines[static_cast<size_t>(mps)];
        w.PlaceBarline(std::min(x, static_cast<int>(w.staff.right) - 1), m == ctx.measureCount - 1);
      }
      if (++system >= systemsOnPage) {
        system = 0;
        ++page;
        // The last page may hold fewer systems than the others, so the count is chosen again at
        // each page turn.
        systemsOnPage = page == ctx.pageCount - 1 ? ctx.systemsOnLastPage : ctx.systemsPerPage;
        if (page >= ctx.pageCount) break;
      }
    }
  }
  // Each way out of the loop, cancelling included, passes here, so the voices' lists are emptied
  // in every case.
  for (int v = 0; v < 4; ++v) voices[v].items.Clear();
  return 1;
}
