// The writing of a recognised stem into the staff stream of its staff (a chord column with a stem
// record and one note record per head, and the beam record of a beamed stem), and the marking of
// its pixels in the occupancy map.
#include <algorithm>
#include <cstring>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/occupancy_map.h"
#include "recognition/symbols/stem_output.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_editing.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "platform/geometry.h"
#include "score/model/staff_stream.h"

namespace {

// Record tag test without the kind table.
bool soTag(const uint8_t* rec, const char* tag) { return rec && std::memcmp(rec, tag, 4) == 0; }

// Gives null for a missing stream or an offset out of range. soTag accepts null, so callers can
// test the result directly.
uint8_t* soRecord(ScoreHeader* header, int offset) {
  uint8_t* s = CursorStream(header, 0);
  return s && offset >= 0 && offset <= StreamSendOffset(s) ? StreamRecordAt(s, offset) : nullptr;
}

// A page rectangle in the coordinates of the staff stream, y shifted by d.
ShortRect soToStaff(const RECT& r, const ShortRect& staff, int d) {
  ShortRect out{};
  out.Assign(r.left - staff.left, r.top - staff.top + d, r.right - staff.left, r.bottom - staff.top + d);
  return out;
}

// There is no special case for an empty rectangle: an all-zero one would pull the extent to the
// origin.
void soGrow(RECT& extent, const RECT& r) {
  extent = RECT{std::min(extent.left, r.left), std::min(extent.top, r.top), std::max(extent.right, r.right),
                std::max(extent.bottom, r.bottom)};
}

// The articulation codes of bytes 21 and 25 for the stem's mark bits.
void soArticulationCodes(int marks, uint8_t* stemRec) {
  static constexpr struct {
    int aboveBit, belowBit;
    size_t byte;
    uint8_t aboveCode, otherCode;
  } kCodes[] = {{0x4, 0x8, stem::kFermataBowing, 0x02, 0x03},   {0x2, 0x1, stem::kFermataBowing, 0x80, 0x40},
                {0x10, 0x20, stem::kArticulations, 0x08, 0x0C}, {0x40, 0x80, stem::kArticulations, 0x02, 0x03},
                {0x100, 0x200, stem::kArticulations, 0x20, 0x30}, {0x400, 0x800, stem::kArticulations, 0x80, 0xC0}};
  // The above code is used only when the above bit stands alone; the below bit, or both bits
  // together, selects the other code. So 0x4 sets 0x02, while 0x8 and 0xC both set 0x03. Bits
  // already in the byte are kept.
  for (const auto& c : kCodes) {
    const int bits = marks & (c.aboveBit | c.belowBit);
    if (bits) stemRec[c.byte] |= bits == c.aboveBit ? c.aboveCode : c.otherCode;
  }
}

// The note record at a staff position of the slot's stem (the model keeps a stem's notes in its
// own order), else the slot's note.
uint8_t* soNoteAt(ScoreHeader* header, int position) {
  const StaffSlot* slot = CursorSlot(header, 0);
  uint8_t* stream = CursorStream(header, 0);
  uint8_t* stemRec = slot ? soRecord(header, slot->stem) : nullptr;
  if (!soTag(stemRec, "stem")) return nullptr;
  // Records follow each other by their length byte. The walk ends at the next stem or column so
  // that it can't pick a note of another chord, and at a zero length, which would otherwise loop
  // forever.
  for (int at = slot->stem + stemRec[record::kLength]; at < StreamSendOffset(stream);) {
    uint8_t* rec = StreamRecordAt(stream, at);
    if (soTag(rec, "stem") || soTag(rec, "vrte") || rec[record::kLength] == 0) break;
    if (soTag(rec, "not~") && rec[note::kStep] == static_cast<uint8_t>(position)) return rec;
    at += rec[record::kLength];
  }
  // No record has this position yet, so the slot's own note is handed out; WriteNoteRecord then
  // stores the position in it.
  return soRecord(header, slot->note);
}

}  // namespace

