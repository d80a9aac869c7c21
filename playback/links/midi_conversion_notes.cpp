// The notes of a track as timed items: collection, quantising, voice limits, voices, barline and
// beat cuts, voice smoothing and beams.
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "playback/links/midi_conversion.h"
#include "playback/midi_doc_base.h"
#include "settings/settings_records.h"

namespace {

// Everything but kind, times, key and velocity stays at its default, so measure, voice, source and
// lyric are the caller's to set. The item belongs to nobody until a list takes it in, and key and
// velocity are cut to 8 bits.
ConversionItem* NewNote(int32_t start, int32_t end, int key, int velocity) {
  auto* item = new ConversionItem;
  item->kind = ConversionItem::kNote;
  item->start = start;
  item->end = end;
  item->key = static_cast<uint8_t>(key);
  item->velocity = static_cast<uint8_t>(velocity);
  return item;
}

ConversionItem* NewMarker(int32_t start, int32_t end, int measure) {
  auto* item = new ConversionItem;
  item->kind = ConversionItem::kMarker;
  item->start = start;
  item->end = end;
  item->measure = measure;
  return item;
}

// Inserts into a vector kept in start order (notes of one start highest key first).
void InsertOrdered(std::vector<ConversionItem*>& items, size_t from, ConversionItem* item) {
  // The scan passes a marker of the same start and a note of equal key, so the new item goes
  // behind them. With keys 72 and 64 at tick 96, a new 67 at tick 96 passes 72, stops at 64 and
  // lands between them.
  size_t i = from;
  while (i < items.size()) {
    const ConversionItem* o = items[i];
    if (o->start > item->start) break;
    if (o->start == item->start && o->IsNote() && item->IsNote() && o->key < item->key) break;
    ++i;
  }
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(i), item);
}

// With 384 ticks to the whole note, a length of 32 goes in 12 times, and 12 divides by 3, so it
// counts as a triplet; 96 goes in 4 times and does not. The test for a positive length also guards
// the division.
bool IsTripletLength(int32_t wholeNoteTicks, int32_t length) {
  return length > 0 && wholeNoteTicks % length == 0 && (wholeNoteTicks / length) % 3 == 0;
}

// The lyric meta event right after a note-on, at its time; its text as lines.
void TakeLyric(CMidiTrack* track, ListPos pos, int32_t time, ConversionItem* item) {
  // Just the one event following the note-on is looked at, so a lyric with another event in
  // between is not taken. Index 0 means that the track has no further event.
  const ListPos nextPos = track->events().NextIndex(pos);
  CMidiEvent* next = nextPos == 0 ? nullptr : track->GetEventAt(nextPos);
  if (!next || !next->IsMetaType(kMetaLyric) || next->GetTime() != time) return;
  const uint8_t* data = next->GetDataPointer();
  const uint32_t length = next->GetDataLength();
  if (!data || length == 0) return;
  // The length is passed along because the event data is counted bytes, not a string that ends in
  // a zero.
  QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(length));
  for (QString line : text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts)) {
    // One trailing space is dropped, not a whole run of them. A line that was a single space
    // becomes empty here and is left out by the next test.
    if (line.endsWith(' ')) line.chop(1);
    if (!line.isEmpty()) item->lyric << line;
  }
  item->lyricStyle = (theApplicationSettings.flags & 0x20) ? 29 : 13;
}

}  // namespace

// The caller has to shorten this note to `at` and link the piece into a list, as neither is done
// here. The lyric is not passed on, so the text stays with the first part, while both parts point
// to the same source event.
ConversionItem* ConversionItem::Piece(int32_t at) const {
  ConversionItem* piece = NewNote(at, end, key, 85);
  piece->measure = measure;
  piece->voice = voice;
  piece->source = source;
  return piece;
}

// ---- The list ----

void ConversionItemList::Append(ConversionItem* item) {
  // Clearing the link first lets Relink append items that still carry the links of their former
  // order. An item must not be in a second list at the same time, because the link is held in the
  // item itself.
  item->next = nullptr;
  if (tail_) tail_->next = item;
  else head_ = item;
  tail_ = item;
}

void ConversionItemList::InsertBeforeCurrent(ConversionItem* item) {
  if (!current_) {
    Append(item);
    previous_ = nullptr;
    // Append does not touch the cursor, so the item before the new one is found by walking from
    // the head.
    for (ConversionItem* p = head_; p && p != item; p = p->next) previous_ = p;
    current_ = item;
    return;
  }
  // This relies on previous_ being the item directly before current_. A caller that sets the
  // current item by hand has to set the previous one too, or the items between them are cut off.
  // The tail needs no update, since the old current item still follows.
  item->next = current_;
  if (previous_) previous_->next = item;
  else head_ = item;
  current_ = item;
}

// Ownership goes to the caller, and nullptr comes back when there is no current item. previous_
// stays where it is and is then the neighbour of the new current item, so several removals can
// follow each other.
ConversionItem* ConversionItemList::RemoveCurrent() {
  ConversionItem* item = current_;
  if (!item) return nullptr;
  if (previous_) previous_->next = item->next;
  else head_ = item->next;
  if (tail_ == item) tail_ = previous_;
  current_ = item->next;
  item->next = nullptr;
  return item;
}

