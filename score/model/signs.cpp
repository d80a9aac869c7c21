/*
 * Inserts, replaces, finds and removes the clefs, key signatures and time signatures in a staff's
 * record stream. Insertions and clef edits change one record through row 0 and then run
 * StaffNormalizeSigns, whose passes mark clef changes, work out key cancellations and finally
 * space the signs, each relying on what the one before stored. Key and time signature removal
 * visits the staves of a system in turn and puts row 0 back afterwards. Positions are carried
 * between these steps as record offsets, since pointers into the stream may not outlive an
 * insertion or removal.
 */
#include "score/model/signs.h"

#include <algorithm>

#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/sign_playback.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"

namespace {

// Marks every clef but an opening one as a change.
void MarkClefChanges(ScoreHeader* header, int row) {
  uint8_t* s = CursorStream(header, row);
  const int h = StreamOpeningHeight(s);
  bool first = true;
  for (uint8_t* rec = CursorRewindStaff(header, row); rec; rec = CursorNextItem(header, row)) {
    if (RecordGetKind(rec) != kKindClef) continue;
    // Only the first clef of the staff can be the opening one, and only within four opening
    // heights of the left edge: with h = 32 it may stand at x = 128 but not at 129.
    if (!(first && RecordGetX(rec) <= 4 * h)) rec[clef::kValue] |= kClefChange;
    first = false;
  }
}

// Cancellations and clefs of every key signature; redundant ones are removed.
void NormalizeKeys(ScoreHeader* header, int row) {
  // g and l are the type and count of the key in force, c the clef in force. A staff starts with
  // no key and a treble clef until a record says otherwise.
  int g = 0, l = 0, c = kClefTreble;
  uint8_t* rec = CursorRewindStaff(header, row);
  while (rec) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindClef) c = rec[clef::kValue] & 0x7F;
    if (kind == kKindKysg) {
      const int t = rec[key_sig::kType], n = rec[key_sig::kCount];
      rec[key_sig::kPreviousType] = static_cast<uint8_t>(g);
      // Within one type only the surplus is cancelled: going from 4 to 2 gives 2 naturals, from 1
      // to 4 gives none. A change of type cancels the whole old key, so 3 of one type before 2 of
      // the other gives 3.
      rec[key_sig::kNaturals] = static_cast<uint8_t>(t == g ? std::max(0, l - n) : l);
      rec[key_sig::kClef] = static_cast<uint8_t>(c);
      // A signature goes when it would show nothing at all, or when it repeats the key in force.
      // In both cases g and l stay as they are, so the next signature is compared with the same
      // key.
      if ((rec[key_sig::kNaturals] == 0 && n == 0) || (t == g && n == l)) {
        rec = StreamRemoveBytes(header, row, rec[record::kLength]);
        continue;  // what followed the signature is now current
      }
      g = t;
      l = n;
    }
    rec = CursorNextItem(header, row);
  }
}

// Walks the signs from left to right with g as the left limit for the next one: the right edge of
// the sign before plus a gap. The extent is read after the layout call, so that g follows the
// placed position. With a height of 32, line is 8 and the gap is 6 after a clef or key and 4 after
// a time signature or barline.
void SpaceSigns(ScoreHeader* header, int row) {
  uint8_t* s = CursorStream(header, row);
  const int line = (StreamOpeningHeight(s) + 2) / 4;
  ScoreLayoutService& layout = StoreLayout(header);
  int g = 0;
  for (uint8_t* rec = CursorRewindStaff(header, row); rec; rec = CursorNextItem(header, row)) {
    const int offset = CursorGetRecordOffset(header, row);
    switch (RecordGetKind(rec)) {
      case kKindClef: g = record::Extent(rec)->right + line - (line + 2) / 4; break;
      case kKindKysg:
        layout.PlaceKeySignature(header, row, offset, g);
        g = record::Extent(rec)->right + line - (line + 2) / 4;
        break;
      case kKindTmsg:
        layout.PlaceTimeSignature(header, row, offset, g);
        g = record::Extent(rec)->right + (line + 1) / 2;
        break;
      case kKindBarl: g = record::Extent(rec)->right + (line + 1) / 2; break;
      default: break;
    }
  }
}

}  // namespace