namespace stem_output {

// The y of a staff position between the stream rectangle's top and bottom line.
int PositionY(int position, int top, int bottom) {
  // One position is an eighth of the staff height, counted upwards from the bottom line: with top
  // 100 and bottom 180, position 130 gives 180 - 80 * 0.125 * 2 = 160.
  return static_cast<int>(bottom - (bottom - top) * 0.125 * (position - 128) + 0.5);
}

}  // namespace stem_output

// `extent` is grown, not replaced, so it gathers the stem, dots and accidentals over several
// calls. Nothing is written unless both the stem and its column record are found.
void CLocStem::WriteStemRecord(ScoreHeader* header, const ShortRect& rect, int value, bool beamFlag, RECT& extent,
                               const uint8_t (&playback)[4]) const {
  const StaffSlot* slot = CursorSlot(header, 0);
  uint8_t* rec = slot ? soRecord(header, slot->stem) : nullptr;
  uint8_t* column = slot ? soRecord(header, slot->chord) : nullptr;
  if (!soTag(rec, "stem") || !soTag(column, "vrte")) return;
  *record::Extent(rec) = rect;
  Put16(rec, record::kXOffset, value);
  // Flag bits are only added here, so calling again with the same arguments leaves the same
  // record.
  if (beamFlag) rec[stem::kHandFlags] |= 0x08;
  if (dotCount > 0) extent.right = std::max(extent.right, dotsRight);
  soArticulationCodes(marks, rec);
  rec[stem::kStaccatoPlayback] = playback[0];
  rec[stem::kTenutoPlayback] = playback[1];
  rec[stem::kFermataPlayback] = playback[2];
  rec[stem::kAccentPlayback] = playback[3];
  *record::Extent(column) = rect;
  soGrow(extent, RECT{rect.left, rect.top, rect.right, rect.bottom});
}

void CLocStem::WriteNoteRecord(ScoreHeader* header, int crossStave, int stemX, const CLocNote& note, RECT& extent,
                               const ShortRect& staff, int yShift) const {
  uint8_t* rec = soNoteAt(header, note.position);
  if (!soTag(rec, "not~")) return;
  // The sign of the cross-stave value chooses the flag, negative for the staff above and positive
  // for the one below; zero adds neither.
  if (crossStave > 0) rec[note::kFlags] |= note::kOnStaffBelow;
  if (crossStave < 0) rec[note::kFlags] |= note::kOnStaffAbove;
  rec[note::kStep] = static_cast<uint8_t>(note.position);
  // With no accidental, the accidental fields and the extent stay as they were.
  if (note.accidental == -1) return;
  rec[note::kAccidental] = static_cast<uint8_t>(note.accidental);
  // The whole offset, not its low byte: wide chords and fine scans go past 255 pixels.
  Put16(rec, note::kAccidentalDistance, std::clamp(stemX - static_cast<int>(note.accidentalRect.left), 0, 32767));
  // The distance above needs only page coordinates, as both of its terms are on the page. The
  // extent is in stream coordinates, so the rectangle is converted before it is added.
  const ShortRect a = soToStaff(note.accidentalRect, staff, yShift);
  soGrow(extent, RECT{a.left, a.top, a.right, a.bottom});
}

void CLocStem::WriteBeamRecord(ScoreHeader* header, int number, const CBeamLink& link, const ShortRect& staff,
                               int yShift) const {
  const StaffSlot* slot = CursorSlot(header, 0);
  uint8_t* stream = CursorStream(header, 0);
  if (!slot || !stream || !soTag(soRecord(header, slot->stem), "stem")) return;
  // The beam record behind the stem, before its notes' next column or stem.
  uint8_t* beam = nullptr;
  // The check above guarantees a stem record here, so its length can be read without another null
  // test.
  for (int at = slot->stem + soRecord(header, slot->stem)[record::kLength]; at < StreamSendOffset(stream);) {
    uint8_t* rec = StreamRecordAt(stream, at);
    if (soTag(rec, "beam")) beam = rec;
    if (beam || soTag(rec, "stem") || soTag(rec, "vrte") || rec[record::kLength] == 0) break;
    at += rec[record::kLength];
  }
  if (!beam) return;
  Put16(beam, 16, number);
  // The bits depend on whether the link's left end is at or above its right end; a level link
  // counts as the first case.
  beam[19] |= link.y0 <= link.y1 ? 0x90 : 0xA0;
  *record::Extent(beam) = soToStaff(RECT{link.x0, std::min(link.y0, link.y1), link.x1,
                                         std::max(link.y0, link.y1) + std::abs(link.thickness)},
                                    staff, yShift);
}

