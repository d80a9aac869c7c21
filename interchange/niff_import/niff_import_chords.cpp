// Chords, notes and rests of a staff with what hangs on them: beams, flags, dots, accidentals,
// articulations, ornaments, tremolos, arpeggios, glissandi, tuplets, ties and slurs. Durations
// come from the shapes (head and flags or beams), not from the file's duration values.
#include <algorithm>
#include <cstring>

#include "interchange/niff_import/niff_importer.h"
#include "interchange/niff_import/niff_import_tags.h"
#include "score/engine/row_guard.h"
#include "platform/bytes.h"
#include "score/document/emf_score.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/note_address.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_edit_support.h"
#include "score/model/chord_editing.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"

using namespace niff_content;

namespace {

// MakeChord takes the beamed pair when the beam chunk gave a count on either side, and the flagged
// pair otherwise.
constexpr int kFormUpBeamed = 10, kFormDownBeamed = 6, kFormUpFlagged = 9, kFormDownFlagged = 5;
// A black head (4) with six flags would come to 10; MakeChord caps the sum here.
constexpr int kMaxDurationCode = 9;
constexpr int kRestMultiMeasure = 12;
// Used both as the length of the inserted record and as the shift applied to the offsets after it,
// so the two must stay equal.
constexpr int kArpeggioLength = 24;

// Clamps instead of letting the cast wrap: a coordinate of 40000 becomes 32767 rather than a
// negative number.
int16_t I16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Maps a duration code to the head whose width MakeChord needs. Codes above 3 share the black
// head, as flags and beams raise the code but not the head; a grace note takes its own head
// whatever the code.
int HeadGlyph(int code, bool grace) {
  if (grace) return kGlyphGraceHead;
  return code <= 1 ? kGlyphHeadDoubleWhole : code == 2 ? kGlyphHeadWhole : code == 3 ? kGlyphHeadHalf : kGlyphHeadBlack;
}

// The note of a stem group at a staff step; -1 when none.
int FindStemNote(ScoreHeader* header, int stemOffset, int step) {
  // The search starts behind the stem's own record and stops at the next stem, column or bar line,
  // so a note at the same step on a neighbouring stem is not returned.
  uint8_t* s = CursorStream(header, 0);
  if (!s || stemOffset < 0) return -1;
  const int end = StreamRecordsEnd(s);
  int at = stemOffset + StreamRecordAt(s, stemOffset)[record::kLength];
  while (at < end) {
    const uint8_t* rec = StreamRecordAt(s, at);
    // A record of length 0 would keep the loop on the same offset for good.
    if (rec[record::kLength] == 0) break;
    const int kind = RecordGetKind(rec);
    if (kind == kKindStem || kind == kKindVrte || kind == kKindBarl) break;
    if (kind == kKindNote && rec[note::kStep] == step) return at;
    at += rec[record::kLength];
  }
  return -1;
}

}  // namespace

// What the chunks of one stem group have said so far. Between the stem chunk and its first note
// the state is pending: beams, flags and marks are gathered here, and MakeChord turns them into
// records once the head is known. A new stem or rest chunk starts from a fresh state.
struct CNiffImporter::StemState {
  bool active = false, hidden = false, up = false, placed = false, pending = false;
  // A voice of 255 means the file named none, and MakeChord then leaves the voice bits as the
  // insertion set them. fileX and fileY stay in file units until they are mapped through scale_.
  int flags = 0, voice = 255, fileX = 0, fileY = 0;
  bool beam = false;
  int beamLeft = 0, beamRight = 0, tremolo = 0;
  // Byte offsets into the staff stream, -1 for none. They go stale when a record is inserted in
  // front of them, which is why the arpeggio branch shifts them and MakeChord looks its note up
  // again.
  int column = -1, stem = -1, note = -1;
  int noteX = 0, noteY = 0;
  // Chunks met while the stem was still pending; they need a stem record before they can be
  // applied.
  std::vector<const uint8_t*> articulations, ornaments, slurs;
};

// Gives 5 for a beamed stem that is alone in its column, and 1 otherwise, also when the column
// cannot be found.
int CNiffImporter::RelayoutMode(const StemState& s) const {
  // A beamed stem alone in its column lays out its stem and notes only: the beam is laid out again
  // with each of its stems, and the staff's relayout after its chords lays out every beam once.
  const uint8_t* column = s.beam ? RecordAt(header_, 0, s.column) : nullptr;
  return column && (column[column::kStemCount] & column::kStemCountMask) == 1 ? 5 : 1;
}