// Works through a second cursor in row 3, so that the caller's row is not the one being walked; a
// caller already on row 3 is walked directly. Returns 1 when the record at the caller's slot is a
// key signature afterwards and -1 otherwise, which StaffInsertKeySignature uses to learn whether
// its record is still there.
int StaffNormalizeSigns(ScoreHeader* header, int row) {
  const int work = 3;
  bool entered = false;
  if (row != work) {
    BlockCursor* c = CursorRow(header, row);
    if (!c || c->depth < kDepthStaff) return -1;
    entered = CursorSeekStaff(header, work, c->part, c->page, c->system, c->staff, 0, false) != nullptr;
    if (!entered) return -1;
  }
  if (CursorGetDepth(header, work) >= kDepthStaff) {
    MarkClefChanges(header, work);
    // Option bit 0x20 of the part leaves its key signatures as entered: no naturals are computed
    // and no repeated key is removed.
    if (!(header->rows[work].partBlock[part_block::kOptions] & 0x20)) NormalizeKeys(header, work);
    SpaceSigns(header, work);
  }
  if (entered) CursorLeavePart(header, work);
  const StaffSlot* slot = CursorSlot(header, row);
  const uint8_t* s = CursorStream(header, row);
  if (!slot || !s || slot->current + 6 > StreamRecordsEnd(s)) return -1;
  return RecordGetKind(s + stream::kRecords + slot->current) == kKindKysg ? 1 : -1;
}

// Two signs within opening records of 60 bytes in total give (2 << 16) | 60 = 131132. Without any
// sign the result is 0 and the slot stays where the walk stopped.
int StaffScanOpening(ScoreHeader* header, int row) {
  uint8_t* rec = CursorRewindStaff(header, row);
  if (!rec) return 0;
  const int h = StreamOpeningHeight(CursorStream(header, row));
  int signs = 0, length = 0, first = -1;
  for (; rec; rec = CursorNextRecord(header, row)) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindVrte || kind == kKindGrcn || kind == kKindTril) break;
    const int x = RecordGetX(rec);
    // A barline belongs to the opening up to half the height, other records below twice the
    // height, and a kKindSbeg record at any x. With h = 32 that is x <= 16 and x < 64.
    if (kind == kKindBarl ? x > h / 2 : (kind != kKindSbeg && x >= 2 * h)) break;
    if (kind == kKindClef || kind == kKindKysg || kind == kKindTmsg) {
      if (first < 0) first = CursorGetRecordOffset(header, row);
      ++signs;
    }
    length += rec[record::kLength];
  }
  if (signs == 0) return 0;
  // The walk has moved the slot past the opening, so it has to be rewound before it can be set on
  // the first sign.
  CursorRewindStaff(header, row);
  CursorSeekRecord(header, row, first);
  return (std::min(signs, 0x7FFF) << 16) | (length & 0xFFFF);
}

// Margins, the system's indents and the staff's own indents add up on each side. On failure the
// outputs are left unset, so they may be read only after a true result.
bool StaffPageSpan(ScoreHeader* header, int row, int* left, int* right) {
  BlockCursor* c = CursorRow(header, row);
  const uint8_t* format = CursorGetPageFormat(header, row);
  if (!c || c->depth < kDepthStaff || !format) return false;
  const uint8_t* table = c->systemBlock + system_block::kStaffTable;
  *left = Get16(format, page_format::kLeftMargin) + Get16(table, staff_table::kLeftIndent) +
          Get16(c->staffBlock, stream::kLeftIndent);
  *right = Get16(format, page_format::kWidth) - Get16(format, page_format::kRightMargin) -
           Get16(table, staff_table::kRightIndent) - Get16(c->staffBlock, stream::kRightIndent);
  return true;
}

int StaffInsertClef(ScoreHeader* header, ShortPoint page, int value) {
  int left, right;
  if (!StaffPageSpan(header, 0, &left, &right) || page.x < left || page.x > right) return -1;
  const int x = page.x - StreamRect(CursorStream(header, 0))->left;
  uint8_t* rec = CursorInsertRecordAtX(header, 0, x, 18, kKindClef);
  if (!rec) return -1;
  rec[clef::kValue] = static_cast<uint8_t>(value);
  // Normalising may rewrite the stream, so the clef is found again from its offset. It also has to
  // come before the percussion test, because it is what sets kClefChange.
  const int offset = CursorGetRecordOffset(header, 0);
  StaffNormalizeSigns(header, 0);
  uint8_t* clef = CursorStream(header, 0) + stream::kRecords + offset;
  // A percussion clef only opens a staff.
  if ((clef[clef::kValue] & 0x7F) == kClefPercussion && (clef[clef::kValue] & kClefChange)) {
    CursorSeekRecord(header, 0, offset);
    StreamRemoveBytes(header, 0, clef[record::kLength]);
    return -1;
  }
  RenderClefChange(header, offset, false);
  if (!(PartOptionByte(header, 0) & 0xD0)) StoreLayout(header).AlignKeyTimeSignatures(header, 0);
  return offset;
}

