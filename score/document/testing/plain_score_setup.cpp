/*
 * Shares the parts of one score with another, and fills a score with a page format, one part, one
 * page and systems of empty staves. Both work through the score's header and its cursor rows, and
 * return 0 as soon as a checked step is refused. In a new score the order matters: the staff table
 * is written into the block of the part just inserted, and staff rectangles are set in the system
 * just built.
 */
#include "score/document/testing/plain_score_setup.h"

#include <algorithm>
#include <cstdio>

#include "platform/bytes.h"
#include "score/document/emf_score.h"
#include "score/engine/new_score_settings.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/score_header_copy.h"
#include "score/model/score_store.h"
#include "platform/geometry.h"

namespace {

// The least score of new settings: A4 at 300 dots per inch, one part, one page, empty staves.
constexpr int kPlainStaffHeight = 80;
constexpr int kPlainPageWidth = 2480, kPlainPageHeight = 3508, kPlainMargin = 150, kPlainStaffLeft = 250;

// Text that is too long is cut to fit with its terminating zero, and characters outside Latin-1
// are lost. The fixed "%s" keeps a percent sign in a title from being read as a format.
void CopyPlainText(char* out, size_t size, const QString& text) {
  std::snprintf(out, size, "%s", text.toLatin1().constData());
}

}  // namespace

// Walks the source on cursor row 3, leaving it before and after the loop. The result is 0 when a
// header is missing or a part can't be entered or shared, and 1 for a source without parts.
int PlainScoreSetup::ReflowPages(CScore& score, CScore& source, PositionHint* hint) {
  (void)hint;
  // The parts of the copy are taken over as they stand, their streams shared.
  ScoreHeader* from = source.GetScoreHeader();
  ScoreHeader* to = score.GetScoreHeader();
  if (!from || !to) return 0;
  CursorLeavePart(from, 3);
  const int parts = ScoreGetPartCount(from);
  for (int i = 0; i < parts; ++i)
    if (!CursorEnterPart(from, 3, i) || !ScoreSharePartFrom(score.GetStore(), to, kNextIndex, from)) return 0;
  CursorLeavePart(from, 3);
  return 1;
}

int PlainScoreSetup::SetUpNewScore(CEMFScore& score, const NewScoreSettings& settings) {
  ScoreHeader* h = score.GetHeader();
  if (!h) return 0;
  const int staves = std::clamp(settings.stavesPerSystem, 1, static_cast<int>(staff_table::kMaxEntries));
  // A gap of at least 100 leaves 20 between staves of height 80, however small the setting.
  const int gap = std::max(settings.staffSpacing, kPlainStaffHeight + 20);
  const int systemHeight = (staves - 1) * gap + kPlainStaffHeight;
  const int pitch = systemHeight + std::max(settings.systemSpacing, 40);
  // Two staves with gap 100 are 180 high; with system spacing 40 the pitch is 220, and 2808 / 220
  // allows 12 systems. The inner max keeps the upper bound at 1 or more, as std::clamp needs.
  const int systems = std::clamp(settings.systemsPerPage, 1, std::max(1, (kPlainPageHeight - 2 * kPlainMargin - 400) / pitch));

  Put16(h->staffKinds, 0, 1);
  Put16(h->staffKinds, 2, 5);
  Put16(h->staffKinds, 4, kPlainStaffHeight);
  uint8_t* f = h->pageFormat;
  Put16(f, page_format::kSetMarker, 1);
  Put16(f, page_format::kSetup, 1);
  Put16(f, page_format::kDpi, 300);
  Put16(f, page_format::kWidth, kPlainPageWidth);
  Put16(f, page_format::kHeight, kPlainPageHeight);
  Put16(f, page_format::kTopMargin, kPlainMargin);
  Put16(f, page_format::kBottomMargin, kPlainMargin);
  Put16(f, page_format::kLeftMargin, kPlainStaffLeft - 50);
  Put16(f, page_format::kRightMargin, kPlainMargin);
  CopyPlainText(h->title, sizeof h->title, settings.title);
  CopyPlainText(h->composer, sizeof h->composer, settings.composer);
  h->tempo = static_cast<int16_t>(settings.tempo);
  h->tempoBeat = 4;

  const QByteArray name = settings.partName.toLatin1();
  if (!ScoreInsertPart(score.GetStore(), h, kNextIndex, name.constData(), "")) return 0;
  // Row 0 gives the new part's block, so this can be read only after the insertion succeeded.
  uint8_t* part = h->rows[0].partBlock;
  part[part_block::kHeadingOptions] =
      static_cast<uint8_t>((settings.showTitle ? 1 : 0) | (settings.showComposer ? 2 : 0));
  Put16(part, part_block::kHeadingY, kPlainMargin + 180);
  uint8_t* table = part + part_block::kStaffTable;
  Put16(table, staff_table::kSet, 1);
  Put16(table, staff_table::kCount, staves);
  for (int i = 0; i < staves; ++i) {
    uint8_t* e = staff_table::Entry(table, i);
    e[staff_table::kId] = static_cast<uint8_t>(i + 1);
    Put16(e, staff_table::kDistance, gap);
  }
  if (!ScoreInsertPage(score.GetStore(), h, kNextIndex)) return 0;
  const int right = kPlainPageWidth - kPlainMargin;
  for (int s = 0; s < systems; ++s) {
    const int top = kPlainMargin + 400 + s * pitch;
    ShortRect rect{};
    rect.Assign(kPlainStaffLeft, top, right, top + systemHeight);
    if (!ScoreInsertSystem(score.GetStore(), h, kNextIndex, &rect) || !SystemBuildStaves(h)) return 0;
    // The system was inserted without a number of its own, so its index is read back from the
    // cursor for the seeks below.
    const int system = CursorGetSystemIndex(h, 0);
    for (int i = 0; i < staves; ++i) {
      if (!CursorSeekStaff(h, 0, 0, 0, system, i, 0, false)) return 0;
      const int y = top + i * gap;
      CursorGetStaffRect(h, 0)->Assign(kPlainStaffLeft, y, right, y + kPlainStaffHeight);
    }
    // The last staff ends at top + (staves - 1) * gap + 80, which is exactly this bottom edge.
    CursorGetSystemRect(h, 0)->Assign(kPlainStaffLeft, top, right, top + systemHeight);
  }
  CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false);
  return 1;
}
