/*
 * Puts key and time signature records into the staff streams of the system under cursor row 0, and
 * edits the sign at a point. The system-wide calls take two passes: the first enters each staff,
 * snapshots its items and asks KeyPlace or TimePlace for an offset, and one refusal ends the call
 * before a record is inserted. The second inserts a record per staff, normalizes the staff and
 * finds the record again by its stored x, because its offset may have changed. Both passes move
 * row 0 between staves, so its home indexes are saved first and restored on the way out.
 */
#include "score/model/system_signs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/row_indexes.h"
#include "score/model/sign_playback.h"
#include "score/model/signs.h"
#include "score/model/staff_stream.h"

namespace {

constexpr size_t kDefinition = 11;

// One item of a staff, in staff coordinates.
struct Item {
  int offset, kind, x, left, right;
  uint8_t value;  // byte 16 (clef value)
};

// Walks row 0's staff from its first record, so the call moves the cursor. The offsets are a
// snapshot: an insertion or removal in the staff makes the later ones stale.
std::vector<Item> Items(ScoreHeader* header, int row) {
  std::vector<Item> items;
  for (uint8_t* rec = CursorRewindStaff(header, row); rec; rec = CursorNextItem(header, row)) {
    const ShortRect* e = record::Extent(rec);
    items.push_back(Item{CursorGetRecordOffset(header, row), RecordGetKind(rec), RecordGetX(rec), e->left, e->right,
                         rec[clef::kValue]});
  }
  return items;
}

bool Structural(const Item& i) { return i.kind >= 0 && i.kind < kStructuralKinds; }
bool IsOpeningClef(const Item& i) { return i.kind == kKindClef && !(i.value & kClefChange); }

// Notes of a placement walk: the last barline, clef and third sign, and music met.
struct Notes {
  // clear drops the three sign flags at each music item, so they describe just the run of signs
  // since the last music. inside stays set once music has been met.
  int barLeft = 0, clefLeft = 0;
  bool bar = false, clef = false, third = false, inside = false;
  void Clear() { bar = clef = third = false; }
  void Music() {
    Clear();
    inside = true;
  }
  void Bar(int left) {
    // A second barline with no music since the first also ends the opening of the staff. Clef
    // below works the same way.
    if (bar) inside = true;
    bar = true;
    barLeft = left;
  }
  void Clef(int left) {
    if (clef) inside = true;
    clef = true;
    clefLeft = left;
  }
  // In the opening, one barline, clef or third sign is enough. Later a barline is needed, and a
  // clef in the same run must start left of it: clef at 480 and barline at 500 pass, clef at 520
  // does not.
  bool Unsuitable() const {
    if (!bar && !clef && !third) return true;
    return inside && (!bar || (clef && clefLeft >= barLeft));
  }
};

// Where a key signature may go into a staff at x: the offset of the item it goes before, or -1.
int KeyPlace(const std::vector<Item>& items, ShortPoint p, int h) {
  // Keeps indexes into items rather than copies, because the tests below also look at the
  // non-structural neighbours. An empty staff has no place.
  std::vector<size_t> structural;
  for (size_t i = 0; i < items.size(); ++i)
    if (Structural(items[i])) structural.push_back(i);
  if (structural.empty()) return -1;
  Notes notes;
  size_t follow = items.size();
  for (size_t n = 0; n < structural.size(); ++n) {
    const Item& it = items[structural[n]];
    // The first structural item right of the point is the one that follows the key. If none is
    // found, follow stays at items.size().
    if (it.x > p.x) {
      follow = structural[n];
      break;
    }
    switch (it.kind) {
      case kKindBarl: notes.Bar(it.left); break;
      case kKindClef: notes.Clef(it.left); break;
      case kKindTmsg: notes.third = true; break;
      case kKindKysg: break;
      default:
        // Other items starting within one staff height of the left edge don't count as music, so
        // the run of opening signs goes on past them.
        if (it.left > h) notes.Music();
    }
    // A point inside an item's extent counts as after that item, even when the next one also
    // starts at or left of the point.
    if (it.left <= p.x && p.x <= it.right) {
      follow = n + 1 < structural.size() ? structural[n + 1] : items.size();
      break;
    }
  }
  if (follow < items.size()) {
    const Item& f = items[follow];
    // Two keys may not stand side by side, nor may a key go in front of a time signature that has
    // its own key right after it.
    if (f.kind == kKindKysg) return -1;
    if (f.kind == kKindTmsg && follow + 1 < items.size() && items[follow + 1].kind == kKindKysg) return -1;
  }
  if (notes.Unsuitable() || follow == 0) return -1;
  const size_t pi = follow - 1;
  const Item& before = items[pi];
  const bool markOrSeparator = before.kind == kKindBarl || before.kind == kKindClef || !Structural(before);
  if (before.kind == kKindTmsg) {
    // A key goes in front of a time signature, provided the nearest structural item before that is
    // a barline or clef. With clef at 10, time signature at 50, chord at 200 and the point at 70,
    // follow is the chord, before is the time signature, and the time signature's offset is
    // returned.
    size_t q = pi;
    while (q > 0 && !Structural(items[q - 1])) --q;
    if (q == 0 || (items[q - 1].kind != kKindBarl && items[q - 1].kind != kKindClef)) return -1;
  }
  if (before.kind == kKindKysg) return -1;
  if (Structural(before) && !markOrSeparator && before.kind != kKindTmsg && before.left > h) return -1;
  if (markOrSeparator && follow < items.size() &&
      (items[follow].kind == kKindKysg || IsOpeningClef(items[follow])))
    return -1;
  // After a barline, clef or non-structural item the key goes before the following item, so at the
  // end of the staff there is no place. Otherwise it goes before the item found, either a time
  // signature or something within a staff height of the left edge.
  if (markOrSeparator) return follow < items.size() ? items[follow].offset : -1;
  return before.offset;
}

// Where a time signature may go into a staff at x: the offset of the item it goes before, or -1.
int TimePlace(const std::vector<Item>& items, int x, int h) {
  // Non-structural items are left out here, so neighbours in s may have other records between them
  // in the stream.
  std::vector<const Item*> s;
  for (const Item& i : items)
    if (Structural(i)) s.push_back(&i);
  Notes notes;
  size_t stop = s.size();
  for (size_t n = 0; n < s.size(); ++n) {
    const Item& it = *s[n];
    // Items up to one and a half staff heights from the left edge never end the walk, nor do keys
    // and opening clefs, so a point far to the left still lands behind the opening signs. For h 40
    // an item must stand beyond 60 to stop it.
    if (it.x > x && 2 * it.x > 3 * h && it.kind != kKindKysg && !IsOpeningClef(it)) {
      stop = n;
      break;
    }
    switch (it.kind) {
      case kKindBarl: notes.Bar(it.left); break;
      case kKindClef: notes.Clef(it.left); break;
      case kKindKysg: notes.third = true; break;
      case kKindTmsg: break;
      case kKindVrte:
      case kKindGrcn: notes.Music(); break;
      default:
        // Kinds other than chord columns and kKindGrcn count as music only beyond four staff
        // heights, 160 for h 40.
        if (it.x > 4 * h) notes.Music();
    }
  }
  if (notes.Unsuitable() || stop == 0) return -1;
  const size_t p = stop - 1;
  if (s[p]->kind == kKindTmsg) return -1;
  size_t q;
  if (s[p]->kind == kKindClef || s[p]->kind == kKindBarl || s[p]->kind == kKindKysg) {
    // Steps over clef, barline and key in that order, so the sign lands behind them; a barline
    // starting at or right of x is not stepped over. With clef at 10, key at 45, chord at 200, x
    // 80 and h 40, the walk stops at the chord, p is the key, and the chord's offset is returned.
    q = p;
    if (q < s.size() && s[q]->kind == kKindClef) ++q;
    if (q < s.size() && s[q]->kind == kKindBarl && s[q]->left < x) ++q;
    if (q < s.size() && s[q]->kind == kKindKysg) ++q;
  } else {
    // Behind some other item the sign goes after it, unless a clef stands right before that item;
    // then it goes between the two.
    q = p > 0 && s[p - 1]->kind == kKindClef ? p : p + 1;
  }
  // The sign needs an item to go before, so the end of the staff is refused, as is a spot right in
  // front of another time signature.
  if (q >= s.size() || s[q]->kind == kKindTmsg) return -1;
  return s[q]->offset;
}

// The record of a kind whose byte 16 holds x, nearest to an offset; -1 when none.
int FindSignByX(ScoreHeader* header, int row, int kind, int x, int near) {
  int best = -1;
  for (const Item& it : Items(header, row)) {
    const uint8_t* rec = StreamRecordAt(CursorStream(header, row), it.offset);
    if (it.kind != kind || Get16(rec, key_sig::kX) != x) continue;
    // Several records can share an x, so the closest offset wins; on a tie the earlier record
    // stays.
    if (best < 0 || std::abs(it.offset - near) < std::abs(best - near)) best = it.offset;
  }
  return best;
}

// The key (type << 8 | count) in force at x: that of the last key signature at or before it.
int KeyInForce(const std::vector<Item>& items, const uint8_t* s, int x) {
  // Stays 0 when no key stands at or before x, the same value as type 0 with count 0. Type 1 with
  // count 3 gives 0x0103.
  int key = 0;
  for (const Item& it : items) {
    if (it.kind != kKindKysg || it.x > x) continue;
    const uint8_t* rec = StreamRecordAt(const_cast<uint8_t*>(s), it.offset);
    key = rec[key_sig::kType] << 8 | rec[key_sig::kCount];
  }
  return key;
}

void Align(ScoreHeader* header, bool anyOptionBit) {
  // Time signatures pass true and are held back by bits 0x80, 0x40 or 0x10; keys pass false and
  // are held back by 0x80 or 0x40. An option byte of 0x10 therefore stops alignment for time
  // signatures but not for keys.
  const int options = PartOptionByte(header, 0);
  if (anyOptionBit ? !(options & 0xD0) : options < 0x40) StoreLayout(header).AlignKeyTimeSignatures(header, 0);
}

}  // namespace