// Returns the offset of the new record, or -1 when it could not be inserted or did not survive
// normalising, as with a key that repeats the one in force.
int StaffInsertKeySignature(ScoreHeader* header, int x, int type, int count) {
  uint8_t* rec = CursorInsertRecordAtX(header, 0, x, 24, kKindKysg);
  if (!rec) return -1;
  rec[key_sig::kType] = static_cast<uint8_t>(type);
  rec[key_sig::kCount] = static_cast<uint8_t>(count);
  const int offset = CursorGetRecordOffset(header, 0);
  if (StaffNormalizeSigns(header, 0) == -1) return -1;
  if (!(PartOptionByte(header, 0) & 0xD0)) StoreLayout(header).AlignKeyTimeSignatures(header, 0);
  return offset;
}

int StaffPlaceClef(ScoreHeader* header, ShortPoint page, int value) {
  uint8_t* s = CursorStream(header, 0);
  if (!s) return -1;
  const ShortRect* rect = StreamRect(s);
  const ShortPoint p{static_cast<int16_t>(page.x - rect->left), static_cast<int16_t>(page.y - rect->top)};
  uint8_t* clef = StaffFindItemAtPoint(header, 0, p, kKindClef);
  if (!clef) return -1;
  // This overwrites the change bit together with the old value; StaffNormalizeSigns sets it again
  // if the clef is not the opening one.
  clef[clef::kValue] = static_cast<uint8_t>(value);
  const int offset = CursorGetRecordOffset(header, 0);
  StaffNormalizeSigns(header, 0);
  return offset;
}

namespace {

// Runs `remove` on every staff of row 0's system with playback rendering of the removals left to
// the caller; row 0 returns to its staff.
template <typename Remove>
void ForEachStaffOfSystem(ScoreHeader* header, Remove remove) {
  const int home = CursorGetStaffIndex(header, 0);
  for (int st = 0; st < CursorGetStaffCount(header, 0); ++st)
    if (CursorEnterStaff(header, 0, st)) remove(CursorStream(header, 0));
  CursorEnterStaff(header, 0, home);
}

// A page point at x and a height inside the staff (staff-relative y added to the staff's top).
ShortPoint AtStaffHeight(const uint8_t* s, int x, int y) {
  return ShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(StreamRect(s)->top + y)};
}

}  // namespace

int StaffRemoveSignAtPoint(ScoreHeader* header, ShortPoint page) {
  if (header != StoreGetCurrentHeader(HeaderStore(header))) return -1;
  int offset;
  {
    // The quiet scope covers the removal alone and ends before RenderClefChange runs below.
    QuietScore quiet(HeaderStore(header));
    offset = StaffRemoveRecordOfKind(header, kKindClef, page);
  }
  if (offset < 0) return -1;
  StaffNormalizeSigns(header, 0);
  RenderClefChange(header, offset, true);
  if (PartOptionByte(header, 0) < 0x40) StoreLayout(header).AlignKeyTimeSignatures(header, 0);
  return offset;
}

// Returns the sum of the removed offsets less 1, so -1 when no staff had a signature there.
int SystemRemoveKeySignatureAtPoint(ScoreHeader* header, ShortPoint page) {
  if (header != StoreGetCurrentHeader(HeaderStore(header)) || CursorGetDepth(header, 0) < kDepthStaff) return -1;
  int sum = 0;
  ForEachStaffOfSystem(header, [&](const uint8_t* s) {
    const int h = record::Extent(s + stream::kRecords)->bottom - record::Extent(s + stream::kRecords)->top;
    // Up to nine points are tried per staff, so a click slightly beside the signature still finds
    // it. With h = 32 they lie at x, x - 4 and x + 8, at heights 16, 4 and 28.
    const int xs[] = {page.x, page.x - (h + 4) / 8, page.x + (h + 2) / 4};
    const int ys[] = {h / 2, (h + 4) / 8, h - (h + 4) / 8};
    for (int x : xs) {
      for (int y : ys) {
        const int removed = StaffRemoveRecordOfKind(header, kKindKysg, AtStaffHeight(s, x, y));
        if (removed >= 0) {
          sum += removed;
          // Leaves only the lambda: this staff is done after its first hit and the next one
          // follows.
          return;
        }
      }
    }
  });
  return sum - 1;
}

int SystemRemoveTimeSignatureAtPoint(ScoreHeader* header, ShortPoint page) {
  if (header != StoreGetCurrentHeader(HeaderStore(header)) || CursorGetDepth(header, 0) < kDepthStaff) return -1;
  int last = -1;
  ForEachStaffOfSystem(header, [&](const uint8_t* s) {
    const int h = record::Extent(s + stream::kRecords)->bottom - record::Extent(s + stream::kRecords)->top;
    last = StaffRemoveRecordOfKind(header, kKindTmsg, AtStaffHeight(s, page.x, h / 2));
  });
  return last;
}