// Walks the staff's chunks once, for normal stems or for grace stems depending on the flag, and
// skips the stems of the other sort. The result can be true only for a normal pass: it says that
// at least one grace stem was passed over.
int CNiffImporter::ConvertChords(int slot, bool grace) {
  bool graceSeen = false;
  SlicePosition at;
  StemState s;
  // True from a time slice until the slice's first chord or rest is in place; it decides the
  // default stem direction and whether lyrics must wait.
  bool firstChord = false;
  // sliceColumn is the column that later lyrics of the slice go to. previousLeft is the last
  // stem's left in page coordinates, -1 at the start of a slice.
  int sliceColumn = -1, previousLeft = -1;
  int arpeggioColumn = -1;  // the column that carries the pass's last arpeggio
  std::vector<const uint8_t*> lyrics;
  NiffChunkId previous = 0;
  const int height = staffRect_.bottom - staffRect_.top;
  // Eight steps span the staff height, counted upwards from the bottom line. With a height of 80,
  // step 3 lies 30 above the bottom; the byte 0xFE is read as -2 and lies 20 below it.
  auto noteY = [&](const uint8_t* fixed) {
    const int step = static_cast<int8_t>(fixed[1]);
    return staffRect_.bottom - ((height * step) >> 3);
  };
  auto visible = [&](const uint8_t* c) { return reader_.FindTag(c, kTagInvisible) == nullptr; };

  reader_.NextStaffChunk(slot, CNiffReader::kUnpositioned);
  while (const uint8_t* c = reader_.NextStaffChunk(slot, CNiffReader::kNext)) {
    const NiffChunkId id = CNiffReader::ChunkId(c);
    const NiffChunkId before = previous;
    previous = id;
    if (id == NiffId("tmsl")) {
      at.Advance(reader_, c);
      firstChord = true;
      sliceColumn = previousLeft = -1;
      // Lyrics that met no chord in their own slice are dropped here, not carried into the next
      // one.
      lyrics.clear();
    } else if (id == NiffId("stem")) {
      const bool isGrace = reader_.FindTag(c, kTagGrace) != nullptr;
      // Reset before the grace test, so that the notes, dots and marks following a skipped stem
      // find no active stem and are passed over with it.
      s = StemState{};
      if (isGrace != grace) {
        graceSeen = graceSeen || isGrace;
        continue;
      }
      s.active = s.pending = true;
      // A direction given in the file wins. Without one the first stem of the slice points up and
      // later ones down, the usual layout of two voices.
      const int logical = TagByte(c, kTagLogical, 1, -1);
      s.up = logical >= 0 ? logical == 1 : firstChord;
      s.flags = TagByte(c, kTagFlags, 0, 0);
      int voice = 0;
      // Folds the voice into 0 to 3, negative numbers included: 5 becomes 1 and -1 becomes 3.
      if (TagWord(c, kTagVoice, 0, &voice)) s.voice = ((voice % 4) + 4) % 4;
      s.hidden = !visible(c);
      int dx = 0, dy = 0;
      s.placed = Placement(c, &dx, &dy);
      s.fileX = at.x + dx;
      s.fileY = at.y + dy;
    } else if (id == NiffId("beam")) {
      const uint8_t* fixed = reader_.FixedPart(c, 2);
      // An invisible beam is left out, so the stem's duration then comes from its flags.
      if (fixed && s.active && visible(c)) s.beam = true, s.beamLeft = fixed[0], s.beamRight = fixed[1];
    } else if (id == NiffId("tmlo")) {
      const uint8_t* fixed = reader_.FixedPart(c, 1);
      if (fixed && s.active && visible(c)) s.tremolo = fixed[0];
    } else if (id == NiffId("note")) {
      const uint8_t* fixed = reader_.FixedPart(c, 2);
      if (!fixed || !s.active) continue;
      const int y = noteY(fixed);
      // The chord is made at the first note, not at the stem chunk, because the insertion needs a
      // head shape and a staff step. Later notes of the group are added to the stem made here.
      if (s.pending) {
        MakeChord(s, fixed, grace, firstChord, previousLeft);
        if (s.stem < 0) {
          // With no stem made, the remaining notes and marks of this group have nothing to hang
          // on; switching the state off skips them.
          s.active = false;
          continue;
        }
        // A stem made later in the column of an arpeggio joins it.
        if (s.column == arpeggioColumn)
          if (uint8_t* stem = RecordAt(header_, 0, s.stem, kKindStem)) stem[stem::kArpeggio] = stem::kInArpeggio;
        for (const uint8_t* lyric : lyrics) AddLyric(lyric, s.column);
        lyrics.clear();
        score_.RelayoutChord(s.column, RelayoutMode(s), 0, 0);
        // Comes after the relayout, since AddSlurEnd reads the stem's extent to place the slur's
        // end.
        for (const uint8_t* slur : s.slurs) AddSlurEnd(slur, s);
        s.slurs.clear();
        if (firstChord || !grace) sliceColumn = s.column;
        // Hands the stem's position to the slice's next chord, which MakeChord inserts at the same
        // x so that both voices meet in one column.
        if (uint8_t* stem = RecordAt(header_, 0, s.stem)) previousLeft = Get16(stem, record::kLeft) + staffRect_.left;
        firstChord = false;
        s.pending = false;
      } else if (s.stem >= 0) {
        const uint8_t* stem = RecordAt(header_, 0, s.stem);
        if (!stem) continue;
        // One unit inside the right edge of the stem's extent, so the point falls on this stem
        // when the note is added.
        const int x = Get16(stem, record::kRight) + staffRect_.left - 1;
        const int added = ChordAddNoteAtPoint(header_, ShortPoint{I16(x), I16(y)}, 0);
        if (static_cast<int16_t>(added) < 0) continue;
        // The step is asked from the model for the same point, relative to the staff, so that the
        // search uses the step the point falls on. If no note is found there, s.note becomes -1
        // and later accidentals and ties for it are skipped.
        const int step = StaffPositionAtPoint(header_, 0, ShortPoint{I16(x - staffRect_.left), I16(y - staffRect_.top)});
        s.note = FindStemNote(header_, s.stem, step);
        s.noteX = x, s.noteY = y;
        if (s.hidden) HideRecord(s.note);
        score_.RelayoutChord(s.column, RelayoutMode(s), 0, 0);
      }
    } else if (id == NiffId("rest")) {
      const uint8_t* fixed = reader_.FixedPart(c, 2);
      // Done in the grace pass too: a rest ends the stem group before it, and chunks after the
      // rest must not reach that stem.
      s = StemState{};
      if (!fixed || grace) continue;
      const int shape = fixed[0];
      int code = 0;
      if (shape == kRestMultiMeasure) {
        int count = 1;
        TagWord(c, kTagRestNumeral, 0, &count);
        // Bit 7 marks a multi-measure rest and the low seven bits hold the count, so a rest of 4
        // measures is 0x84. Without the numeral tag the count is 1.
        code = 0x80 | (count & 0x7F);
      } else if (shape >= 1 && shape <= 9) {
        code = shape;
      } else {
        continue;
      }
      int dx = 0, dy = 0;
      const bool placed = Placement(c, &dx, &dy);
      // Rest glyphs are numbered around the eighth rest: shape 5 gives that glyph itself, and
      // shape 3 the one two places before it.
      const SIZE glyph = GetScaledGlyphSize(code & 0x80 ? kGlyphMultiMeasureRest : kGlyphRest8th - 5 + shape, height);
      const int x = scale_.MapX(at.x + dx) + staffRect_.left;
      // A placed rest gives its centre, an unplaced one its left edge; the insertion below takes
      // the centre. With a glyph 12 wide at x = 100, the placed rest goes in at 100 and the
      // unplaced one at 106.
      const int left = placed ? x - glyph.cx / 2 : x;
      const int y = noteY(fixed);
      const int column =
          StaffInsertChordAtPoint(header_, ShortPoint{I16(left + glyph.cx / 2), I16(y)}, code, 0, 0, 0, 0, 0, 0);
      if (static_cast<int16_t>(column) < 0) continue;
      const int chord = static_cast<int16_t>(column);
      s.active = true;
      s.column = chord;
      // The insertion leaves the new stem's offset in the cursor slot; the return value is the
      // column.
      s.stem = CursorSlot(header_, 0) ? CursorSlot(header_, 0)->stem : -1;
      int voice = 0;
      if (uint8_t* stem = s.stem >= 0 ? RecordAt(header_, 0, s.stem, kKindStem) : nullptr) {
        if (TagWord(c, kTagVoice, 0, &voice)) stem[stem::kVoice] = static_cast<uint8_t>((stem[stem::kVoice] & 0xFC) | (voice & 3));
      }
      if (!visible(c)) HideRecord(s.stem);
      for (const uint8_t* lyric : lyrics) AddLyric(lyric, chord);
      lyrics.clear();
      sliceColumn = chord;
      score_.RelayoutChord(chord, 1, 0, 0);
      firstChord = false;
    } else if (id == NiffId("slur")) {
      if (!s.active) continue;
      if (s.pending)
        s.slurs.push_back(c);
      else
        AddSlurEnd(c, s);
    } else if (id == NiffId("tie ")) {
      // A chunk with the nodes tag starts a tie, and MakeTies needs no more than the start. The
      // note is kept as a page point with its page, system and staff, because offsets would shift
      // as more records are inserted.
      if (!reader_.FindTag(c, kTagNodes) || s.stem < 0 || s.note < 0 || s.pending) continue;
      // No direction tag gives 0, which MakeTies treats like 1.
      const int direction = reader_.FindTag(c, kTagTieDirection) ? (TagByte(c, kTagTieDirection, 0, 0) == 1 ? -1 : 1) : 0;
      const uint8_t* noteRec = RecordAt(header_, 0, s.note);
      if (!noteRec) continue;
      ties_.push_back({page_, system_, staff_, s.noteX, s.noteY, direction, !visible(c)});
    } else if (id == NiffId("acdl")) {
      const uint8_t* fixed = reader_.FixedPart(c, 1);
      // An accidental with an anchor tag is left alone here; AddOrnament picks it up when it
      // belongs to an ornament.
      if (fixed && visible(c) && !reader_.FindTag(c, kTagAnchor) && s.note >= 0 && !s.pending) SetAccidental(s.note, fixed[0]);
    } else if (id == NiffId("augd")) {
      uint8_t* stem = s.stem >= 0 && !s.pending ? RecordAt(header_, 0, s.stem, kKindStem) : nullptr;
      // Dots are stored on the stem while the heads may bring one chunk each, so counting ends at
      // the second note. A chord of three heads with one dot each thus stores 1, not 3.
      if (stem && visible(c) && StemNoteCount(stem) < 2) {
        const int dots = ((stem[stem::kDots] & stem::kDotMask) + 1) & stem::kDotMask;
        stem[stem::kDots] = static_cast<uint8_t>((stem[stem::kDots] & ~stem::kDotMask) | dots);
      }
    } else if (id == NiffId("artc")) {
      if (!s.active || !visible(c)) continue;
      if (s.pending)
        s.articulations.push_back(c);
      else
        AddArticulation(s.stem, c);
    } else if (id == NiffId("ornm")) {
      if (!s.active) continue;
      if (s.pending)
        s.ornaments.push_back(c);
      else
        AddOrnament(s.stem, c, reader_.NextChunk(c));
    } else if (id == NiffId("tupl")) {
      // Tuplets belong to the normal notes; the grace pass leaves them alone.
      if (grace) continue;
      int identifier = -1, nodes = 0;
      const bool hasId = TagWord(c, kTagId, 0, &identifier);
      const uint8_t* description = reader_.FindTag(c, kTagTuplet);
      const bool hasNodes = TagWord(c, kTagNodes, 0, &nodes);
      if (hasId && !hasNodes) {
        auto found = tuplets_.find(identifier);
        if (found == tuplets_.end()) continue;
        // With 3 nodes the opening chunk queues index 0 and the next two queue 1 and 2; a fourth
        // would reach 3 and drops the tuplet instead.
        if (++found->second.index >= found->second.nodes)
          tuplets_.erase(found);
        else
          tupletQueue_.push_back(identifier);
      } else if (description && CNiffReader::TagSize(description) >= 6) {
        TupletRecord t;
        t.nodes = hasId ? std::max(1, nodes) : 1;
        // The records of one tuplet share this link. Raising the mark at once gives the next
        // tuplet another one.
        t.link = score_.GetRecordIdMark();
        score_.SetRecordIdMark(static_cast<uint16_t>(t.link + 1));
        t.actual = CNiffReader::TagData(description)[1];
        t.normal = CNiffReader::TagData(description)[5];
        t.hidden = !visible(c);
        // A tuplet without an identifier is kept under -1; AddTuplets erases it after its single
        // stem, freeing the key.
        if (!hasId) identifier = -1;
        tuplets_[identifier] = t;
        tupletQueue_.push_back(identifier);
      }
    } else if (id == NiffId("arpg")) {
      // The first arpeggio of a chord: a record right after its column, linked across staves by
      // the file's identifier bytes as they stand.
      const uint8_t* tag = reader_.FindTag(c, kTagId);
      if (!tag || CNiffReader::TagSize(tag) < 2 || s.pending || s.column < 0 || s.stem < 0 || s.column == arpeggioColumn)
        continue;
      const uint8_t* column = RecordAt(header_, 0, s.column);
      StaffSlot* slot = CursorSlot(header_, 0);
      if (!column || !slot) continue;
      const int at = s.column + column[record::kLength];
      // Copied by value first, so that the column pointer is not read after the insertion.
      const ShortRect extent = *record::Extent(const_cast<uint8_t*>(column));
      // The cursor must stand right behind the column record, since the new record goes in at the
      // current position.
      slot->current = static_cast<int16_t>(at);
      uint8_t* rec = CursorInsertRecord(header_, 0, kArpeggioLength, kKindArpg);
      if (!rec) continue;
      *record::Extent(rec) = extent;
      rec[arpeggio::kId] = CNiffReader::TagData(tag)[0];
      rec[arpeggio::kId + 1] = CNiffReader::TagData(tag)[1];
      rec[arpeggio::kFirstStaff] = rec[arpeggio::kLastStaff] = static_cast<uint8_t>(staff_);
      rec[arpeggio::kDirection] = 0;
      // Records behind the column have moved by 24. With a column of length 30 at 100, a stem at
      // 130 is now at 154, while the column stays at 100.
      for (int* offset : {&s.stem, &s.note})
        if (*offset >= at) *offset += kArpeggioLength;
      if (uint8_t* stem = RecordAt(header_, 0, s.stem, kKindStem)) stem[stem::kArpeggio] = stem::kInArpeggio;
      arpeggioColumn = s.column;
    } else if (id == NiffId("glis")) {
      uint8_t* stem = s.stem >= 0 && !s.pending ? RecordAt(header_, 0, s.stem, kKindStem) : nullptr;
      if (stem)
        stem[stem::kGlissando] = stem[stem::kGlissando] == stem::kGlissandoStart ? stem::kGlissandoEnd : stem::kGlissandoStart;
    } else if (id == NiffId("pren")) {
      const uint8_t* fixed = reader_.FixedPart(c, 1);
      uint8_t* note = s.note >= 0 && !s.pending ? RecordAt(header_, 0, s.note, kKindNote) : nullptr;
      // Parentheses count when the chunk directly before them was an accidental; around other
      // symbols they are ignored.
      if (fixed && fixed[0] == 7 && before == NiffId("acdl") && visible(c) && note) note[note::kAccidental] |= note::kParentheses;
    } else if (id == NiffId("lyrc")) {
      if (grace || !visible(c)) continue;
      TakeLyricTop(c, at.y);
      // Until the slice has a column the lyric waits, and the first chord or rest collects it.
      // Afterwards it goes to the latest column at once.
      if (firstChord || sliceColumn < 0)
        lyrics.push_back(c);
      else
        AddLyric(c, sliceColumn);
    }
  }
  // Tuplets waiting for a stem that never came belong to nothing.
  tupletQueue_.clear();
  if (grace) tuplets_.clear();
  return graceSeen;
}

