// Staff content of a system: the system's barlines with repeat dots and endings from its first
// staff, then each staff's clefs, key and time signatures, chords and marks.
#include <algorithm>
#include <climits>
#include <cstring>

#include "interchange/niff_import/niff_importer.h"
#include "interchange/niff_import/niff_import_tags.h"
#include "score/engine/row_guard.h"
#include "platform/bytes.h"
#include "score/document/emf_score.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_edit_support.h"
#include "score/model/record_fields.h"
#include "score/model/signs.h"
#include "score/model/staff_search_hint.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"

using namespace niff_content;

namespace {

// Turns the staff chunks of one system into score records, reading through a file cursor slot and
// writing at the score cursor in header_. Barlines come first, gathered from the first staff and
// inserted for the system; then one pass over the staves places clefs and keys, followed by the
// time signatures of a single staff, and a second pass converts chords and marks. Horizontal
// positions are built up from time-slices in file units and mapped to score units by the staff's
// scale. The placing methods depend on staff_, scale_ and staffRect_, which must be set for the
// current staff before they are called.
constexpr int kBarlineThick = 2;
constexpr int kRepeatDots = 10;
// Both values share a sum with the step codes, which use 2 to 64, so dots and strokes can be added
// without running into each other.
constexpr int kDotsAfter = 128, kDotsBefore = 1;

NiffChunkId BarlineChunkId(const uint8_t* c) { return CNiffReader::ChunkId(c); }

}  // namespace

// Gives each of the first three strokes its own pair of bits, one for thin and one for thick, so
// the sum keeps their order. Thin then thick is 2 + 16 = 18, thick then thin is 4 + 8 = 12. A
// fourth stroke adds nothing.
int BarlineStepCode(int order, bool thick) {
  switch (order) {
    case 0: return thick ? 4 : 2;
    case 1: return thick ? 16 : 8;
    case 2: return thick ? 64 : 32;
    default: return 0;
  }
}

// Looks up the whole sum. Dots, thin, thick, thin, dots make 1 + 2 + 16 + 32 + 128 = 179 and give
// 0x8C.
int BarlineScoreCode(int accumulated) {
  static constexpr int kCodes[][2] = {{2, 0x81},   {4, 0x82},   {10, 0x83},  {18, 0x84},  {12, 0x85},  {138, 0x86},
                                      {11, 0x87},  {140, 0x88}, {19, 0x89},  {133, 0x8A}, {139, 0x8B}, {179, 0x8C},
                                      {20, 0x8E},  {148, 0x8F}, {21, 0x90},  {149, 0x91}, {42, 0x92}};
  for (const auto& row : kCodes)
    if (row[0] == accumulated) return row[1];
  // A combination without an entry becomes the code of a single thin barline, so a barline is
  // still inserted.
  return 0x81;
}

// The octave matters only for shapes 1 and 2 and the step only for shape 3, where a step other
// than 2 or 4 falls to 5. Zero means the shape is unknown, and the caller drops the clef.
int NiffClefValue(int shape, int step, int octave) {
  switch (shape) {
    case 1: return octave == 1 ? 6 : octave == 2 ? 7 : 1;
    case 2: return octave == 1 ? 8 : octave == 2 ? 9 : 2;
    case 3: return step == 2 ? 3 : step == 4 ? 4 : 5;
    case 4: return 10;
    default: return 0;
  }
}

// ---- Shared helpers of the content passes ----

int CNiffImporter::SlicePosition::Advance(const CNiffReader& reader, const uint8_t* chunk) {
  const uint8_t* fixed = reader.FixedPart(chunk, 1);
  const uint8_t* tag = reader.FindTag(chunk, niff_tag_id::kPlacement);
  int dx = 0, dy = 0;
  // Everything is read before the position changes, so a slice lacking its type or placement
  // returns -1 and leaves the position as it was.
  if (!fixed || !tag || !CNiffReader::TagValue16(tag, 0, &dx) || !CNiffReader::TagValue16(tag, 2, &dy)) return -1;
  if (fixed[0] == 1) {
    // Measure starts are relative to the previous one and add up: 500 and then 600 put the second
    // at 1100. An event is measured from its measure, so an offset of 40 there gives 1140 and does
    // not carry over to the next event.
    measure += dx;
    x = measure;
    y = dy;
    return 1;
  }
  if (fixed[0] == 2) {
    x = measure + dx;
    y = dy;
    return 2;
  }
  return 0;
}