void ConversionItemList::Advance() {
  if (!current_) return;
  // previous_ is set once, before the loop over empty rests: each deletion moves current_ on by
  // itself and joins previous_ to what follows. Past the last item, current_ is null and previous_
  // is the last item kept.
  previous_ = current_;
  current_ = current_->next;
  while (current_ && current_->IsRest() && current_->Length() == 0) DeleteCurrent();
}

void ConversionItemList::Clear() {
  for (ConversionItem* p = head_; p;) {
    ConversionItem* next = p->next;
    delete p;
    p = next;
  }
  head_ = tail_ = current_ = previous_ = nullptr;
}

int ConversionItemList::Count() const {
  int n = 0;
  for (ConversionItem* p = head_; p; p = p->next) ++n;
  return n;
}

std::vector<ConversionItem*> ConversionItemList::Items() const {
  std::vector<ConversionItem*> items;
  for (ConversionItem* p = head_; p; p = p->next) items.push_back(p);
  return items;
}

// Nothing is deleted here: an item missing from the vector is let go, and whoever removed it must
// delete it or give it to another list. SortOnsetGroups uses this with an empty vector to empty a
// list without freeing its notes. The cursor is lost, so a walk needs Rewind afterwards.
void ConversionItemList::Relink(const std::vector<ConversionItem*>& items) {
  head_ = tail_ = current_ = previous_ = nullptr;
  for (ConversionItem* item : items) Append(item);
}

void ConversionItemList::InsertByStart(ConversionItem* item) {
  // Each insertion rebuilds all links and resets the cursor, so it costs time in proportion to the
  // list and must not happen in the middle of a walk with Current and Advance.
  std::vector<ConversionItem*> items = Items();
  InsertOrdered(items, 0, item);
  Relink(items);
}

// Starts go to the note-on grid (twice it with tuplets), so that a fine NoteOn choice keeps its
// meaning under a coarse duration grid; ends and lengths keep their grids.
void ConversionItemList::Quantise(int32_t noteOnGrid, int32_t durationGrid, int mode, int adjustment, bool tuplets) {
  // The grids are held at 1 or more because they are divisors below.
  const int32_t startGrid = std::max<int32_t>(1, tuplets ? 2 * noteOnGrid : noteOnGrid);
  const int32_t a = std::max<int32_t>(1, tuplets ? 2 * noteOnGrid : durationGrid);
  const int32_t l = std::max<int32_t>(1, tuplets ? 2 * durationGrid : durationGrid);
  for (ConversionItem* p = head_; p; p = p->next) {
    if (!p->IsNote()) continue;
    // Starts go to the nearest grid line, halves upwards. On a grid of 24, start 100 gives 112 /
    // 24 = 4 and so tick 96, while 110 gives 122 / 24 = 5 and so tick 120. The lengths below are
    // measured from this moved start.
    p->start = startGrid * ((p->start + startGrid / 2) / startGrid);
    if (mode == 1) {
      // With tuplets the length is rounded up: for a duration grid of 24, l is 48, and a length of
      // 50 becomes 96. Without them the end goes to its nearest grid line, whatever happened to
      // the start.
      if (tuplets) p->end = p->start + l * ((std::max(0, p->end - p->start) + l - 1) / l);
      else p->end = l * ((p->end + l / 2) / l);
    } else {
      // The moved start can lie past the old end, hence the floor of 0. On a grid of 24, a length
      // of 30 becomes 48 with adjustment 1 (up), 24 with adjustment 2 (nearest) and 24 with other
      // values (down); a length of 40 becomes 48, 48 and 24.
      int32_t length = std::max(0, p->end - p->start);
      if (adjustment == 1) length += a - 1;
      else if (adjustment == 2) length += a / 2;
      length = a * (length / a);
      // A second rounding, upwards to the doubled duration grid, follows for tuplets, so the
      // result is a multiple of l even when a is a different grid.
      if (tuplets) length = l * ((length + l - 1) / l);
      p->end = p->start + length;
    }
  }
}

void ConversionItemList::LimitToOneVoice() { Limit(1, true); }
void ConversionItemList::LimitToVoices(int n) { Limit(std::max(1, n), false); }

// An onset group is the run of notes of one start; a is its earliest end, or the next onset when
// that comes first. Notes ending after a are cut at a (highest key first) until at most n - 1 of
// them go on past a: with the notes that end at a as one chord, the group then needs at most n
// voices. Five notes of five ends in two voices: three are cut (four when the next onset comes
// before every end). One voice cuts every note that goes on past a. The pieces, from a to the
// old ends, follow the group as onset groups of their own.
void ConversionItemList::Limit(int n, bool oneVoice) {
  // The list must already be in onset order, since a group is found as a run of neighbours with
  // one start. The work is done on a vector and the links are rebuilt at the end.
  std::vector<ConversionItem*> items = Items();
  size_t i = 0;
  while (i < items.size()) {
    if (!items[i]->IsNote()) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < items.size() && items[j]->IsNote() && items[j]->start == items[i]->start) ++j;
    const int count = static_cast<int>(j - i);
    int32_t a = INT32_MAX;
    for (size_t k = i; k < j; ++k) a = std::min(a, items[k]->end);
    if (j < items.size() && items[j]->start < a) a = items[j]->start;
    int after = 0;
    for (size_t k = i; k < j; ++k) after += items[k]->end > a ? 1 : 0;
    // Say n is 2, three notes end at 96, 144 and 192, and the next onset is at 240. Then a is 96,
    // two notes go on past it, and 2 - (2 - 1) = 1 cut is made, on the first of those two in list
    // order.
    int cuts = 0;
    if (oneVoice) cuts = (count > 1 || items[i]->end > a) ? after : 0;
    else if (count > n || (count == n && items[j - 1]->end > a)) cuts = std::max(0, after - (n - 1));
    std::vector<ConversionItem*> pieces;
    for (size_t k = i; k < j && cuts > 0; ++k) {
      if (items[k]->end <= a) continue;
      pieces.push_back(items[k]->Piece(a));
      items[k]->end = a;
      --cuts;
    }
    // The pieces go in directly behind the group, and i moves to the first of them, so they are
    // examined and perhaps cut again. When a is the next onset, they form one group with the notes
    // starting there and count towards its limit.
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(j), pieces.begin(), pieces.end());
    i = j;
  }
  Relink(items);
}