// Works out duration code, stem form and position, inserts the chord, then applies the marks that
// waited for it. On failure s.stem stays -1, which is how ConvertChords learns of it.
void CNiffImporter::MakeChord(StemState& s, const uint8_t* fixed, bool grace, bool firstOfSlice, int previousLeft) {
  int shape = fixed[0];
  // An unknown head shape is taken as a black head.
  if (shape < 1 || shape > 4) shape = 4;
  int code = shape, form = 0, beamByte = 0;
  if (s.beam && (s.beamLeft || s.beamRight)) {
    // The side with more beams sets the duration. A black head (4) with 1 beam to the left and 2
    // to the right gives code 6, and the beam byte is 0x12: left count in the high half, right
    // count in the low half.
    code += std::max(s.beamLeft, s.beamRight);
    form = s.up ? kFormUpBeamed : kFormDownBeamed;
    beamByte = (s.beamLeft & 0x0F) * 16 + (s.beamRight & 0x0F);
  } else {
    code += s.flags;
    // Codes 1 and 2 have no drawn stem and take form 0.
    form = code > 2 ? (s.up ? kFormUpFlagged : kFormDownFlagged) : 0;
  }
  code = std::min(code, kMaxDurationCode);
  const int height = staffRect_.bottom - staffRect_.top;
  const int w = GetScaledGlyphSize(HeadGlyph(code, grace), height).cx;
  int x = scale_.MapX(s.fileX) + staffRect_.left;
  // A grace stem without a placement stands at its main note's slice: it goes two heads before it,
  // where a grace note can be inserted.
  if (grace && !s.placed) x -= 2 * w;
  // A placed up stem stands right of its head; a head without a drawn stem (whole notes and
  // breves) is placed from its left, whichever way its stem would go.
  const bool upPlaced = s.up && s.placed && code > 2;
  // With a head 10 wide and x = 100, a placed up stem gives a left edge of 90 and an insertion
  // point of 95; otherwise they are 100 and 105.
  const int stemX = upPlaced ? x - w : x;
  int chordX = upPlaced ? x - w / 2 : x + w / 2;
  if (!grace && !firstOfSlice && previousLeft >= 0) chordX = previousLeft;
  const int y = staffRect_.bottom - ((height * static_cast<int8_t>(fixed[1])) >> 3);
  const ShortPoint p{I16(chordX), I16(y)};
  const int result = grace ? StaffInsertGraceNote(header_, p, code, 0, form, 1, beamByte)
                           : StaffInsertChordAtPoint(header_, p, code, 0, form, 1, beamByte, 0, 1);
  if (static_cast<int16_t>(result) < 0) return;
  const StaffSlot* slot = CursorSlot(header_, 0);
  s.column = static_cast<int16_t>(result);
  s.stem = slot ? slot->stem : -1;
  uint8_t* stem = s.stem >= 0 ? RecordAt(header_, 0, s.stem, kKindStem) : nullptr;
  if (!stem) {
    s.stem = -1;
    return;
  }
  // The counter bits are cleared first, so the file's voice replaces the one given by the
  // insertion.
  if (s.voice != 255) stem[stem::kVoice] = static_cast<uint8_t>((stem[stem::kVoice] & ~stem::kVoiceCounterMask) | s.voice);
  // A later chord of the slice keeps the left edge the insertion gave it, as it was aimed at the
  // earlier stem rather than at its own position. The stored edge is relative to the staff.
  if (firstOfSlice || grace) Put16(stem, record::kLeft, stemX - staffRect_.left);
  const int step = StaffPositionAtPoint(header_, 0, ShortPoint{I16(chordX - staffRect_.left), I16(y - staffRect_.top)});
  s.note = FindStemNote(header_, s.stem, step);
  s.noteX = chordX, s.noteY = y;
  // Must come before the tuplets and ornaments: their records can shift the note and leave s.note
  // pointing elsewhere.
  if (s.hidden) {
    HideRecord(s.stem);
    HideRecord(s.note);
  }
  AddTuplets(s);
  for (const uint8_t* c : s.articulations) AddArticulation(s.stem, c);
  for (const uint8_t* c : s.ornaments) AddOrnament(s.stem, c, reader_.NextChunk(c));
  s.articulations.clear();
  s.ornaments.clear();
  if (s.tremolo)
    if (uint8_t* rec = RecordAt(header_, 0, s.stem, kKindStem)) rec[stem::kTremolo] |= static_cast<uint8_t>(s.tremolo & stem::kTremoloMask);
  // Looked up again, because the attachments inserted behind the stem may have moved the note
  // since the first search.
  s.note = FindStemNote(header_, s.stem, step);
}