bool CNiffImporter::Placement(const uint8_t* chunk, int* x, int* y) const {
  const uint8_t* tag = reader_.FindTag(chunk, niff_tag_id::kPlacement);
  // Can return false after x has already been written, so callers set x afresh in that case.
  return tag && CNiffReader::TagValue16(tag, 0, x) && CNiffReader::TagValue16(tag, 2, y);
}

bool CNiffImporter::TagWord(const uint8_t* chunk, int id, int offset, int* value) const {
  const uint8_t* tag = reader_.FindTag(chunk, id);
  return tag && CNiffReader::TagValue16(tag, offset, value);
}

int CNiffImporter::TagByte(const uint8_t* chunk, int id, int offset, int fallback) const {
  const uint8_t* tag = reader_.FindTag(chunk, id);
  // A tag that is present but too short for the offset counts as missing and gives the fallback.
  return tag && CNiffReader::TagSize(tag) > offset ? CNiffReader::TagData(tag)[offset] : fallback;
}

// The chunk stores an offset into the string table, four bytes wide in the wide layout and two
// otherwise. The caller must have asked for a fixed part long enough for that width.
std::string CNiffImporter::ChunkString(const uint8_t* fixed, int at) const {
  const bool wide = reader_.WidePartLayout();
  return reader_.GetString(wide ? GetBE32s(fixed + at) : GetBE16s(fixed + at));
}

// Both cursors must already stand on the same staff. Sizes are held to at least 1 so that a
// degenerate rectangle cannot produce a zero extent, and without a score rectangle the scale is
// one to one.
NiffStaffScale CNiffImporter::StaffScale(int slot) const {
  const NiffRect file = reader_.GetStaffRect(slot);
  const ShortRect* score = CursorGetStaffRect(header_, 0);
  NiffStaffScale scale;
  scale.fileWidth = std::max(1, file.right - file.left);
  scale.fileHeight = std::max(1, file.bottom - file.top);
  scale.scoreWidth = score ? std::max(1, score->right - score->left) : scale.fileWidth;
  scale.scoreHeight = score ? std::max(1, score->bottom - score->top) : scale.fileHeight;
  return scale;
}

// Takes the result of an insertion directly; a negative offset means nothing was inserted.
void CNiffImporter::HideRecord(int offset) {
  if (offset >= 0) score_.SetObjectHidden(0, offset, 1);
}

// ---- The system ----

int CNiffImporter::ConvertSystem(int slot) {
  // A zero here abandons the system before any sign or note has been placed.
  if (!ConvertSystemBarlines(slot)) return 0;
  // Time signatures come from the first staff that has one: each is inserted into all staves.
  int timeStaff = -1;
  // The staff test comes first in the condition, so the search stops at the first staff holding a
  // time signature and timeStaff keeps its index.
  for (int t = 0; timeStaff < 0 && reader_.SeekStaff(slot, t) == t; ++t) {
    reader_.NextStaffChunk(slot, CNiffReader::kUnpositioned);
    while (const uint8_t* c = reader_.NextStaffChunk(slot, CNiffReader::kNext))
      if (CNiffReader::ChunkId(c) == NiffId("time")) {
        timeStaff = t;
        break;
      }
  }
  CursorLeaveTo(header_, 0, kDepthSystem);
  const int staves = CursorGetStaffCount(header_, 0);
  // Signs first in every staff, so that a time signature finds each staff's opening; then the
  // music of each staff.
  for (int pass = 0; pass < 2; ++pass) {
    // Stops at the shorter of the two staff counts, since file and score may disagree.
    for (int t = 0; t < staves && reader_.SeekStaff(slot, t) == t; ++t) {
      if (!CursorEnterStaff(header_, 0, t)) break;
      staff_ = t;
      scale_ = StaffScale(slot);
      if (const ShortRect* r = CursorGetStaffRect(header_, 0)) staffRect_ = *r;
      if (pass == 0)
        ConvertSignatures(slot, false);
      else
        ConvertStaff(slot);
      CursorLeaveTo(header_, 0, kDepthSystem);
    }
    // Runs once, after the clefs and keys of all staves are in. The loop has left both cursors
    // elsewhere, so the staff state is set up again for this staff.
    if (pass == 0 && timeStaff >= 0 && reader_.SeekStaff(slot, timeStaff) == timeStaff &&
        CursorEnterStaff(header_, 0, timeStaff)) {
      staff_ = timeStaff;
      scale_ = StaffScale(slot);
      if (const ShortRect* r = CursorGetStaffRect(header_, 0)) staffRect_ = *r;
      ConvertSignatures(slot, true);
      CursorLeaveTo(header_, 0, kDepthSystem);
    }
  }
  return 1;
}