// Inserts the chord with one head, fills in the beam, stem and note records of the new slot, then
// adds the remaining heads one by one. The order matters: the record writers look up the cursor's
// slot, which must hold the new chord by then.
void CLocStem::OutputToScore(ScoreHeader* header, int row, const CLocalizerBase& params, int staveOffset,
                             int beamNumber, int beamMainEnd, int stemEnd, const CBeamLink* beam) {
  if (written || CursorGetDepth(header, row) < kDepthStaff || !CursorStream(header, 0) || noteCount <= 0) return;
  const ShortRect* staffRect = CursorGetStaffRect(header, row);
  if (!staffRect) return;
  // Taken by value, so the rectangle used for all the conversions below stays the same while the
  // score is being edited.
  const ShortRect staff = *staffRect;
  const int end = stemEnd & 1;
  // Starts from the flag count, so two flags give 6. A whole note, a stem without flag search and
  // a beam stack override it in that order; a stack with 1 beam on the left and 3 on the right
  // gives 4 + 3 = 7.
  int code = 4 + flagCount;
  if (wholeNote)
    code = 2;
  else if (!flagSearch)
    code = 3;
  else if (HasBeamStackAt(end))
    code = 4 + std::max(beamStacks[end].leftCount, beamStacks[end].rightCount);
  const int stemFlags = (direction == 0 ? 8 : 4) + (beam ? 2 : 0);
  // Must come before `ordered` is read. The head inserted first is the lowest for direction 0,
  // otherwise the highest, so the chord is built from the head end of the stem.
  SortNotes();
  const int firstSlot = direction == 0 ? ordered[noteCount - 1] : ordered[0];
  const CLocNote& first = notes[firstSlot];
  // The added heads below reuse this x, even if they sit on the other side of the stem.
  const int x = (first.rect.left + first.rect.right) / 2;
  auto yOf = [&](int position) { return stem_output::PositionY(position, staff.top, staff.bottom); };
  // Both side counts are packed into one value, left in the upper four bits: 2 left and 1 right
  // give 33.
  const int beamCounts = beam ? beamStacks[end].leftCount * 16 + beamStacks[end].rightCount : 0;
  // Set before the insertion, so a stem whose insertion fails is not tried again.
  written = 1;
  const int inserted = StaffInsertChordAtPoint(header, ShortPoint{I16(x), I16(yOf(first.position))}, code, dotCount,
                                               stemFlags, 1, beamCounts, -1, 0);
  // The result is judged by the sign of its low 16 bits; on failure no record is touched.
  if (static_cast<int16_t>(inserted) < 0) return;
  // Element 0 passes in the x at which the lines are wanted; elements 1 to 5 are read back as the
  // line rows there.
  int32_t lines[6] = {(stem.left + stem.right) / 2};
  GetStaffLinesAt(lines, params.staff);
  // The distance from the middle of the page's staff lines at this stem to the middle of the
  // stream's staff, which follows a sloping staff. Staff rows 100 and 140 with lines at 97 and 137
  // give (240 - 234 + 1) / 2 = 3.
  const int yShift = (staff.top + staff.bottom - lines[1] - lines[5] + 1) / 2;
  RECT r{std::min(notesRect.left, stem.left), std::min(notesRect.top, stem.top),
         std::max(notesRect.right, stem.right), std::max(notesRect.bottom, stem.bottom)};
  if (flagCount > 0) r.right = std::max(r.right, flagRect.right);
  const ShortRect rect = soToStaff(r, staff, yShift);
  if (beam && beamCounts != 0) WriteBeamRecord(header, beamNumber, *beam, staff, yShift);
  // Non-zero only when heads stand on both sides of the stem: heads from 40 to 70 around a stem
  // from 54 to 56 give 55 - 40 = 15.
  const int value =
      notesRect.left < stem.left && notesRect.right > stem.right ? (stem.left + stem.right) / 2 - notesRect.left : 0;
  const bool beamFlag = beamCounts != 0 && end != beamMainEnd;
  RECT extent{rect.left, rect.top, rect.right, rect.bottom};
  WriteStemRecord(header, rect, value, beamFlag, extent, params.articulationPlayback);
  // A non-zero stave offset applies to the whole chord and overrides the cross-stave value of each
  // head.
  WriteNoteRecord(header, staveOffset ? staveOffset : first.crossStave, stem.left, first, extent, staff, yShift);
  // The other heads, from the written one towards the other end.
  for (int k = 1; k < noteCount; ++k) {
    // With three heads and direction 0 this visits ordered[1], then ordered[0]; for the other
    // direction it visits ordered[1], then ordered[2].
    const CLocNote& n = notes[ordered[direction == 0 ? noteCount - 1 - k : k]];
    const int added = ChordAddNoteAtPoint(header, ShortPoint{I16(x), I16(yOf(n.position))}, 0);
    // A head that can't be added is skipped, and the remaining ones are still tried.
    if (static_cast<int16_t>(added) < 0) continue;
    const int cross = staveOffset ? staveOffset : n.crossStave;
    WriteNoteRecord(header, cross, stem.left, n, extent, staff, yShift);
    if (cross != 0) WriteStemRecord(header, rect, value, beamFlag, extent, params.articulationPlayback);
  }
}