void CNiffImporter::SetAccidental(int noteOffset, int shape) {
  uint8_t* note = RecordAt(header_, 0, noteOffset, kKindNote);
  if (!note) return;
  // Indexed by the file's accidental shape, 1 to 5. A shape outside that range gives 0, which
  // takes the sign away.
  static constexpr uint8_t kBits[] = {0, note::kDoubleFlat, note::kFlat, note::kNatural, note::kSharp, note::kDoubleSharp};
  const uint8_t bits = shape >= 1 && shape <= 5 ? kBits[shape] : 0;
  // The low two bits are not part of the sign and are kept.
  note[note::kAccidental] = static_cast<uint8_t>((note[note::kAccidental] & 0x03) | bits);
}

void CNiffImporter::AddArticulation(int stemOffset, const uint8_t* chunk) {
  uint8_t* stem = RecordAt(header_, 0, stemOffset, kKindStem);
  const uint8_t* fixed = reader_.FixedPart(chunk, 2);
  if (!stem || !fixed) return;
  const int shape = GetBE16(fixed, 0);
  const int logical = TagByte(chunk, kTagLogical, 1, 0);
  const bool down = stem[stem::kFlags] & stem::kDown;
  // Without a side in the file a mark goes to the head's side, above for a down stem and below for
  // an up stem. The fermata (8) goes above either way.
  const bool above = logical == 1 ? true : logical == 2 ? false : (shape == 8 || down);
  const int field = above ? 2 : 3;
  if (shape >= 1 && shape <= 4) {
    // Shapes 1 to 4 have two bits each, holding 2 for above and 3 for below. Shape 3 above clears
    // bits 4 and 5 and stores 0x20, leaving the other three marks as they were.
    const int shift = 2 * (shape - 1);
    stem[stem::kArticulations] = static_cast<uint8_t>((stem[stem::kArticulations] & ~(3 << shift)) | (field << shift));
  } else if (shape == 8) {
    stem[stem::kFermataBowing] = static_cast<uint8_t>((stem[stem::kFermataBowing] & ~stem::kFermataMask) | field);
  }
}