void CNiffImporter::ConvertStaff(int slot) {
  // Slurs are collected per staff; leftovers from the previous one would be joined to the wrong
  // notes.
  slurs_.clear();
  {
    // Chords go in by ascending x: each search on the staff starts where the last one passed.
    const StaffSearchHint hint(header_, 0);
    // The second run happens only if the first succeeds. The inner block ends the search hint
    // before the layout and the marks, which do not go through the staff in that single ascending
    // sweep.
    if (ConvertChords(slot, false)) ConvertChords(slot, true);
  }
  score_.RelayoutStaffChords(true, 1, 0);
  ConvertMarks(slot);
  MakeTrills();
  MakeSlurs();
}

int CNiffImporter::ConvertSystemBarlines(int slot) {
  CursorLeaveTo(header_, 0, kDepthSystem);
  if (!CursorEnterStaff(header_, 0, 0) || reader_.SeekStaff(slot, 0) != 0) return 1;
  const NiffStaffScale scale = StaffScale(slot);
  const ShortRect staff = *CursorGetStaffRect(header_, 0);

  // Barlines are collected first and inserted afterwards, because dots and endings that follow a
  // barline still change its entry, and centring needs the complete list.
  std::vector<PendingBarline> pending;
  SlicePosition at;
  int order = 0, repeatBit = 0, flags = 0, count = 0;
  bool lastWasMeasure = false, centre = false, barAtPosition = false;
  const bool wide = reader_.WidePartLayout();
  reader_.NextStaffChunk(slot, CNiffReader::kUnpositioned);
  while (const uint8_t* c = reader_.NextStaffChunk(slot, CNiffReader::kNext)) {
    const NiffChunkId id = BarlineChunkId(c);
    if (id == NiffId("tmsl")) {
      const int type = at.Advance(reader_, c);
      if (type < 0) return reader_.ReportError(niff_result::kNoGraphics, path_);
      if (type == 2) {
        // An event directly after a measure start and at the same x means that barlines may sit
        // right on the measure's beginning, so their positions are worked out again below.
        if (lastWasMeasure && at.x == at.measure) centre = true;
        order = repeatBit = flags = count = 0;
        barAtPosition = false;
      }
      lastWasMeasure = type == 1;
      continue;
    }
    lastWasMeasure = false;
    if (id == NiffId("barl")) {
      const uint8_t* fixed = reader_.FixedPart(c, 1);
      if (!fixed) continue;
      // Strokes at one event position form a single barline. Dots read before the first stroke are
      // waiting in repeatBit and become the start of its code; dots read later add 128 to the
      // existing entry.
      if (!barAtPosition) {
        pending.push_back({at.x, repeatBit, flags, count});
        barAtPosition = true;
      }
      pending.back().code += BarlineStepCode(order++, fixed[0] == kBarlineThick);
    } else if (id == NiffId("rept")) {
      const uint8_t* fixed = reader_.FixedPart(c, 2);
      if (!fixed || fixed[0] != 0 || fixed[1] != kRepeatDots) continue;
      if (barAtPosition)
        pending.back().code += kDotsAfter;
      else
        repeatBit = kDotsBefore;
    } else if (id == NiffId("altg")) {
      const uint8_t* fixed = reader_.FixedPart(c, wide ? 5 : 3);
      if (!fixed) continue;
      const std::string text = ChunkString(fixed, 1);
      int first = 0, last = 0;
      // Takes the first and last non-zero digits as the range: "1-3" gives 1 and 3, a count of 3.
      // Text without digits counts as ending 1, and a descending pair such as "3,1" is reduced to
      // a count of 1.
      for (char ch : text)
        if (ch >= '1' && ch <= '9') {
          if (!first) first = ch - '0';
          last = ch - '0';
        }
      if (!first) first = 1;
      last = std::max(last, first);
      count = last - first + 1;
      const int type = fixed[0];
      flags |= type == 1 ? 0x01 : type == 2 ? 0x10 : type == 3 ? 0x11 : 0;
      // An ending may come before or after its barline. If the barline exists it is updated here;
      // otherwise flags and count wait until the barline is pushed.
      if (barAtPosition) pending.back().endingFlags = flags, pending.back().endingCount = count;
    }
  }
  if (centre && pending.size() > 1) CentreBarlines(slot, pending);

  for (const PendingBarline& b : pending) {
    // The mapped x is relative to the staff, so the left edge is added, and the clamp keeps the
    // barline within the staff's right end.
    const int x = std::clamp(scale.MapX(b.x) + staff.left, 0, std::max(0, staff.right - 1));
    const int offset = SystemInsertBarline(header_, ShortPoint{static_cast<int16_t>(x), staff.top},
                                           BarlineScoreCode(b.code));
    if (offset < 0) continue;
    uint8_t* bar = RecordAt(header_, 0, offset);
    if (bar && (b.endingFlags || b.endingCount)) {
      bar[barline::kEnding] = static_cast<uint8_t>(b.endingFlags);
      // Our scores keep 0 for an ending of one number.
      bar[barline::kEndingCount] = static_cast<uint8_t>(b.endingCount > 1 ? b.endingCount : 0);
    }
    score_.PlaceBarline(offset);
  }
  CursorLeaveTo(header_, 0, kDepthSystem);
  return 1;
}