int StaffDefinitionIndex(const uint8_t* table, int staff) {
  // A missing table or a staff out of range falls back to definition 0, and a larger byte is cut
  // to the last index, so the result can index the per-definition arrays.
  if (!table || staff < 0 || staff >= kMaxStaves) return 0;
  return std::min<int>(staff_table::Entry(const_cast<uint8_t*>(table), staff)[kDefinition], kMaxStaves - 1);
}

int PartOptionByte(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  // Without a row or part block the options read as 0, which lets Align run.
  return c && c->partBlock ? c->partBlock[part_block::kOptions] : 0;
}

int SystemInsertKeySignature(ScoreHeader* header, ShortPoint page, const int widths[36], const int shifts[36],
                             const int types[36], const int counts[36]) {
  BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthStaff) return -1;
  const RowIndexes home = RowIndexesOf(header, 0);
  const uint8_t* table = CursorGetActiveStaffTable(header, 0);
  const int staves = CursorGetStaffCount(header, 0);
  std::vector<int> places(static_cast<size_t>(staves), -1);
  bool differs = false, anyInForce = false;
  for (int st = 0; st < staves; ++st) {
    if (!CursorEnterStaff(header, 0, st)) return ReturnRowTo(header, 0, home), -1;
    const uint8_t* s = CursorStream(header, 0);
    const ShortPoint p = StreamToStaff(s, page);
    const std::vector<Item> items = Items(header, 0);
    const int def = StaffDefinitionIndex(table, st);
    const int inForce = KeyInForce(items, s, p.x);
    anyInForce = anyInForce || (inForce & 0xFF) != 0;
    // Compares the key in force with the one asked for this staff and with the one for definition
    // 0. If no staff differs from either, the insertion would repeat the current key and is
    // refused below.
    differs = differs || inForce != (types[def] << 8 | counts[def]) || inForce != (types[0] << 8 | counts[0]);
    places[static_cast<size_t>(st)] = KeyPlace(items, p, StreamOpeningHeight(s));
  }
  bool anyRequested = false;
  for (int st = 0; st < staves; ++st) anyRequested = anyRequested || counts[StaffDefinitionIndex(table, st)] != 0;
  // Refuses as a whole if a single staff has no place, so the system never gets the key in some
  // staves because others had no room. Asking for counts of 0 is refused too when no key with a
  // count is in force.
  if (!differs || std::count(places.begin(), places.end(), -1) > 0 || (!anyRequested && !anyInForce)) {
    ReturnRowTo(header, 0, home);
    return -1;
  }
  int result = -1;
  for (int st = 0; st < staves; ++st) {
    const int def = StaffDefinitionIndex(table, st);
    // Type 0 with count 0 gets no record in this staff.
    if (types[def] == 0 && counts[def] == 0) continue;
    CursorEnterStaff(header, 0, st);
    const uint8_t* s = CursorStream(header, 0);
    const int x = StreamToStaff(s, page).x, h = StreamOpeningHeight(s);
    CursorSeekRecord(header, 0, places[static_cast<size_t>(st)]);
    uint8_t* rec = CursorInsertRecord(header, 0, 24, kKindKysg);
    if (!rec) continue;
    Put16(rec, key_sig::kX, x);
    rec[key_sig::kType] = static_cast<uint8_t>(types[def]);
    rec[key_sig::kCount] = static_cast<uint8_t>(counts[def]);
    // The shift moves the drawn extent but not the stored x, which has to stay as it is for
    // FindSignByX to find the record.
    const int left = x + shifts[st];
    record::Extent(rec)->Assign(left, 0, left + widths[st], h);
    const int made = CursorGetRecordOffset(header, 0);
    StaffNormalizeSigns(header, 0);
    const int kept = FindSignByX(header, 0, kKindKysg, x, made);
    if (kept < 0) continue;
    uint8_t* key = StreamRecordAt(CursorStream(header, 0), kept);
    // A key with neither accidentals nor naturals has nothing to show. The 24 bytes removed are
    // the size inserted above.
    if (key[key_sig::kCount] == 0 && key[key_sig::kNaturals] == 0) {
      CursorSeekRecord(header, 0, kept);
      StreamRemoveBytes(header, 0, 24);
      continue;
    }
    RenderSignRange(header, kKindKysg, kept, false);
    if (st == home.staff) result = kept;
  }
  ReturnRowTo(header, 0, home);
  Align(header, false);
  if (result >= 0) CursorSeekRecord(header, 0, result);
  return result;
}