void CNiffImporter::AddOrnament(int stemOffset, const uint8_t* chunk, const uint8_t* next) {
  uint8_t* stem = RecordAt(header_, 0, stemOffset, kKindStem);
  const uint8_t* fixed = reader_.FixedPart(chunk, 2);
  if (!stem || !fixed) return;
  const int shape = GetBE16(fixed, 0);
  // Trills leave before the visibility test, because AddTrill keeps them with a hidden flag, while
  // other invisible ornaments are dropped.
  if (shape == kOrnamentTrill || shape == kOrnamentTrillLine) {
    AddTrill(stemOffset, chunk, next);
    return;
  }
  if (reader_.FindTag(chunk, kTagInvisible)) return;
  int accidental = 0;
  // An accidental directly after the ornament and anchored to it belongs to the ornament. Flat
  // (2), natural (3) and sharp (4) become 0x04, 0x08 and 0x02; other shapes add nothing.
  if (next && CNiffReader::ChunkId(next) == NiffId("acdl")) {
    const uint8_t* anchor = reader_.FindTag(next, kTagAnchor);
    const uint8_t* acdl = reader_.FixedPart(next, 1);
    if (anchor && acdl && CNiffReader::TagSize(anchor) >= 4 && GetBE32(CNiffReader::TagData(anchor)) == NiffId("ornm"))
      accidental = acdl[0] == 2 ? 0x04 : acdl[0] == 3 ? 0x08 : acdl[0] == 4 ? 0x02 : 0;
  }
  const int logical = TagByte(chunk, kTagLogical, 1, 0);
  const bool down = stem[stem::kFlags] & stem::kDown;
  const bool above = logical == 1 ? true : logical == 2 ? false : down;
  const uint8_t value = static_cast<uint8_t>((above ? stem::kMarkAbove : stem::kMarkBelow) | accidental);
  if (shape == 1)
    stem[stem::kMordent] = value;
  else if (shape == 2)
    stem[stem::kInvertedMordent] = value;
  else if (shape == 5)
    stem[stem::kTurn] = value;
}

