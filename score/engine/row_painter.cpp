/*
 * Sorts the records of a staff to their drawers and fixes the order in which they are painted.
 * PaintRowRecords walks the stream twice, asking FirstPassDrawer and then SecondPassDrawer, so
 * what the second pass draws lies over the first. The lyrics follow, and a text being edited comes
 * last. The drawing itself is left to the caller's function.
 */
#include "score/engine/row_painter.h"

#include <cstring>

#include "score/engine/kind_table.h"
#include "score/engine/record_colors.h"
#include "score/engine/staff_records.h"
#include "score/model/record_fields.h"

namespace {

constexpr uint8_t kCrossStaffBits = 0x30;

struct TagDrawer {
  char tag[5];
  RowDrawer drawer;
};
constexpr TagDrawer kSecondPass[] = {
    {"tieb", RowDrawer::kTieOrSlur},    {"slur", RowDrawer::kTieOrSlur},     {"dyna", RowDrawer::kHairpin},
    {"pedd", RowDrawer::kPedal},        {"repe", RowDrawer::kRepeatSign},    {"vrte", RowDrawer::kChordColumn},
    {"grcn", RowDrawer::kChordColumn},  {"clef", RowDrawer::kClef},          {"arpg", RowDrawer::kArpeggio},
    {"tmsg", RowDrawer::kTimeSignature}, {"kysg", RowDrawer::kKeySignature}, {"guch", RowDrawer::kGuitarChord},
    {"temk", RowDrawer::kTempoMark},    {"tril", RowDrawer::kTrill},         {"tupl", RowDrawer::kTuplet},
    {"barl", RowDrawer::kBarline},      {"temp", RowDrawer::kTempoWord},     {"dyns", RowDrawer::kDynamic},
    {"text", RowDrawer::kText},
};

}  // namespace

RowDrawer FirstPassDrawer(const uint8_t* rec) {
  if (RecordHasTag(rec, "beam")) return RowDrawer::kBeam;
  // The length is checked first, since a short record has no flags byte and the read would land in
  // the next record.
  if (RecordHasTag(rec, "not~") && rec[record::kLength] > note::kFlags && (rec[note::kFlags] & kCrossStaffBits))
    return RowDrawer::kCrossStaffLines;
  return RowDrawer::kNone;
}

RowDrawer SecondPassDrawer(const uint8_t* rec, bool showExtents) {
  const char* tag = reinterpret_cast<const char*>(rec);
  // The two kind tables are asked before the fixed list, so a tag found in them never reaches it.
  if (KindTableAccents.FindByTag(tag, -1) >= 0) return RowDrawer::kLineMark;
  if (KindTablePlaying.FindByTag(tag, -1) >= 0) return RowDrawer::kMarkGlyph;
  // A tie continuation is drawn only when it is long enough to hold flags and bit 0 is set.
  if (RecordHasTag(rec, "tie-"))
    return rec[record::kLength] > tie::kFlags && (rec[tie::kFlags] & 1) ? RowDrawer::kTieOrSlur : RowDrawer::kNone;
  if (RecordHasTag(rec, "slu-")) return showExtents ? RowDrawer::kSlurExtent : RowDrawer::kNone;
  for (const TagDrawer& t : kSecondPass)
    if (std::memcmp(tag, t.tag, 4) == 0) return t.drawer;
  return RowDrawer::kNone;
}

int PaintRowRecords(uint8_t* stream, bool printing, bool showHidden, bool showExtents, int editingTextOffset,
                    const RowDrawFn& draw, const std::function<void()>& lyrics) {
  int handed = 0;
  auto pass = [&](auto drawerOf) {
    ForEachStaffRecord(stream, [&](uint8_t* rec, int offset) {
      if (!IsRecordVisible(printing, rec[record::kFlags], showHidden)) return true;
      const RowDrawer d = drawerOf(rec);
      if (d == RowDrawer::kNone) return true;
      // Held back here for the final walk; without this the edited text would be drawn twice.
      if (d == RowDrawer::kText && offset == editingTextOffset) return true;
      draw(d, rec, offset);
      ++handed;
      return true;
    });
  };
  pass([](const uint8_t* rec) { return FirstPassDrawer(rec); });
  pass([&](const uint8_t* rec) { return SecondPassDrawer(rec, showExtents); });
  if (lyrics) lyrics();
  if (editingTextOffset >= 0) {
    ForEachStaffRecord(stream, [&](uint8_t* rec, int offset) {
      // Skips ahead to the edited offset. The walk ends at the first record at or past it, so an
      // offset that matches no record draws nothing.
      if (offset < editingTextOffset) return true;
      if (offset == editingTextOffset && RecordHasTag(rec, "text") &&
          IsRecordVisible(printing, rec[record::kFlags], showHidden)) {
        draw(RowDrawer::kText, rec, offset);
        ++handed;
      }
      return false;
    });
  }
  return handed;
}