namespace {

// The notes of a measure (after its marker, up to the next marker).
std::vector<ConversionItem*> MeasureItems(ConversionItem* marker) {
  std::vector<ConversionItem*> items;
  for (ConversionItem* p = marker ? marker->next : nullptr; p && !p->IsMarker(); p = p->next) items.push_back(p);
  return items;
}

// These are the signatures whose beams may reach over two beats when division by beats is off. In
// others, such as 3/4 or 9/8, MarkBeams goes beat by beat whatever the option says.
bool PlainBeatSignature(int numerator, int denominator) {
  if (denominator == 2) return true;
  if (denominator == 4) return numerator == 4;
  if (denominator == 8) return numerator == 4 || numerator == 6 || numerator == 8 || numerator == 10 || numerator == 12;
  return false;
}

}  // namespace

// The note values must have been assigned before, since they decide what can be beamed and how
// many beams are drawn. A missing marker or a signature with a zero or negative part changes
// nothing.
void ConversionItemList::MarkBeams(ConversionItem* marker, int32_t wholeNoteTicks, int numerator, int denominator,
                                   bool divideByBeats) {
  if (!marker || numerator <= 0 || denominator <= 0) return;
  const int32_t measureStart = marker->start;
  int32_t length = marker->end - marker->start;
  // A marker without a length falls back on the signature: 3/4 with 384 ticks to the whole note
  // gives 288.
  if (length <= 0) length = numerator * wholeNoteTicks / denominator;
  int32_t beat = std::max<int32_t>(1, length / numerator);
  // Half-note beats are cut in two, so 2/2 over 384 ticks is beamed in steps of 96 rather than
  // 192.
  if (denominator == 2) beat = std::max<int32_t>(1, beat / 2);
  const bool byBeat = divideByBeats || !PlainBeatSignature(numerator, denominator);
  // In 4/4 with beats of 96 ticks, the beam unit is 96 when going by beat and 192 otherwise.
  const int32_t unit = byBeat ? beat : 2 * beat;
  // The first note of each chord, with the further notes of the chord.
  std::vector<ConversionItem*> items = MeasureItems(marker);
  std::vector<std::vector<ConversionItem*>> chords;
  // Notes join one chord when they are neighbours with the same start and end. The front note
  // speaks for the chord below, as the further notes carry negative values and would fail the test
  // for a beam.
  for (ConversionItem* p : items) {
    if (!chords.empty() && p->IsNote() && chords.back().front()->IsNote() && p->start == chords.back().front()->start &&
        p->end == chords.back().front()->end)
      chords.back().push_back(p);
    else
      chords.push_back({p});
  }
  auto beamable = [](const ConversionItem* p) { return p->IsNote() && p->value >= 5; };
  for (size_t c = 0; c + 1 < chords.size(); ++c) {
    ConversionItem* first = chords[c].front();
    // A pair can share a beam when both are eighths or shorter (value 5 and up), the second starts
    // exactly where the first ends, and both or neither are triplets. A rest or a gap therefore
    // breaks the beam.
    ConversionItem* second = chords[c + 1].front();
    if (!beamable(first) || !beamable(second) || second->start != first->end || first->triplet != second->triplet)
      continue;
    const int32_t at = first->start - measureStart, junction = first->end - measureStart;
    // The mark was set when this chord was the second of the previous pair. The loop has to run
    // from left to right, as this is how a beam is carried over more than two chords.
    const bool alreadyBeamed = first->stemFlags & ConversionItem::kBeamed;
    bool beam;
    // A beam opens at the start of a unit and is carried on until a junction falls on a unit
    // boundary. For eighths of 48 ticks and a unit of 96, the pair at 0 is joined, but the pair at
    // 48 meets at 96 and is not.
    if (byBeat) beam = at % unit == 0 || (junction % unit != 0 && alreadyBeamed);
    else beam = at % unit == 0 || (junction % unit != 0 && (at % beat == 0 || alreadyBeamed));
    if (!beam) continue;
    for (ConversionItem* p : chords[c]) {
      // The number of beams is the value less 4: one for value 5, two for value 6. The beam takes
      // the place of the flag, while the stem direction bits are kept.
      p->rightBeam = static_cast<uint8_t>(first->value - 4);
      p->stemFlags = static_cast<uint8_t>((p->stemFlags & ~ConversionItem::kFlag) | ConversionItem::kBeamed);
    }
    for (ConversionItem* p : chords[c + 1]) {
      p->leftBeam = static_cast<uint8_t>(second->value - 4);
      p->stemFlags = static_cast<uint8_t>((p->stemFlags & ~ConversionItem::kFlag) | ConversionItem::kBeamed);
    }
  }
}