// Attaches the tuplets queued since the last stem, the latest queued first. The tuplet's first
// stem gets the main record and later stems a continuation with the same link.
void CNiffImporter::AddTuplets(StemState& s) {
  while (!tupletQueue_.empty()) {
    const int identifier = tupletQueue_.back();
    tupletQueue_.pop_back();
    auto found = tuplets_.find(identifier);
    if (found == tuplets_.end()) continue;
    const TupletRecord& t = found->second;
    uint8_t* stream = CursorStream(header_, 0);
    const uint8_t* stemRec = RecordAt(header_, 0, s.stem, kKindStem);
    if (!stream || !stemRec) return;
    const bool down = stemRec[stem::kFlags] & stem::kDown;
    const bool first = t.index == 0;
    const int at = StemInsertAttachment(header_, 0, stream, s.stem, first ? kKindTupl : kKindTupCont, t.link,
                                        t.nodes, t.index, 3);
    if (at < 0) continue;
    uint8_t* rec = RecordAt(header_, 0, at);
    if (first) {
      rec[tuplet::kNumber] = static_cast<uint8_t>(t.actual);
      rec[tuplet::kNormal] = static_cast<uint8_t>(t.normal);
      // The number stands on the head's side: above for a down stem, below for an up stem.
      rec[tuplet::kPlacement] = down ? tuplet::kAbove : 0;
    } else {
      rec[tuplet_cont::kNumber] = static_cast<uint8_t>(t.actual);
      rec[tuplet_cont::kNormal] = static_cast<uint8_t>(t.normal);
    }
    if (t.hidden) rec[record::kFlags] |= record::kHidden;
    // Left to the end, because t refers into the erased entry.
    if (identifier == -1) tuplets_.erase(found);
  }
}