// Returns the number of notes in both modes, not the number of rectangles marked. In the
// `headsOnly` mode only accidentals with a non-zero search pass are marked, and neither heads nor
// stem.
int CLocStem::MarkArea(COccupancyMap& map, bool headsOnly, const CLocalizerBase& params) const {
  const int S = params.S();
  if (headsOnly) {
    for (int i = 0; i < noteCount; ++i)
      if (notes[i].accidental != -1 && notes[i].searchPass != 0) map.MarkRect(notes[i].accidentalRect);
    return noteCount;
  }
  // The margin on each side is the stem's own width, but at least 2: a stem 3 wide marks 9
  // columns.
  const int grow = std::max<int>(stem.right - stem.left, 2);
  map.MarkRect(RECT{stem.left - grow, stem.top - S / 4, stem.right + grow, stem.bottom + S / 4});
  if (flagCount > 0) map.MarkRect(flagRect);
  int32_t lines[6] = {(stem.left + stem.right) / 2};
  GetStaffLinesAt(lines, params.staff);
  for (int i = 0; i < noteCount; ++i) {
    const CLocNote& n = notes[i];
    // The head is extended by a quarter of its height above and below: a head 16 high gets 4 rows
    // at each end.
    const int q = (n.rect.bottom - n.rect.top) / 4;
    RECT r{n.rect.left, n.rect.top - q, n.rect.right, n.rect.bottom + q};
    // Onto a staff line just beside the head rather than into the space beyond it.
    for (int l = 1; l <= 5; ++l)
      if (lines[l] < r.bottom && r.bottom - lines[l] < S / 4) {
        // With S = 16, a bottom at 104 and a line at 101 the overshoot is 3, less than 4, so the
        // bottom is pulled back to 101.
        r.bottom = lines[l];
        break;
      }
    // The same for the top edge: a line just below it pulls the top down, so the marked area
    // shrinks and never grows.
    for (int l = 1; l <= 5; ++l)
      if (lines[l] > r.top && lines[l] - r.top < S / 4) {
        r.top = lines[l];
        break;
      }
    map.MarkRect(r);
    if (n.accidental != -1) map.MarkRect(n.accidentalRect);
  }
  return noteCount;
}