void ConversionItemList::ClearDanglingBeams(ConversionItem* marker, int32_t tick) {
  std::vector<ConversionItem*> items = MeasureItems(marker);
  for (size_t i = 0; i < items.size(); ++i) {
    // Notes starting at the given tick keep their beams whatever follows them.
    if (items[i]->start == tick) continue;
    const ConversionItem* next = i + 1 < items.size() ? items[i + 1] : nullptr;
    // Further notes of the same chord share the beam of their chord's first note.
    while (next && next->start == items[i]->start && next->IsNote() && items[i]->IsNote())
      next = next->next && !next->next->IsMarker() ? next->next : nullptr;
    // A right beam needs a following chord with a left beam to meet it. At the end of the measure
    // there is none, so the beam goes.
    if (!next || next->leftBeam == 0) items[i]->rightBeam = 0;
  }
}

// ---- Collecting ----

int CollectTrackNotes(MidiConversionContext& ctx, CMidiTrack* track, uint32_t channelFilter, ConversionVoices& voices,
                      int* highestVoice) {
  *highestVoice = -1;
  if (!track) return 0;
  // Without a document the first measure is taken to start at tick 0.
  ctx.measureStart = ctx.doc ? ctx.doc->measureMap.GetStart(0) : 0;
  ConversionItemList notes;
  CGlobalList& events = track->events();
  for (ListPos pos = events.GetHeadPosition(); pos != 0; pos = events.NextIndex(pos)) {
    CNoteEvent* on = AsNoteEvent(track->GetEventAt(pos));
    if (!on || !on->IsNoteOn()) continue;
    const int channel = on->GetChannel() & 15;
    // Values below 16 choose one channel. The special filters are high bits, so they pass this
    // test and let several channels through.
    if (channelFilter < 16 && channel != static_cast<int>(channelFilter)) continue;
    // Channels count from 0 here, so 9 is MIDI channel 10.
    if ((channelFilter & kMelodicChannelsOnly) && channel == 9) continue;
    CMidiEvent* off = on->GetEndEvent();
    // A note-on without its note-off has no length to write and is left out, as is a note that
    // does not end after its start.
    if (!off) continue;
    const int32_t start = on->GetTime(), end = off->GetTime();
    if (end <= start) continue;
    ConversionItem* item = NewNote(start, end, on->GetPitch() & 127, on->GetVelocity());
    item->source = on;
    TakeLyric(track, pos, start, item);
    notes.Append(item);
  }
  if (notes.IsEmpty()) return 0;
  ConversionItemList sorted;
  // The limits on voices need onset order, so this sort comes before them. Quantising moves starts
  // without reversing their order, so the groups stay runs of neighbours.
  SortOnsetGroups(notes, sorted);
  sorted.Quantise(ctx.noteOnGrid, ctx.durationGrid, ctx.quantiseMode, ctx.adjustment, ctx.tuplets != 0);
  sorted.Rewind();
  if (ctx.voiceCount <= 1) sorted.LimitToOneVoice();
  else sorted.LimitToVoices(ctx.voiceCount);
  if (sorted.IsEmpty()) return 0;
  ConversionItemList grouped;
  // Sorting again is needed: rounding can bring notes of different starts to one tick, and the
  // limits can put pieces on a later onset, both out of key order. DistributeVoices counts on the
  // highest key coming first.
  SortOnsetGroups(sorted, grouped);
  ctx.clef = ChooseClefByAverageKey(grouped);
  DistributeVoices(ctx, grouped, voices, highestVoice);
  // The voices hold copies of the notes, so these can be freed now.
  grouped.Clear();
  if (*highestVoice < 0) return 0;
  SplitVoicesAtMeasures(ctx, voices, *highestVoice);
  return 1;
}

// Onset groups have no size limit here: every item of one start joins its group.
void SortOnsetGroups(ConversionItemList& from, ConversionItemList& to) {
  std::vector<ConversionItem*> items = from.Items();
  // The items move over to `to`, and this empties `from` without deleting them. Otherwise both
  // lists would free the same notes.
  from.Relink({});
  // Both sorts are stable, so notes with the same start and key stay in the order in which they
  // were collected.
  std::stable_sort(items.begin(), items.end(),
                   [](const ConversionItem* a, const ConversionItem* b) { return a->start < b->start; });
  size_t i = 0;
  while (i < items.size()) {
    size_t j = i;
    while (j < items.size() && items[j]->start == items[i]->start) ++j;
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(i), items.begin() + static_cast<std::ptrdiff_t>(j),
                     [](const ConversionItem* a, const ConversionItem* b) { return a->key > b->key; });
    i = j;
  }
  for (ConversionItem* item : items) to.Append(item);
}

int ChooseClefByAverageKey(const ConversionItemList& list) {
  long sum = 0, count = 0;
  for (ConversionItem* p = list.Head(); p; p = p->next)
    if (p->IsNote()) sum += p->key, ++count;
  if (count == 0) return 1;
  // The average is a whole number, rounded down, and is compared with 70 and 50. 61 is 9 away from
  // 70 and 11 from 50, which gives clef 1; 60 is 10 from each, and the tie gives clef 2. A list
  // without notes gives clef 1.
  const long average = sum / count;
  return std::labs(average - 70) < std::labs(average - 50) ? 1 : 2;
}