// Moves each barline but the last midway between the last stem or rest before it and the next
// measure start. Over all staves the latest event and the earliest measure start count, so the
// line clears the music in each. With an event at 900 and a measure at 1000 it lands at 950.
void CNiffImporter::CentreBarlines(int slot, std::vector<PendingBarline>& pending) {
  struct Entry {
    int lastEvent = 0, nextMeasure = INT_MAX;
  };
  std::vector<Entry> entries(pending.size());
  for (int t = 0; reader_.SeekStaff(slot, t) == t; ++t) {
    SlicePosition at;
    size_t current = 0;
    int lastEvent = 0;
    bool first = true;
    reader_.NextStaffChunk(slot, CNiffReader::kUnpositioned);
    while (const uint8_t* c = reader_.NextStaffChunk(slot, CNiffReader::kNext)) {
      const NiffChunkId id = CNiffReader::ChunkId(c);
      if (id == NiffId("tmsl")) {
        if (at.Advance(reader_, c) != 1) continue;
        // The first measure start opens the system and has no barline in front of it, so pairing
        // begins with the second.
        if (first) {
          first = false;
          continue;
        }
        // A staff may hold more measures than there are barlines; the surplus is ignored.
        if (current < entries.size()) {
          entries[current].lastEvent = std::max(entries[current].lastEvent, lastEvent);
          entries[current].nextMeasure = std::min(entries[current].nextMeasure, at.measure);
          ++current;
        }
      } else if (id == NiffId("stem") || id == NiffId("rest")) {
        // Not reset at a measure start, so a measure without stems or rests keeps the last
        // position before it.
        lastEvent = at.x;
      }
    }
  }
  // The scan has moved the file cursor through the staves, so it is put back on the first one.
  reader_.SeekStaff(slot, 0);
  // The last barline keeps its own x, as no later measure start bounds it. The sum is formed in 64
  // bits because two large positions could overflow an int.
  for (size_t i = 0; i + 1 < pending.size(); ++i)
    if (entries[i].nextMeasure != INT_MAX)
      pending[i].x = static_cast<int>((int64_t{entries[i].nextMeasure} + entries[i].lastEvent) >> 1);
}

// ---- Signatures ----

