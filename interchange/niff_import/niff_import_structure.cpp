// The score's frame from the file's data section: pages with their formats, systems and staves
// with kinds, tables and spacings, the page layout, and the staff groupings.
#include <algorithm>
#include <cstring>

#include "interchange/niff_import/niff_importer.h"
#include "platform/bytes.h"
#include "score/document/emf_score.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"

namespace {

// Each value is the membership bit of a three-bit set: MarkGroup shifts it left by one for the
// group's first staff and by two for its last. Braces therefore use 0x100, 0x200 and 0x400, and a
// new kind of group needs two free bits above its own.
constexpr int kBraceBits = 0x100, kBracketBits = 0x10, kBarlineBits = 0x1;
constexpr int kGroupingBrace = 2, kGroupingBracket = 3;
constexpr int kMaxKinds = 16;
constexpr int kLowResolution = 300, kHighResolution = 400;

// Saturates instead of wrapping, so 40000 is stored as 32767. The argument is 64 bits wide so that
// callers can subtract coordinates without overflow before the clamp.
int16_t StructureClamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// The index counts 16-bit words, not bytes: word 6 lies at byte 12.
void SetFormatWord(uint8_t* format, int word, int64_t value) {
  Put16(format, static_cast<size_t>(2 * word), StructureClamp16(value));
}
int FormatWord(const uint8_t* format, int word) { return Get16(format, static_cast<size_t>(2 * word)); }

RECT StructureRect(const NiffRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The page's resolution in dots per inch from the file's units; 0 when they give none.
int UnitsResolution(int standardUnits, int absoluteUnits) {
  switch (standardUnits) {
    case 1: return absoluteUnits;
    // Units per centimetre become units per inch, with the fraction cut off: 118 gives 299.72 and
    // so 299, which CreatePage then treats as below its lower limit.
    case 2: return static_cast<int>(absoluteUnits * 2.54);
    case 3: return absoluteUnits * 72;
    default: return 0;
  }
}

}  // namespace

int CNiffImporter::TemplatePosition(int id) {
  return id >= 0 && id < static_cast<int>(staff_table::kMaxEntries) ? id : -1;
}

// Runs in two passes over the same file. The first builds every page, system and staff and then
// the groupings; the second walks that frame again and fills in the content. A failing
// ConvertSystem stops both loops through result, and the cursor is still closed on the way out.
int CNiffImporter::ConvertData() {
  const int slot = reader_.OpenCursor();
  if (slot < 0) return reader_.ReportError(slot, path_);
  for (int p = 0; reader_.SeekPage(slot, CNiffReader::kNext) >= 0; ++p) {
    const PageScaleRatio ratio = CreatePage(slot);
    for (int s = 0; reader_.SeekSystem(slot, s) == s; ++s) {
      CreateSystem(slot, ratio);
      for (int t = 0; reader_.SeekStaff(slot, t) == t; ++t) CreateStaff(slot, ratio);
    }
    // Needs the page's systems and staves complete, since it stacks them from the top down.
    LayoutPage();
  }
  ApplyStaffGroupings();

  // Content, system by system, with the reader in step with row 0. Measures are numbered once,
  // before the endings that count them.
  MeasureNumberingDeferral numbering(header_);
  int result = 1;
  CursorLeaveTo(header_, 0, kDepthPart);
  // Puts the reader before the first page, so that the kNext seek in the loop lands on page 0 just
  // as row 0 enters page 0.
  reader_.SeekPage(slot, CNiffReader::kUnpositioned);
  ties_.clear();
  lyrics_.clear();
  tempoSet_ = false;
  lineSyllables_.clear();
  for (int page = 0; result && CursorEnterPage(header_, 0, page); ++page) {
    reader_.SeekPage(slot, CNiffReader::kNext);
    page_ = page;
    for (int system = 0; result && CursorEnterSystem(header_, 0, system); ++system) {
      reader_.SeekSystem(slot, system);
      system_ = system;
      result = ConvertSystem(slot);
      // Runs while row 0 is still inside the system just converted, so it must stay ahead of
      // CursorLeaveSystem.
      if (result) ArpeggioJoiner().JoinStaffArpeggios(score_, 0);
      CursorLeaveSystem(header_, 0);
    }
    CursorLeavePage(header_, 0);
  }
  if (result) {
    numbering.Flush();
    score_.NumberEndings();
    MakeTies();
  }
  reader_.CloseCursor(slot);
  return result;
}

// Appends a page to row 0 and returns the ratio that must be applied to all of the page's file
// coordinates. If the insertion fails, the ratio is returned as constructed.
PageScaleRatio CNiffImporter::CreatePage(int slot) {
  PageScaleRatio ratio;
  if (!ScoreInsertPage(store_, header_, PrepareAppend(header_, kDepthPage))) return ratio;
  uint8_t* format = header_->rows[0].pageBlock + page_block::kPageFormat;
  int resolution = UnitsResolution(reader_.StandardUnits(), reader_.AbsoluteUnits());
  // Word 4 is read here before it is overwritten below, so a resolution already present in the new
  // page's format serves as the fallback.
  if (resolution <= 0) resolution = FormatWord(format, 4);
  // Without a resolution of its own or the score's the page is taken at the usual 300.
  if (resolution <= 0) resolution = kLowResolution;
  // Resolutions from 300 to 400 are kept as they are. Anything else is brought to 300: a file at
  // 600 gets the ratio 300 to 600, and word 4 then says 300, in agreement with the scaled
  // coordinates.
  if (resolution < kLowResolution || resolution > kHighResolution) {
    ratio = {kLowResolution, std::max(1, resolution)};
    resolution = kLowResolution;
  }
  int32_t width = 0, height = 0;
  reader_.GetPageSize(slot, &width, &height);
  SetFormatWord(format, 0, 1);
  SetFormatWord(format, 1, 4);
  SetFormatWord(format, 2, 0);
  SetFormatWord(format, 3, 3);
  SetFormatWord(format, 4, resolution);
  SetFormatWord(format, 5, 4);
  SetFormatWord(format, 6, ratio.Scale(width));
  SetFormatWord(format, 7, ratio.Scale(height));
  // Must follow the width in word 6, from which the right margin is measured.
  MeasurePageMargins(slot, ratio, format);
  // A zero resolution marks the score's own format as not yet set. The first page to get here
  // fills it, margins included, and later pages leave it alone because the copied resolution is at
  // least 300.
  if (FormatWord(header_->pageFormat, 4) == 0) std::memcpy(header_->pageFormat, format, page_format::kSize);
  return ratio;
}

// Derives the margins from the system rectangles: the top from the first system, left and right
// from the systems that reach furthest out. It works on a cloned cursor so that the caller's stays
// where it was; if cloning fails, the margin words are left untouched.
void CNiffImporter::MeasurePageMargins(int slot, const PageScaleRatio& ratio, uint8_t* format) {
  const int copy = reader_.CloneCursor(slot);
  if (copy < 0) return;
  const int width = FormatWord(format, 6);
  int top = 0, right = INT32_MAX, left = INT32_MAX;
  for (int s = 0; reader_.SeekSystem(copy, s) == s; ++s) {
    const NiffRect r = ratio.Scale(reader_.GetSystemRect(copy));
    if (s == 0) top = r.top;
    right = std::min(right, width - r.right);
    left = std::min(left, r.left);
  }
  reader_.CloseCursor(copy);
  // Both still hold their starting value when the page has no systems, and the margins then become
  // zero.
  if (right == INT32_MAX) right = left = 0;
  SetFormatWord(format, 8, top);
  SetFormatWord(format, 9, 0);
  // The left margin is never wider than the right one. With systems starting at 120 and a right
  // margin of 90 it becomes 90, and CreateSystem records the remaining 30 as the system's left
  // indent.
  SetFormatWord(format, 10, std::min(left, right));
  SetFormatWord(format, 11, right);
}

void CNiffImporter::CreateSystem(int slot, const PageScaleRatio& ratio) {
  const RECT r = StructureRect(ratio.Scale(reader_.GetSystemRect(slot)));
  if (!InsertScoreSystem(score_, PrepareAppend(header_, kDepthSystem), &r)) return;
  const uint8_t* format = CursorGetPageFormat(header_, 0);
  uint8_t* table = header_->rows[0].systemBlock + system_block::kStaffTable;
  // Clearing has to come before the fields below are written. Without a page format the indents
  // stay at zero.
  std::memset(table, 0, staff_table::kSize);
  Put16(table, staff_table::kSet, 1);
  if (!format) return;
  Put16(table, staff_table::kLeftIndent, StructureClamp16(int64_t{r.left} - FormatWord(format, 10)));
  // The right indent is what remains between the system and the right margin: width 2550, margin
  // 90 and right edge 2430 give 30.
  Put16(table, staff_table::kRightIndent,
        StructureClamp16(int64_t{FormatWord(format, 6)} - FormatWord(format, 11) - r.right));
}

// Picks or adds a staff kind, appends the staff to the current system, fills its entry in the
// system's table, and merges that entry into the part's template, which MarkGroup later relies on.
void CNiffImporter::CreateStaff(int slot, const PageScaleRatio& ratio) {
  const NiffRect scaled = ratio.Scale(reader_.GetStaffRect(slot));
  // A kind of height k is laid out over k + 1 rows: the rectangle's height less one, and the
  // distances count from its last row.
  const int height = std::max(1, scaled.bottom - scaled.top - 1);
  // A rectangle from 100 to 165 has height 64 and last row 164.
  const int lastRow = scaled.bottom - 1;
  uint8_t* kinds = header_->staffKinds;
  int kind = FindNearestStaffKind(kinds, height, 5);
  const int kindHeight = kind >= 0 ? staff_kinds::Get(kinds, kind, staff_kinds::kHeight) : 0;
  // A kind is reused when the height is within five percent of it: kind height 64 takes heights 61
  // to 67, while 60 or 68 asks for a new kind. Once the table holds kMaxKinds, the nearest kind is
  // used however far off it is.
  if (kind < 0 || int64_t{height} * 100 > int64_t{kindHeight} * 105 || int64_t{height} * 100 < int64_t{kindHeight} * 95) {
    if (staff_kinds::Count(kinds) < kMaxKinds) kind = StaffKindTableFindOrAdd(kinds, 5, height, 0);
  }
  kind = std::max(0, kind);

  const RECT r = StructureRect(scaled);
  if (!InsertScoreStaff(score_, PrepareAppend(header_, kDepthStaff), &r)) return;
  const ShortRect* system = CursorGetSystemRect(header_, 0);
  uint8_t* stream = header_->rows[0].staffBlock;
  if (system) {
    Put16(stream, stream::kLeftIndent, StructureClamp16(int64_t{r.left} - system->left));
    Put16(stream, stream::kRightIndent, StructureClamp16(int64_t{system->right} - r.right));
  }

  // The system's table entry.
  uint8_t* table = CursorGetActiveStaffTable(header_, 0);
  const int index = reader_.GetStaffIndex(slot);
  const int fileId = reader_.GetStaffId(slot);
  // Identifiers outside the template and parts outside the instrument table are not taken.
  const int id = TemplatePosition(fileId) >= 0 ? fileId : index;
  const int filePart = reader_.GetStaffPartId(slot);
  const bool partKnown = filePart >= 0 && filePart < instrument_table::Count(header_->instruments);
  const int instrument = partKnown ? filePart : 0;
  const int n = table ? PartStaffTableAppend(table, index, false) : -1;
  // The staff remains in the system, but without a table entry there is nothing to merge into the
  // template.
  if (n < 0) return;
  uint8_t* entry = staff_table::Entry(table, n);
  entry[staff_table::kKind] = static_cast<uint8_t>(kind);
  entry[staff_table::kId] = static_cast<uint8_t>(id);
  // The stream was opened before its table entry had a kind: its opening and closing records take
  // the kind's height now (an opening of no height makes every clef a clef change).
  if (uint8_t* s = CursorStream(header_, 0)) {
    const int16_t kindHeight = static_cast<int16_t>(StaffKindHeight(kinds, kind));
    record::Extent(StreamRecordAt(s, 0))->bottom = kindHeight;
    record::Extent(StreamRecordAt(s, StreamSendOffset(s)))->bottom = kindHeight;
  }
  // Sets four one-byte instrument numbers to the same value. An unknown part plays instrument 0
  // here, whereas the template below records -1 for it.
  std::memset(entry + staff_table::kVoiceInstruments, instrument, 4);
  Put16(entry, staff_table::kGroups, 0);

  // Distance to what follows.
  int distance = 0;
  // Looks ahead on a clone, first to the next staff, then to the next system, then to the page's
  // bottom edge. Last row 164 and a next top of 200 give 36; on a page 3300 high, last row 3200
  // leaves 99. The distance stays 0 if cloning fails.
  const int copy = reader_.CloneCursor(slot);
  int32_t pageWidth = 0, pageHeight = 0;
  reader_.GetPageSize(slot, &pageWidth, &pageHeight);
  if (copy >= 0) {
    if (reader_.SeekStaff(copy, CNiffReader::kNext) >= 0) {
      distance = ratio.Scale(reader_.GetStaffRect(copy)).top - lastRow;
    } else if (reader_.SeekSystem(copy, CNiffReader::kNext) >= 0) {
      distance = ratio.Scale(reader_.GetSystemRect(copy)).top - lastRow;
    } else {
      distance = ratio.Scale(pageHeight) - lastRow - 1;
    }
    reader_.CloseCursor(copy);
  }
  Put16(entry, staff_table::kDistance, StructureClamp16(distance));

  // The part's staff template at the identifier's position.
  uint8_t* part = header_->rows[0].partBlock;
  uint8_t* partTable = part + part_block::kStaffTable;
  const int position = TemplatePosition(id);
  if (position < 0) return;
  uint8_t* slotEntry = staff_table::Entry(partTable, position);
  // Both values must be saved before the copy overwrites them, because the same template position
  // is met again in each system that has this staff.
  const int kept = Get16(slotEntry, staff_table::kDistance);
  const int groups = GetU16(slotEntry, staff_table::kGroups);
  std::memcpy(slotEntry, entry, staff_table::kEntrySize);
  slotEntry[staff_table::kPosition] = static_cast<uint8_t>(position);
  Put16(slotEntry, staff_table::kGroups, groups);
  // The template keeps the smallest distance seen, with 0 meaning none yet: after 36, a later 50
  // is put back to 36, while a later 30 stays.
  if (kept != 0 && kept < distance) Put16(slotEntry, staff_table::kDistance, kept);
  Put16(PartStaffDefinition(part, position), staff_definition::kInstrument, partKnown ? filePart : -1);
  // The count only grows and covers the highest position used, so identifiers that arrive out of
  // order do not shorten the table.
  if (staff_table::Count(partTable) < position + 1) Put16(partTable, staff_table::kCount, position + 1);
}

// Replaces the file's vertical positions with ones computed from the staff tables. A single y runs
// through the page: it starts at the first system's top, and each staff returns the y for the
// staff or system after it.
void CNiffImporter::LayoutPage() {
  ScoreHeader* h = header_;
  CursorLeaveTo(h, 0, kDepthPage);
  if (CursorGetDepth(h, 0) != kDepthPage) return;
  const int systems = CursorGetSystemCount(h, 0);
  if (systems <= 0 || !CursorEnterSystem(h, 0, 0)) return;
  // System 0 is entered here just to read its top, before the loop replaces its rectangle.
  int y = CursorGetSystemRect(h, 0)->top;
  CursorLeaveSystem(h, 0);
  for (int s = 0; s < systems; ++s) {
    if (!CursorEnterSystem(h, 0, s)) continue;
    RECT r{};
    ComputeSystemRect(score_, &r, y, CursorGetActiveStaffTable(h, 0), CursorGetPageFormat(h, 0));
    score_.SetSystemRect(0, r);
    const int staves = CursorGetStaffCount(h, 0);
    for (int i = 0; i < staves; ++i) {
      if (!CursorEnterStaff(h, 0, i)) continue;
      RECT sr{};
      y = ComputeStaffRect(score_, &sr, y, i, 0);
      score_.SetStaffRect(0, sr);
      CursorLeaveStaff(h, 0);
    }
    CursorLeaveSystem(h, 0);
  }
  uint8_t* format = h->rows[0].pageBlock + page_block::kPageFormat;
  // The page grows when the stacked staves run past its height; it is not shrunk when they end
  // earlier.
  if (y > FormatWord(format, 7)) SetFormatWord(format, 7, y);
}

// Takes staff indices within the current system, both ends included, but stores the bits in the
// part's template under each staff's identifier. A reversed range, or one reaching past the
// system's staves, is ignored as a whole.
void CNiffImporter::MarkGroup(int first, int last, int bits) {
  uint8_t* table = CursorGetActiveStaffTable(header_, 0);
  uint8_t* partTable = header_->rows[0].partBlock + part_block::kStaffTable;
  const int staves = table ? staff_table::Count(table) : 0;
  if (first < 0 || last < first || last >= staves) return;
  const int inGroup = bits, start = bits << 1, end = bits << 2;
  for (int k = first; k <= last; ++k) {
    const int position = TemplatePosition(score_.GetStaffId(0, k));
    if (position < 0) continue;
    uint8_t* e = staff_table::Entry(partTable, position);
    int g = GetU16(e, staff_table::kGroups);
    if (!(g & inGroup)) {
      g |= inGroup;
      if (k == first) g |= start;
      if (k == last) g |= end;
    } else {
      // A staff already in a group can only lose its edges here, so overlapping ranges grow
      // together. Bracing 0 to 1 gives 0x300 and 0x500; bracing 0 to 2 afterwards turns staff 1
      // into 0x100 and gives staff 2 0x500. Repeating a smaller range adds no edge back.
      if (k != first) g &= ~start;
      if (k != last) g &= ~end;
    }
    Put16(e, staff_table::kGroups, g);
  }
}

// Considers just the list child that directly follows the system header; if that is not a grouping
// list, the system has no braces or brackets to mark.
void CNiffImporter::ReadStaffGroupings(int slot) {
  const uint8_t* list = reader_.GetSystemList(slot);
  const uint8_t* grup = reader_.NextListChild(list, reader_.GetSystemHeader(slot));
  if (CNiffReader::ListType(grup) != NiffId("grup")) return;
  for (const uint8_t* c = reader_.NextListChild(grup, nullptr); c; c = reader_.NextListChild(grup, c)) {
    const uint8_t* fixed = CNiffReader::ChunkId(c) == NiffId("stfg") ? reader_.FixedPart(c, 5) : nullptr;
    if (!fixed) continue;
    const int type = fixed[0];
    const int bits = type == kGroupingBrace ? kBraceBits : type == kGroupingBracket ? kBracketBits : 0;
    // The fixed part is a type byte followed by the first and last staff as big-endian 16-bit
    // numbers. Types other than brace and bracket are skipped.
    if (bits) MarkGroup(GetBE16(fixed, 1), GetBE16(fixed, 3), bits);
  }
}

void CNiffImporter::ReadBarlineSpans(int slot) {
  const int staves = CursorGetStaffCount(header_, 0);
  for (int i = 0; reader_.SeekStaff(slot, i) == i; ++i) {
    // Steps back before the staff's first chunk, so that the kNext calls start with it.
    reader_.NextStaffChunk(slot, CNiffReader::kUnpositioned);
    while (const uint8_t* c = reader_.NextStaffChunk(slot, CNiffReader::kNext)) {
      const uint8_t* fixed = CNiffReader::ChunkId(c) == NiffId("barl") ? reader_.FixedPart(c, 4) : nullptr;
      if (!fixed) continue;
      const int count = GetBE16(fixed, 2);
      int last = i + count - 1;
      // With the value 2 the line reaches one staff further, if there is one. From staff 0 with
      // count 2 it ends at staff 2 in a system of three, but at staff 1 in a system of two.
      if (fixed[1] == 2) {
        last = i + count;
        if (last > staves - 1) --last;
      }
      // The end is limited to the system's last staff because MarkGroup would otherwise drop the
      // whole range. A count of 0 from staff 0 gives a last of -1 and marks nothing.
      MarkGroup(i, std::min(last, staves - 1), kBarlineBits);
    }
  }
}

// Walks the file and row 0 in parallel and gathers the groupings of all systems into the part's
// template. The reader is asked first in each loop condition, so row 0 enters a page or system
// only when the file has it too.
void CNiffImporter::ApplyStaffGroupings() {
  const int slot = reader_.OpenCursor();
  if (slot < 0) return;
  {
    RowGuard keep(header_, 0);
    CursorLeaveTo(header_, 0, kDepthPart);
    for (int page = 0; reader_.SeekPage(slot, page) == page && CursorEnterPage(header_, 0, page); ++page) {
      for (int system = 0; reader_.SeekSystem(slot, system) == system && CursorEnterSystem(header_, 0, system);
           ++system) {
        ReadStaffGroupings(slot);
        ReadBarlineSpans(slot);
        CursorLeaveSystem(header_, 0);
      }
      CursorLeavePage(header_, 0);
    }
  }
  reader_.CloseCursor(slot);
  CursorLeaveTo(header_, 0, kDepthPart);
  // Comes after the whole walk, since the template's group bits are complete only when the last
  // system has been read.
  ApplyPartBracketsToSystems(score_, 0);
}