void DistributeVoices(MidiConversionContext& ctx, ConversionItemList& sorted, ConversionVoices& voices,
                      int* highestVoice) {
  // The clamp keeps the voice index inside the array of four.
  const int voiceCount = std::clamp(ctx.voiceCount, 1, 4);
  std::vector<ConversionItem*> items;
  for (ConversionItem* p = sorted.Head(); p; p = p->next)
    if (p->IsNote()) items.push_back(p);
  size_t i = 0;
  while (i < items.size()) {
    size_t j = i;
    while (j < items.size() && items[j]->start == items[i]->start) ++j;
    const int32_t start = items[i]->start;
    // Notes with one start and one end form a chord for a single voice. Just the last group is
    // compared, so keys 72, 67 and 60 ending at 96, 192 and 96 make three groups where three
    // voices are allowed.
    std::vector<std::vector<ConversionItem*>> groups;
    for (size_t k = i; k < j; ++k) {
      if (!groups.empty() && groups.back().back()->end == items[k]->end) {
        groups.back().push_back(items[k]);
      } else if (static_cast<int>(groups.size()) < voiceCount) {
        groups.push_back({items[k]});
      }
    }
    // A voice is free when its last chord has ended by this start. The free voices are listed from
    // 0 up and the groups from the highest key down, so higher notes go to lower voice numbers.
    std::vector<int> free;
    for (int v = 0; v < voiceCount; ++v)
      if (voices[v].chordEnd <= start) free.push_back(v);
    if (free.size() >= groups.size()) {
      if (ctx.overlappingNotes == 1 && voiceCount > 1 && static_cast<int>(free.size()) == voiceCount &&
          groups.size() == 1 && groups[0].size() >= 2) {
        std::vector<ConversionItem*> chord = groups[0];
        size_t split = 0;
        int gap = -1;
        for (size_t k = 0; k + 1 < chord.size(); ++k) {
          const int d = chord[k]->key - chord[k + 1]->key;
          // Of equal distances the upper pair wins. Keys 76, 72 and 48 lie 4 and 24 apart, so the
          // split is 2: 76 and 72 stay above and 48 goes to the second voice.
          if (d > gap) gap = d, split = k + 1;
        }
        // A gap of 0 means that the notes share one key, so the split goes by count: four notes
        // give 5 / 2 - 1 = 1 for the upper group.
        if (gap == 0) split = std::max<size_t>(1, (chord.size() + 1) / 2 - 1);
        groups = {std::vector<ConversionItem*>(chord.begin(), chord.begin() + static_cast<std::ptrdiff_t>(split)),
                  std::vector<ConversionItem*>(chord.begin() + static_cast<std::ptrdiff_t>(split), chord.end())};
      }
      for (size_t g = 0; g < groups.size(); ++g) {
        ConversionVoice& voice = voices[free[g]];
        voice.index = free[g];
        voice.chordStart = start;
        voice.chordEnd = groups[g].front()->end;
        voice.highestKey = 0;
        voice.lowestKey = 255;
        for (ConversionItem* note : groups[g]) {
          // The copy is made by hand because Piece would set the velocity to 85 and leave out the
          // lyric.
          ConversionItem* copy = NewNote(note->start, note->end, note->key, note->velocity);
          copy->voice = static_cast<uint8_t>(free[g]);
          copy->lyric = note->lyric;
          copy->lyricStyle = note->lyricStyle;
          copy->source = note->source;
          voice.items.Append(copy);
          voice.highestKey = std::max(voice.highestKey, static_cast<int>(note->key));
          voice.lowestKey = std::min(voice.lowestKey, static_cast<int>(note->key));
          voice.lastEnd = std::max(voice.lastEnd, note->end);
        }
        *highestVoice = std::max(*highestVoice, free[g]);
      }
    }
    i = j;
  }
}

ConversionItem* SplitItemAt(ConversionItemList& list, ConversionItem* item, int32_t tick, int measure) {
  // The tick has to lie strictly inside the note, so that neither part has length 0. Otherwise
  // nothing is changed and nullptr comes back.
  if (!item || tick <= item->start || tick >= item->end) return nullptr;
  ConversionItem* piece = item->Piece(tick);
  piece->measure = measure;
  piece->tied = 0;
  item->end = tick;
  item->tied = ConversionItem::kTied;
  // The list owns the piece from here on, and its cursor is reset by the insertion.
  list.InsertByStart(piece);
  return piece;
}

namespace {

// A note cut at a tick inside the pending vector: it ends there tied, its piece follows in order.
void CutPending(std::vector<ConversionItem*>& pending, size_t index, int32_t tick, int measure) {
  // The pointer is taken out before the insertion, which may move the vector's storage. Searching
  // from index + 1 keeps the piece behind the note it was cut from.
  ConversionItem* item = pending[index];
  ConversionItem* piece = item->Piece(tick);
  piece->measure = measure;
  item->end = tick;
  item->tied = ConversionItem::kTied;
  InsertOrdered(pending, index + 1, piece);
}

void MeasureSignature(MidiDocBase* doc, int measure, int* numerator, int* denominator) {
  *numerator = 4, *denominator = 4;
  if (!doc) return;
  // The low three bits of the signature are a power of two, so 2 gives a denominator of 4. Without
  // a document or a measure event, 4/4 stands.
  if (CMeasureEvent* m = doc->measureMap.GetAt(measure)) {
    *numerator = std::max(1, static_cast<int>(m->beats));
    *denominator = 1 << (m->signature & 7);
  }
}

}  // namespace