// Stores one end of a slur under its identifier, in page coordinates. The mark itself is made in
// MakeSlurs, once both ends are known.
void CNiffImporter::AddSlurEnd(const uint8_t* chunk, const StemState& s) {
  int identifier = 0;
  const uint8_t* stem = RecordAt(header_, 0, s.stem, kKindStem);
  if (!stem || !TagWord(chunk, kTagId, 0, &identifier)) return;
  const ShortRect* e = record::Extent(const_cast<uint8_t*>(stem));
  const POINT centre{(e->left + e->right) / 2 + staffRect_.left, (e->top + e->bottom) / 2 + staffRect_.top};
  const bool up = stem[stem::kFlags] & stem::kUp;
  // The slur's own placement counts from the stem's placement when the file gave one, and
  // otherwise from the note's x and the stem end away from the head.
  POINT anchor{s.noteX, (up ? e->top : e->bottom) + staffRect_.top};
  if (s.placed) anchor = {scale_.MapX(s.fileX) + staffRect_.left, scale_.MapY(s.fileY) + staffRect_.top};
  int dx = 0, dy = 0;
  const bool placed = Placement(chunk, &dx, &dy);
  const POINT point = placed ? POINT{anchor.x + scale_.MapX(dx), anchor.y + scale_.MapY(dy)} : POINT{-1, -1};
  auto control = [&](int tag) {
    int cx = 0, cy = 0;
    // Control points count from the slur's end point, so without a placement there is nothing to
    // measure from; (-1, -1) stands for no point.
    if (!placed || !TagWord(chunk, tag, 0, &cx) || !TagWord(chunk, tag, 2, &cy)) return POINT{-1, -1};
    return POINT{point.x + scale_.MapX(cx), point.y + scale_.MapY(cy)};
  };
  PendingSlur& slur = slurs_[identifier];
  if (reader_.FindTag(chunk, kTagNodes)) {
    slur.hasStart = true;
    slur.start = centre;
    slur.startAnchor = point;
    slur.startControl = control(kTagBezierOut);
    // Without a direction tag the slur takes the head's side: 1, below, for an up stem and -1,
    // above, for a down stem.
    slur.direction = reader_.FindTag(chunk, kTagTieDirection) ? (TagByte(chunk, kTagTieDirection, 0, 0) == 1 ? -1 : 1)
                                                                : (up ? 1 : -1);
    slur.hidden = reader_.FindTag(chunk, kTagInvisible) != nullptr;
  } else {
    slur.hasEnd = true;
    slur.end = centre;
    slur.endAnchor = point;
    slur.endControl = control(kTagBezierIn);
  }
}