int SystemSetKeySignature(ScoreHeader* header, ShortPoint page, int type, int count) {
  const uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  int widths[36], shifts[36], types[36], counts[36];
  // One value in every slot makes the result independent of which definition a staff uses.
  std::fill(widths, widths + 36, StreamOpeningHeight(s));
  std::fill(shifts, shifts + 36, 0);
  std::fill(types, types + 36, type);
  std::fill(counts, counts + 36, count);
  return SystemInsertKeySignature(header, page, widths, shifts, types, counts);
}

int SystemInsertTimeSignature(ScoreHeader* header, ShortPoint page, int numerator, int denominator, int flags) {
  static constexpr int kNoOffsets[36] = {};
  return SystemInsertTimeSignatureOffsets(header, page, kNoOffsets, numerator, denominator, flags);
}

int SystemInsertTimeSignatureOffsets(ScoreHeader* header, ShortPoint page, const int offsets[36], int numerator,
                                     int denominator, int flags) {
  // Staves past the 36 offsets get 0 instead of a read beyond the array.
  const auto offsetOf = [offsets](int st) { return st < 36 ? offsets[st] : 0; };
  BlockCursor* c = CursorRow(header, 0);
  if (!c || c->depth < kDepthStaff) return -1;
  const RowIndexes home = RowIndexesOf(header, 0);
  const int h = StreamOpeningHeight(CursorStream(header, 0));
  const int staves = CursorGetStaffCount(header, 0);
  std::vector<int> places(static_cast<size_t>(staves), -1);
  for (int st = 0; st < staves; ++st) {
    if (!CursorEnterStaff(header, 0, st)) return ReturnRowTo(header, 0, home), -1;
    const uint8_t* s = CursorStream(header, 0);
    places[static_cast<size_t>(st)] =
        TimePlace(Items(header, 0), StreamToStaff(s, page).x + offsetOf(st), StreamOpeningHeight(s));
    // Leaves before the first insertion, so a refusal changes no staff.
    if (places[static_cast<size_t>(st)] < 0) return ReturnRowTo(header, 0, home), -1;
  }
  // Insert in every staff, then place at the common x.
  std::vector<int> made(static_cast<size_t>(staves), -1);
  int x0 = 0;
  for (int st = 0; st < staves; ++st) {
    CursorEnterStaff(header, 0, st);
    const int x = StreamToStaff(CursorStream(header, 0), page).x + offsetOf(st);
    if (st == 0) x0 = x;
    CursorSeekRecord(header, 0, places[static_cast<size_t>(st)]);
    uint8_t* rec = StreamOpenGap(header, 0, 20);
    if (!rec) continue;
    RecordInitHeader(rec, kKindTmsg);
    rec[record::kFlags] = static_cast<uint8_t>(rec[record::kFlags] | flags);
    Put16(rec, time_sig::kX, x);
    rec[time_sig::kNumerator] = static_cast<uint8_t>(numerator);
    rec[time_sig::kDenominator] = static_cast<uint8_t>(denominator);
    // The offset equals the distance from the extent's left edge to x, as the extent set next
    // starts at x - h / 4.
    Put16(rec, record::kXOffset, h / 4);
    record::Extent(rec)->Assign(x - h / 4, 0, x + h / 4, h);
    made[static_cast<size_t>(st)] = CursorGetRecordOffset(header, 0);
  }
  // Every staff gets the same rectangle, taken from staff 0's x and the height of row 0's own
  // staff. For x0 200 and h 40 the center is 195 and the extent runs from 185 to 205.
  const int q = h / 4, center = x0 - h / 8;
  int farthest = INT16_MIN;
  for (int st = 0; st < staves; ++st) {
    if (made[static_cast<size_t>(st)] < 0 || !CursorEnterStaff(header, 0, st)) continue;
    // Must be worked out just as in the insertion loop, because this x is the key for finding the
    // record after normalizing.
    const int x = StreamToStaff(CursorStream(header, 0), page).x + offsetOf(st);
    uint8_t* rec = StreamRecordAt(CursorStream(header, 0), made[static_cast<size_t>(st)]);
    record::Extent(rec)->Assign(center - q, 0, center + q, h);
    StoreLayout(header).PlaceTimeSignature(header, 0, made[static_cast<size_t>(st)], center - q);
    StaffNormalizeSigns(header, 0);
    const int at = FindSignByX(header, 0, kKindTmsg, x, made[static_cast<size_t>(st)]);
    made[static_cast<size_t>(st)] = at;
    if (at < 0) continue;
    RenderSignRange(header, kKindTmsg, at, false);
    CursorSeekRecord(header, 0, at);
    // Collects the rightmost edge among the items standing before the new signs, over all staves
    // that kept one.
    if (const uint8_t* before = CursorPreviousStructuralItem(header, 0))
      farthest = std::max<int>(farthest, record::Extent(before)->right);
  }
  int firstHeight = h;
  if (CursorEnterStaff(header, 0, 0)) firstHeight = StreamOpeningHeight(CursorStream(header, 0));
  for (int st = 0; st < staves && farthest != INT16_MIN; ++st) {
    if (made[static_cast<size_t>(st)] < 0 || !CursorEnterStaff(header, 0, st)) continue;
    ShortRect* e = record::Extent(StreamRecordAt(CursorStream(header, 0), made[static_cast<size_t>(st)]));
    // Lines up the left edges an eighth of staff 0's height behind that edge: farthest 150 and
    // height 40 put each at 155. When no staff had an item before its sign, farthest is still
    // INT16_MIN and the loop doesn't run.
    e->Move(farthest + firstHeight / 8 - e->left, 0);
  }
  ReturnRowTo(header, 0, home);
  Align(header, true);
  const int result = made[static_cast<size_t>(home.staff)];
  if (result < 0) return -1;
  CursorSeekRecord(header, 0, result);
  const uint8_t* rec = StreamRecordAt(CursorStream(header, 0), result);
  if (home.part == 0 && home.page == 0 && home.system == 0 && record::Extent(rec)->left < 4 * h && result >= 1 &&
      result <= 92 && denominator > 0) {
    // log2 is rounded down, so denominator 4 gives tempoBeat 4 and 8 gives 5. Only a sign near the
    // left edge of the score's first system gets here.
    int log2 = 0;
    while ((denominator >> (log2 + 1)) > 0) ++log2;
    header->tempoBeat = static_cast<int16_t>(2 + log2);
  }
  return result;
}