int SplitVoicesAtMeasures(MidiConversionContext& ctx, ConversionVoices& voices, int highestVoice) {
  if (highestVoice < 0) return 0;
  const int voiceCount = highestVoice + 1;
  const int measures = std::max(1, ctx.measureCount);
  for (int v = 0; v < voiceCount; ++v) {
    std::vector<ConversionItem*> pending = voices[v].items.Items();
    std::vector<ConversionItem*> out;
    out.reserve(pending.size() + static_cast<size_t>(measures) + 1);
    size_t next = 0;
    int numerator = 4, denominator = 4;
    int32_t lastStart = 0;
    for (int m = 0; m < measures; ++m) {
      const int32_t ms = ctx.doc ? ctx.doc->measureMap.GetStart(m) : m * ctx.wholeNoteTicks;
      int32_t me = ctx.doc ? ctx.doc->measureMap.GetEnd(m) : ms + ctx.wholeNoteTicks;
      // A measure without a positive length is taken as one whole note long, which keeps the
      // barline cut past the start of the measure.
      if (me <= ms) me = ms + ctx.wholeNoteTicks;
      MeasureSignature(ctx.doc, m, &numerator, &denominator);
      const int32_t beat = std::max<int32_t>(1, ctx.wholeNoteTicks / denominator);
      lastStart = ms;
      // The marker goes in even when the voice has no notes here. Each voice handled thus has the
      // same number of markers, and SmoothVoices can compare measures by index.
      out.push_back(NewMarker(ms, me, m));
      while (next < pending.size() && pending[next]->start < me) {
        ConversionItem* item = pending[next];
        item->measure = m;
        // The barline cut comes first, so the beat cut below sees a note that ends inside the
        // measure. A note from 0 to 900 in measures of 384 ends at 384; its piece waits in pending
        // for the next measure and is cut again at 768.
        if (item->IsNote() && item->end > me) CutPending(pending, next, me, m + 1);
        if (ctx.divideByBeats && item->IsNote() && (item->start - ms) % beat != 0) {
          // A note from 48 to 240 with beats of 96 is cut at (48 / 96 + 1) * 96 = 96. The piece
          // from 96 to 240 starts on a beat, so it is not cut at later beats. A note of triplet
          // length stays whole.
          const int32_t nextBeat = ms + ((item->start - ms) / beat + 1) * beat;
          if (nextBeat < item->end && !IsTripletLength(ctx.wholeNoteTicks, item->Length()))
            CutPending(pending, next, nextBeat, m);
        }
        out.push_back(item);
        ++next;
      }
    }
    // Pieces past the song's last barline have no measure to go to.
    for (; next < pending.size(); ++next) delete pending[next];
    // A note tied over the end of the last measure has lost its piece to the deletion above, so
    // its tie is taken off.
    for (ConversionItem* item : out)
      if (item->IsNote() && item->tied && item->end >= (ctx.doc ? ctx.doc->measureMap.GetEnd(measures - 1) : INT32_MAX))
        item->tied = 0;
    out.push_back(NewMarker(lastStart, lastStart + numerator * ctx.wholeNoteTicks / denominator, measures));
    voices[v].items.Relink(out);
  }
  // Smoothing works measure by measure, so it has to come after the barline cuts.
  if (ctx.smoothVoices) SmoothVoices(ctx, voices, voiceCount);
  // Smoothing can move notes to another list, so the voice numbers are written again from the list
  // each item is now in.
  for (int v = 0; v < 4; ++v)
    for (ConversionItem* p = voices[v].items.Head(); p; p = p->next) p->voice = static_cast<uint8_t>(v);
  return voiceCount;
}

// ---- Smoothing ----