void CNiffImporter::ConvertSignatures(int slot, bool timeSignatures) {
  // The time pass takes only the time signatures; the first pass everything else.
  SlicePosition at;
  // Rewinds the chunk cursor, since each pass reads the staff from its beginning and rebuilds the
  // slice position.
  reader_.NextStaffChunk(slot, CNiffReader::kUnpositioned);
  while (const uint8_t* c = reader_.NextStaffChunk(slot, CNiffReader::kNext)) {
    const NiffChunkId id = CNiffReader::ChunkId(c);
    if (id == NiffId("tmsl"))
      at.Advance(reader_, c);
    else if (id == NiffId("clef") && !timeSignatures)
      PlaceClef(c, at.x);
    else if (id == NiffId("keys") && !timeSignatures)
      PlaceKeySignature(c, at.x);
    else if (id == NiffId("time") && timeSignatures)
      PlaceTimeSignature(c, at.x);
  }
}

void CNiffImporter::PlaceClef(const uint8_t* chunk, int baseX) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 3);
  if (!fixed) return;
  const int value = NiffClefValue(fixed[0], static_cast<int8_t>(fixed[1]), fixed[2]);
  // A clef of an unknown shape is passed over.
  if (value == 0) return;
  // Without a placement the clef goes half a staff height to the left of its slice, or the same
  // distance into the staff when the slice is at zero.
  const int h = scale_.fileHeight;
  int x = 0, y = 0;
  if (Placement(chunk, &x, &y))
    x += baseX;
  else
    x = baseX != 0 ? baseX - h / 2 : h / 2;
  x = scale_.MapX(x);
  const int offset = StaffInsertClef(header_, ShortPoint{static_cast<int16_t>(x + staffRect_.left), staffRect_.top}, value);
  if (offset < 0) return;
  score_.PlaceClef(offset, x, 0);
  // The width is known only once the record exists, so the clef is placed twice: first at x, then
  // moved left by half its width to centre it. With x 100 and width 40 it ends at 80; a shift to
  // zero or below is left out.
  if (const uint8_t* rec = RecordAt(header_, 0, offset)) {
    const int width = Get16(rec, record::kRight) - Get16(rec, record::kLeft);
    if (x - width / 2 > 0) score_.PlaceClef(offset, x - width / 2, 0);
  }
  if (reader_.FindTag(chunk, kTagInvisible)) HideRecord(offset);
}

// Returns score units relative to the staff's left edge. A sign without a placement goes half a
// staff height to the right of its slice.
int CNiffImporter::SignX(const uint8_t* chunk, int baseX) const {
  int x = 0, y = 0;
  if (Placement(chunk, &x, &y))
    x += baseX;
  else
    x = baseX + scale_.fileHeight / 2;
  return scale_.MapX(x);
}

void CNiffImporter::PlaceKeySignature(const uint8_t* chunk, int baseX) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 1);
  if (!fixed) return;
  const int key = static_cast<int8_t>(fixed[0]);
  if (key < 0) return;
  const int x = SignX(chunk, baseX);
  // Values 0 to 7 are a number of sharps, and from 8 on they count flats: 8 is one flat and 14 is
  // seven. Negative values have already been dropped.
  const bool flats = key >= 8;
  const int offset = StaffInsertKeySignature(header_, x, flats ? key_sig::kFlats : key_sig::kSharps, flats ? key - 7 : key);
  if (offset >= 0 && reader_.FindTag(chunk, kTagInvisible)) HideRecord(offset);
}

void CNiffImporter::PlaceTimeSignature(const uint8_t* chunk, int baseX) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 2);
  if (!fixed) return;
  // Read as signed because -1 and -2 stand for signs without numbers: they are passed on as
  // numerator 0 with denominator 4 or 2.
  const int top = static_cast<int8_t>(fixed[0]);
  int numerator = top, denominator = fixed[1];
  if (top == -1) numerator = 0, denominator = 4;
  if (top == -2) numerator = 0, denominator = 2;
  const int x = SignX(chunk, baseX);
  // This call wants x with the staff's left edge added, unlike the key signature call, which takes
  // it relative to the staff.
  const int offset = SystemInsertTimeSignature(
      header_, ShortPoint{static_cast<int16_t>(x + staffRect_.left), staffRect_.top}, numerator, denominator, 0);
  if (offset >= 0 && reader_.FindTag(chunk, kTagInvisible)) HideRecord(offset);
}