int StaffPlaceKeySignature(ScoreHeader* header, ShortPoint page, int type, int count) {
  uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  const ShortPoint p = StreamToStaff(s, page);
  int offset = -1;
  if (uint8_t* key = StaffFindItemAtPoint(header, 0, p, kKindKysg)) {
    // Relies on StaffFindItemAtPoint leaving the row on the key it found; the removal below acts
    // at that same position.
    offset = CursorGetRecordOffset(header, 0);
    // A count of 0 still keeps the record if it has a previous type; otherwise the whole record
    // goes.
    if (count != 0 || key[key_sig::kPreviousType] != 0) {
      key[key_sig::kType] = static_cast<uint8_t>(type);
      key[key_sig::kCount] = static_cast<uint8_t>(count);
    } else {
      StreamRemoveBytes(header, 0, 24);
    }
  } else {
    int x = p.x;
    if (x <= 0 || !CursorSeekX(header, 0, x)) return -1;
    const int kind = RecordGetKind(CursorGetCurrentRecord(header, 0));
    const uint8_t* before = CursorPreviousRecord(header, 0);
    const int previous = before ? RecordGetKind(before) : -1;
    // A key may follow a barline, a clef or the start record, but not split the start from a
    // barline or clef after it, nor a barline from its clef.
    if (kind == kKindKysg || (previous != kKindBarl && previous != kKindClef && previous != kKindSbeg)) return -1;
    if ((previous == kKindSbeg && (kind == kKindBarl || kind == kKindClef)) ||
        (previous == kKindBarl && kind == kKindClef))
      return -1;
    // Snap to a key signature of another staff within a staff height.
    const int h = StreamOpeningHeight(s), here = CursorGetStaffIndex(header, 0);
    // With x 200 and h 40, a key spanning 230 to 250 with x 232 moves x to 232. Later staves are
    // measured from the new x, so the last match decides.
    for (int st = 0; st < CursorGetStaffCount(header, 0); ++st) {
      if (st == here || !CursorEnterStaff(header, 0, st)) continue;
      for (const Item& it : Items(header, 0))
        if (it.kind == kKindKysg && it.left <= x + h && it.right >= x - h) {
          x = it.x;
          break;
        }
    }
    CursorEnterStaff(header, 0, here);
    offset = StaffInsertKeySignature(header, x, type, count);
    if (offset < 0) return -1;
    Put16(StreamRecordAt(CursorStream(header, 0), offset), key_sig::kX, x);
  }
  // After a removal the offset may hold a different kind of record, so the kind is read again to
  // tell the drawing call whether a key still stands there.
  const bool kept =
      CursorSeekRecord(header, 0, offset) >= 0 && RecordGetKind(CursorGetCurrentRecord(header, 0)) == kKindKysg;
  RenderSignRange(header, kKindKysg, offset, !kept);
  StaffNormalizeSigns(header, 0);
  Align(header, false);
  return offset;
}

int StaffPlaceTimeSignature(ScoreHeader* header, ShortPoint page, int numerator, int denominator, int flags) {
  uint8_t* s = CursorStream(header, 0);
  if (!s || !StaffFindItemAtPoint(header, 0, StreamToStaff(s, page), kKindTmsg)) return -1;
  {
    // The old signs have to go first, since TimePlace refuses a place next to a time signature.
    // The block ends the quiet scope before the insertion starts.
    QuietScore quiet(HeaderStore(header));
    SystemRemoveTimeSignatureAtPoint(header, page);
  }
  return SystemInsertTimeSignature(header, page, numerator, denominator, flags);
}