namespace {

// A voice list cut into measures: each entry the marker followed by its items.
using MeasureCut = std::vector<std::vector<ConversionItem*>>;

// The vectors point to items that the list still owns and links. Until JoinMeasures has run, those
// links do not show the changes made in the vectors.
MeasureCut CutIntoMeasures(const ConversionItemList& list) {
  MeasureCut cut;
  for (ConversionItem* p = list.Head(); p; p = p->next) {
    if (p->IsMarker() || cut.empty()) cut.push_back({});
    cut.back().push_back(p);
  }
  return cut;
}

// Relink takes over whatever the measures now hold, including notes from another voice. The lists
// must all be joined before one is cleared or destroyed, as an item moved to one list may still be
// linked in its old one.
void JoinMeasures(ConversionItemList& list, const MeasureCut& cut) {
  std::vector<ConversionItem*> items;
  for (const auto& m : cut) items.insert(items.end(), m.begin(), m.end());
  list.Relink(items);
}

bool HasNotes(const std::vector<ConversionItem*>& measure) {
  return std::any_of(measure.begin(), measure.end(), [](const ConversionItem* p) { return p->IsNote(); });
}

// A measure without notes gives -1 and 256, which are not real keys, so callers test HasNotes
// first.
void KeyRange(const std::vector<ConversionItem*>& measure, int* high, int* low) {
  *high = -1, *low = 256;
  for (const ConversionItem* p : measure)
    if (p->IsNote()) *high = std::max(*high, static_cast<int>(p->key)), *low = std::min(*low, static_cast<int>(p->key));
}

// Whether the voice has no note sounding anywhere in [from, to).
bool SilentOver(const std::vector<ConversionItem*>& measure, int32_t from, int32_t to) {
  // The range is half open: a note ending exactly at `from` or starting exactly at `to` does not
  // count as sounding.
  for (const ConversionItem* p : measure)
    if (p->IsNote() && p->start < to && p->end > from) return false;
  return true;
}

// Where a chord (highest first) splits: the index of the first note that moves down.
size_t ChordSplit(const std::vector<ConversionItem*>& chord) {
  size_t split = 1;
  int gap = -1;
  for (size_t k = 0; k + 1 < chord.size(); ++k) {
    const int d = chord[k]->key - chord[k + 1]->key;
    if (d >= gap) gap = d, split = k + 1;  // of equal distances the lowest pair
  }
  // When the widest gap would send just the lowest note down, the chord is halved instead. Keys
  // 76, 72, 69 and 48 first give a split of 3, which is changed to 5 / 2 = 2, so two notes go
  // down.
  if (split == chord.size() - 1) split = (chord.size() + 1) / 2;  // the upper half, rounded up
  return std::max<size_t>(1, split);
}

// The crossings of one measure: the voices walked in time, each standing at a stretch of its notes
// (at first the chord of its current note). Where the last notes of two neighbouring stretches
// overlap and end apart, the stretch ending first takes in its following notes while they end no
// later than the other's last note; then two stretches whose voices cross (the upper's highest
// note below the lower's last) and that both end before the notes following either are exchanged.
// The voices whose stretches end earliest move on.
void UncrossMeasure(std::array<MeasureCut, 4>& cuts, size_t m, int voiceCount) {
  struct Stand {
    size_t pos = 0, end = 0;
  };
  std::array<Stand, 4> at{};
  auto items = [&](int v) -> std::vector<ConversionItem*>& { return cuts[v][m]; };
  auto chordEnd = [&](int v, size_t from) {
    size_t e = from + 1;
    while (e < items(v).size() && items(v)[e]->IsNote() && items(v)[e]->start == items(v)[from]->start) ++e;
    return e;
  };
  auto nextNote = [&](int v, size_t from) {
    while (from < items(v).size() && !items(v)[from]->IsNote()) ++from;
    return from;
  };
  for (int v = 0; v < voiceCount; ++v) {
    // Index 0 is the measure marker, so the walk starts at 1.
    at[v].pos = nextNote(v, 1);
    at[v].end = at[v].pos < items(v).size() ? chordEnd(v, at[v].pos) : at[v].pos;
  }
  auto standing = [&](int v) { return at[v].pos < items(v).size(); };
  auto lastEnd = [&](int v) { return items(v)[at[v].end - 1]->end; };
  auto following = [&](int v) -> ConversionItem* { return at[v].end < items(v).size() ? items(v)[at[v].end] : nullptr; };
  for (int guard = 0; guard < 100000; ++guard) {
    bool any = false;
    for (int v = 0; v < voiceCount; ++v) any |= standing(v);
    if (!any) break;
    // A stretch that grows ends later, which can let a neighbour grow in turn, so the voices are
    // gone through until nothing changes.
    for (bool changed = true; changed;) {
      changed = false;
      for (int j = 1; j < voiceCount; ++j) {
        if (!standing(j - 1) || !standing(j)) continue;
        const ConversionItem* a = items(j - 1)[at[j - 1].end - 1];
        const ConversionItem* b = items(j)[at[j].end - 1];
        if (!(a->start < b->end && b->start < a->end) || a->end == b->end) continue;
        const int first = a->end < b->end ? j - 1 : j, other = first == j - 1 ? j : j - 1;
        const ConversionItem* next = following(first);
        if (!next || !next->IsNote() || next->end > lastEnd(other)) continue;
        // Whole chords are taken in, tested by their first note. If one voice holds a note from 0
        // to 192 and the other has notes from 0 to 96 and 96 to 192, the second stretch takes in
        // both notes, and the two can then be exchanged as a whole.
        while (at[first].end < items(first).size() && items(first)[at[first].end]->IsNote() &&
               items(first)[at[first].end]->end <= lastEnd(other))
          at[first].end = chordEnd(first, at[first].end);
        changed = true;
      }
    }
    for (int j = 1; j < voiceCount; ++j) {
      if (!standing(j - 1) || !standing(j)) continue;
      if (items(j - 1)[at[j - 1].pos]->key >= items(j)[at[j].end - 1]->key) continue;
      const ConversionItem* na = following(j - 1);
      const ConversionItem* nb = following(j);
      // Both stretches must be over before either voice's next item starts. Otherwise the exchange
      // would lay a long note over notes that stay behind in its new voice.
      int32_t limit = INT32_MAX;
      if (na) limit = std::min(limit, na->start);
      if (nb) limit = std::min(limit, nb->start);
      if (lastEnd(j - 1) > limit || lastEnd(j) > limit) continue;
      std::vector<ConversionItem*>& up = items(j - 1);
      std::vector<ConversionItem*>& down = items(j);
      // Both stretches are copied out first, because the erasing and inserting that follow move
      // the elements.
      std::vector<ConversionItem*> a(up.begin() + static_cast<std::ptrdiff_t>(at[j - 1].pos),
                                     up.begin() + static_cast<std::ptrdiff_t>(at[j - 1].end));
      std::vector<ConversionItem*> b(down.begin() + static_cast<std::ptrdiff_t>(at[j].pos),
                                     down.begin() + static_cast<std::ptrdiff_t>(at[j].end));
      up.erase(up.begin() + static_cast<std::ptrdiff_t>(at[j - 1].pos), up.begin() + static_cast<std::ptrdiff_t>(at[j - 1].end));
      up.insert(up.begin() + static_cast<std::ptrdiff_t>(at[j - 1].pos), b.begin(), b.end());
      down.erase(down.begin() + static_cast<std::ptrdiff_t>(at[j].pos), down.begin() + static_cast<std::ptrdiff_t>(at[j].end));
      down.insert(down.begin() + static_cast<std::ptrdiff_t>(at[j].pos), a.begin(), a.end());
      // The stretches may differ in length, so each end is set from the number of notes received;
      // the positions stay the same.
      at[j - 1].end = at[j - 1].pos + b.size();
      at[j].end = at[j].pos + a.size();
    }
    // Voices whose stretch lasts longer stay where they are, to be compared with the next notes of
    // the others. At least one standing voice moves on in each round, which ends the walk.
    int32_t earliest = INT32_MAX;
    for (int v = 0; v < voiceCount; ++v)
      if (standing(v)) earliest = std::min(earliest, lastEnd(v));
    for (int v = 0; v < voiceCount; ++v) {
      if (!standing(v) || lastEnd(v) != earliest) continue;
      at[v].pos = nextNote(v, at[v].end);
      at[v].end = standing(v) ? chordEnd(v, at[v].pos) : at[v].pos;
    }
  }
}

}  // namespace