// Inserts each slur that has both ends and drops the others when the map is cleared. If shaping
// fails, the inserted mark is taken out again.
void CNiffImporter::MakeSlurs() {
  for (const auto& [identifier, slur] : slurs_) {
    if (!slur.hasStart || !slur.hasEnd) continue;
    const RECT r{std::min(slur.start.x, slur.end.x), std::min(slur.start.y, slur.end.y),
                 std::max(slur.start.x, slur.end.x), std::max(slur.start.y, slur.end.y)};
    // The columns at the two ends are selected just for the insertion and cleared right after it,
    // whether or not it succeeded.
    std::vector<int> selected = SelectColumnsAcross(slur.start.x, slur.start.x);
    for (int offset : SelectColumnsAcross(slur.end.x, slur.end.x)) selected.push_back(offset);
    const int32_t made = SpanMarkInsert(header_, r, kKindSlur, 0, false, false, 0);
    ClearColumnSelection(selected);
    if (made < 0) continue;
    // Two record offsets packed in one value: 0x01200080 gives start 0x80 and end 0x120.
    const int start = made & 0xFFFF, end = (made >> 16) & 0xFFFF;
    if (uint8_t* rec = RecordAt(header_, 0, start)) {
      rec[slur::kValue] = 0;
      if (slur.hidden) rec[record::kFlags] |= record::kHidden;
    }
    // Direction and side agree: below when positive, above when negative.
    if (score_.ShapeSlur(start, end, nullptr, slur.direction, nullptr) < 0) SpanMarkRemove(header_, r, kKindSlur);
  }
  slurs_.clear();
}

// Selects the columns that touch the range, with their stems, and returns the offsets it marked.
// Records that were selected already are left out, so a column shared by both slur ends is counted
// once.
std::vector<int> CNiffImporter::SelectColumnsAcross(int left, int right) {
  std::vector<int> selected;
  uint8_t* stream = CursorStream(header_, 0);
  if (!stream) return selected;
  bool inColumn = false;
  const int send = StreamSendOffset(stream);
  for (int at = 0; at <= send;) {
    uint8_t* rec = StreamRecordAt(stream, at);
    const int kind = RecordGetKind(rec);
    if (kind == kKindVrte || kind == kKindGrcn) {
      const ShortRect* e = record::Extent(rec);
      // Extents are relative to the staff and the range is in page coordinates, with a tolerance
      // of 1 at both sides: a column ending at 60 still matches a range starting at 61.
      inColumn = e->left + staffRect_.left <= right + 1 && e->right + staffRect_.left >= left - 1;
    } else if (kind != kKindStem && kind != kKindNote && kind != kKindBeam && kind != kKindBeamCont &&
               kind != kKindTupl && kind != kKindTupCont && kind != kKindTieb && kind != kKindTieEnd &&
               kind != kKindArpg) {
      // Stems, notes, beams, tuplets, ties and arpeggios continue the column before them; other
      // kinds of record end it.
      inColumn = false;
    }
    if (inColumn && (kind == kKindVrte || kind == kKindGrcn || kind == kKindStem) &&
        !(rec[record::kFlags] & record::kSelected)) {
      rec[record::kFlags] |= record::kSelected;
      selected.push_back(at);
    }
    if (rec[record::kLength] == 0 || kind == kKindSend) break;
    at += rec[record::kLength];
  }
  return selected;
}

// Takes from the list just the number of records to clear, and stops once that many marks are
// gone.
void CNiffImporter::ClearColumnSelection(const std::vector<int>& offsets) {
  uint8_t* stream = CursorStream(header_, 0);
  if (!stream) return;
  // The span mark's two records came in between: a selected record is found again by its mark.
  const int send = StreamSendOffset(stream);
  size_t left = offsets.size();
  for (int at = 0; at <= send && left;) {
    uint8_t* rec = StreamRecordAt(stream, at);
    const int kind = RecordGetKind(rec);
    if ((kind == kKindVrte || kind == kKindGrcn || kind == kKindStem) && (rec[record::kFlags] & record::kSelected)) {
      rec[record::kFlags] = static_cast<uint8_t>(rec[record::kFlags] & ~record::kSelected);
      --left;
    }
    if (rec[record::kLength] == 0 || kind == kKindSend) break;
    at += rec[record::kLength];
  }
}

// Enters the stored staff again for each tie and finds the note by its point. A tie whose staff or
// note cannot be reached is skipped without stopping the rest.
void CNiffImporter::MakeTies() {
  for (const PendingTie& t : ties_) {
    // Back to part level first, so that the page, system and staff can be entered anew for a tie
    // on another staff.
    CursorLeaveTo(header_, 0, kDepthPart);
    if (!CursorEnterPage(header_, 0, t.page) || !CursorEnterSystem(header_, 0, t.system) ||
        !CursorEnterStaff(header_, 0, t.staff))
      continue;
    CNoteAddress note;
    if (!note.FromPoint(&score_, 0, t.x, t.y)) continue;
    int out[3] = {-1, -1, -1};
    if (score_.TieNotes(note, nullptr, t.direction < 0 ? -1 : 1, out, false) && t.hidden && out[0] >= 0)
      HideRecord(out[0]);
  }
  ties_.clear();
  CursorLeaveTo(header_, 0, kDepthPart);
}