void SmoothVoices(MidiConversionContext&, ConversionVoices& voices, int voiceCount) {
  voiceCount = std::clamp(voiceCount, 1, 4);
  if (voiceCount < 2) return;
  std::array<MeasureCut, 4> cuts;
  size_t measures = SIZE_MAX;
  for (int v = 0; v < voiceCount; ++v) {
    cuts[v] = CutIntoMeasures(voices[v].items);
    // The shortest cut sets the number of measures, so that the index is valid in each voice.
    measures = std::min(measures, cuts[v].size());
  }
  for (size_t m = 0; m < measures; ++m) {
    // Ranges: a voice lying wholly at or below the next one changes places with it.
    for (int k = 1; k < voiceCount; ++k) {
      for (int j = k; j < voiceCount; ++j) {
        auto& upper = cuts[j - 1][m];
        auto& lower = cuts[j][m];
        if (!HasNotes(upper) || !HasNotes(lower)) continue;
        int uh, ul, lh, ll;
        KeyRange(upper, &uh, &ul);
        KeyRange(lower, &lh, &ll);
        // The voices are exchanged when the upper one's highest key is not above the lower one's
        // lowest: 50 to 55 over 60 to 70 changes places, as does 50 to 60 over 60 to 70.
        if (uh > ll) continue;
        // The markers stay with their lists.
        std::vector<ConversionItem*> a(upper.begin() + 1, upper.end()), b(lower.begin() + 1, lower.end());
        upper.resize(1);
        lower.resize(1);
        upper.insert(upper.end(), b.begin(), b.end());
        lower.insert(lower.end(), a.begin(), a.end());
      }
    }
    // This comes after the exchange of whole measures and deals with crossings in parts of the
    // measure.
    UncrossMeasure(cuts, m, voiceCount);
    // Chords over a silent lower voice give it their lower notes.
    if (!HasNotes(cuts[1][m])) continue;
    int withNotes = 0;
    for (int v = 0; v < voiceCount; ++v) withNotes += HasNotes(cuts[v][m]) ? 1 : 0;
    // The pairs are taken from the top, so notes given to voice j can be divided again with voice
    // j + 1 if they still form a chord there.
    for (int j = 1; j < std::max(2, withNotes) && j < voiceCount; ++j) {
      auto& upper = cuts[j - 1][m];
      auto& lower = cuts[j][m];
      for (size_t i = 1; i < upper.size();) {
        size_t e = i + 1;
        if (!upper[i]->IsNote()) {
          i = e;
          continue;
        }
        while (e < upper.size() && upper[e]->IsNote() && upper[e]->start == upper[i]->start) ++e;
        // The length of the chord's first note is the span in which the lower voice must be
        // silent.
        if (e - i >= 2 && SilentOver(lower, upper[i]->start, upper[i]->end)) {
          std::vector<ConversionItem*> chord(upper.begin() + static_cast<std::ptrdiff_t>(i),
                                             upper.begin() + static_cast<std::ptrdiff_t>(e));
          const size_t split = ChordSplit(chord);
          // Searching from index 1 keeps the marker in front. The notes are then erased from the
          // upper vector without being deleted, as the lower one now holds them.
          for (size_t k = split; k < chord.size(); ++k) InsertOrdered(lower, 1, chord[k]);
          upper.erase(upper.begin() + static_cast<std::ptrdiff_t>(i + split),
                      upper.begin() + static_cast<std::ptrdiff_t>(e));
          // The erased notes shorten the vector, so the walk goes on behind the notes that stayed.
          e = i + split;
        }
        i = e;
      }
    }
  }
  for (int v = 0; v < voiceCount; ++v) JoinMeasures(voices[v].items, cuts[v]);
}
