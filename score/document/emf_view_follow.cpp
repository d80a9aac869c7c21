// Score following: each played event of the score marks or unmarks its note (or lyric syllable) in
// the engine's highlight ring, and the view keeps the played note in sight, turning the page with
// the music. The marks are drawn by the paint, which asks the ring.
#include <QEvent>
#include <algorithm>

#include "platform/bytes.h"
#include "platform/window_message.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_splitter.h"
#include "score/document/emf_view.h"
#include "score/document/emf_view_follow.h"
#include "score/document/score_view_links.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

constexpr uint32_t kSplitterSplitRow = 0x800;
constexpr int kPartMoved = 32, kPageMoved = 64, kSystemMoved = 128;
constexpr uint32_t kLineBits = 0xE0000000u;

// What a played record offset names on the row's staff: a note with its stem and column, or a
// chord column with its first stem and note. The walk goes over the staff's records from the
// start, so an offset that is no record's (the score was edited since it was rendered) names
// nothing.
struct PlayedObject {
  enum Kind { kNone, kNote, kColumn } kind = kNone;
  int column = -1, stem = -1, note = -1;
};

bool IsColumnTag(const uint8_t* rec) { return std::equal(rec, rec + 4, "vrte") || std::equal(rec, rec + 4, "grcn"); }

PlayedObject FindPlayedObject(ScoreHeader* header, int row, int offset) {
  PlayedObject found;
  uint8_t* s = CursorStream(header, row);
  if (!s || offset <= 0) return found;
  const int end = StreamSendOffset(s);
  int column = -1, stem = -1;
  for (int at = 0; at >= 0 && at < end;) {
    const uint8_t* rec = StreamRecordAt(s, at);
    const bool isNote = std::equal(rec, rec + 4, "not~");
    if (at == offset) {
      if (isNote && stem >= 0) found = PlayedObject{PlayedObject::kNote, column, stem, at};
      if (IsColumnTag(rec)) found = PlayedObject{PlayedObject::kColumn, at, -1, -1};
      if (found.kind != PlayedObject::kColumn) return found;
    } else if (at > offset) {
      if (found.kind != PlayedObject::kColumn) return found;
      // The column's first stem and note.
      if (std::equal(rec, rec + 4, "stem") && found.stem < 0) found.stem = at;
      if (isNote && found.stem >= 0) {
        found.note = at;
        return found;
      }
      if (IsColumnTag(rec)) return found;
    }
    if (IsColumnTag(rec)) column = at, stem = -1;
    if (std::equal(rec, rec + 4, "stem")) stem = at;
    int next = at;
    if (!StreamStepRecord(s, &next) || next <= at) break;
    at = next;
  }
  return found.kind == PlayedObject::kColumn && found.stem >= 0 ? found : PlayedObject{};
}

RECT RecordPageRect(CScoreEngine& score, int row, int offset) {
  uint8_t* s = CursorStream(score.Header(), row);
  RECT r{};
  if (!s || offset < 0 || offset >= StreamSendOffset(s)) return r;
  GetRecordRect(StreamRecordAt(s, offset), &r);
  const POINT origin = score.GetStaffOrigin(row);
  OffsetRect(&r, origin.x, origin.y);
  return r;
}

}  // namespace

int& PlaybackSplitState() {
  static int state = 0;
  return state;
}

void CEMFView::customEvent(QEvent* event) {
  if (WindowMessageEvent* m = AsWindowMessage(event)) {
    switch (m->msg) {
      case follow::kPlayNoteOn: OnPlayNoteOn(m->wParam, m->lParam); break;
      case follow::kPlayNoteOff: OnPlayNoteOff(m->wParam, m->lParam); break;
      case follow::kPlaySpanStart: OnPlaySpanStart(m->wParam, m->lParam); break;
      case follow::kPlaySpanEnd: OnPlaySpanEnd(m->wParam, m->lParam); break;
      case follow::kPlayLyric: OnPlayLyric(m->wParam, m->lParam); break;
      case follow::kPlayClearMarks: OnPlayClearMarks(); break;
      default: View::customEvent(event); return;
    }
    m->result = 0;
    return;
  }
  View::customEvent(event);
}

namespace {
void CountDown(CEMFView* view) {
  CEMFDoc* doc = view->GetDoc();
  ViewLinks().CountDownScoreFollow(doc ? doc->GetStore() : nullptr);
}
}  // namespace

void CEMFView::OnPlayNoteOn(uintptr_t wParam, intptr_t lParam) {
  if (paneCount_ == 2) {
    if (IsImagePane()) {
      if (CEMFView* partner = Partner()) partner->OnPlayNoteOn(wParam, lParam);
      return;
    }
    PlaybackSplitState() = 2;
    if (CEMFSplitter* splitter = Splitter()) splitter->DeleteView(0);
  } else if (PlaybackSplitState() == 0) {
    PlaybackSplitState() = 1;
  }
  UpdatePlayMark(static_cast<int>(wParam), lParam, true);
  CountDown(this);
}

void CEMFView::OnPlayNoteOff(uintptr_t wParam, intptr_t lParam) {
  UpdatePlayMark(static_cast<int>(wParam), lParam, false);
  CountDown(this);
}

void CEMFView::OnPlaySpanStart(uintptr_t wParam, intptr_t lParam) {
  UpdatePlayMark(static_cast<int>(wParam), lParam, true);
  CountDown(this);
}

void CEMFView::OnPlaySpanEnd(uintptr_t wParam, intptr_t lParam) {
  UpdatePlayMark(static_cast<int>(wParam), lParam, false);
  CountDown(this);
}

void CEMFView::OnPlayLyric(uintptr_t wParam, intptr_t lParam) {
  UpdatePlayMark(static_cast<int>(wParam), lParam, true);
  CountDown(this);
}

void CEMFView::UpdatePlayMark(int offset, intptr_t lParam, bool set) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  if (!score || !header) return;
  const uint32_t bits = static_cast<uint32_t>(lParam);
  const uint32_t code = bits >> 29;
  const int line = code ? static_cast<int>(code) - 1 : 7;
  const uint32_t address = bits & ~kLineBits;
  const int page = static_cast<int>((address >> 16) & 0xFF);
  if (score->CompareStaffAddress(row_, address) == 0x8000) return;
  score->lastPlayedAddress = address;
  if (!set && page != score->GetPageIndex(row_)) {
    score->highlight.RemovePage(page);
    return;
  }
  CCursorGuard unmoved(score, row_, false);  // a staff that cannot be entered leaves the row as it was
  const int moved = score->SeekStaffAddress(row_, address);
  if (moved & 0x8000) return;
  unmoved.Clear();
  const int levels = moved & (kPartMoved | kPageMoved | kSystemMoved);

  const PlayedObject played = FindPlayedObject(header, row_, offset);
  int changed = 0;
  switch (played.kind) {
    case PlayedObject::kNote:
      changed = score->highlight.AddOrRemove(MakeHighlightKey(*score, row_, played.column, played.stem), set);
      break;
    case PlayedObject::kColumn:
      if (line < 0 || line > 7) return;
      changed = score->highlight.SetCell(MakeHighlightKey(*score, row_, played.column, played.stem),
                                         static_cast<int16_t>(line));
      break;
    default: return;
  }
  if (!changed && !levels) return;
  CursorSetChordPosition(header, row_, played.column, played.stem, played.note);

  if (displayMode_ != 0) {
    const int key = static_cast<int>(address >> 16) & 0xFFFF;
    if (key != followPageKey_ || (followOrigin_.x == 0 && followOrigin_.y == 0)) FollowPageStrip(address);
  }

  const RECT stem = RecordPageRect(*score, row_, played.stem);
  if (set) {
    // Keep the played note in sight.
    const QPoint corner = GetPageOrigin();
    const QSize client = ClientSize();
    const RECT window{corner.x(), corner.y(), corner.x() + client.width(), corner.y() + client.height()};
    int x = corner.x(), y = corner.y();
    // The played system is brought into sight, also when the row stood on it already (playback
    // starting where the user has scrolled away from).
    RECT system{};
    score->GetSystemRect(row_, &system);
    system = scale_.ScaleRect(system);
    OffsetRect(&system, followOrigin_.x, followOrigin_.y);
    RECT staff{};
    score->GetStaffRect(row_, &staff);
    if (system.top < window.top || system.bottom > window.bottom)
      y = system.top - scale_.Scale(staff.bottom - staff.top);
    RECT onSurface = scale_.ScaleRect(stem);
    OffsetRect(&onSurface, followOrigin_.x, followOrigin_.y);
    if (onSurface.right > window.right || onSurface.left < window.left)
      x = (levels & (kPartMoved | kPageMoved | kSystemMoved)) ? followOrigin_.x : onSurface.left;
    if (x != corner.x() || y != corner.y()) ScrollToPagePoint(QPoint(std::max(x, 0), std::max(y, 0)));
  }

  if (levels & (kPartMoved | kPageMoved)) {
    ShowPageNumber(score->GetPageIndex(row_) + 1, score->GetPageCount(row_));
    if (displayMode_ == 0) {
      const uint8_t* format = CursorGetPageFormat(header, row_);
      if (format) UpdateScrollSizes(GetU16(format, page_format::kWidth), GetU16(format, page_format::kHeight));
      InvalidateAll(true);
      return;
    }
  }

  // A column's syllables: around the column from the staff's top to three staff heights below it.
  const auto syllables = [&](int columnOffset) {
    const RECT column = RecordPageRect(*score, row_, columnOffset);
    RECT staff{};
    score->GetStaffRect(row_, &staff);
    const int h = std::max<int>(staff.bottom - staff.top, 40);
    return RECT{column.left - 2 * h, staff.top, column.right + 2 * h, staff.bottom + 3 * h};
  };
  if (played.kind == PlayedObject::kNote) {
    // The stem group with its note heads.
    const int margin = std::max(staffContext_.lineSpacing[1], 8);
    RECT group = stem;
    InflateRect(&group, margin, margin);
    RepaintFollowed(group);
  } else {
    RepaintFollowed(syllables(played.column));
  }
  // A syllable the ring gave up on this staff (a later note or syllable sounds) loses its mark.
  HighlightCell evicted;
  if (score->highlight.TakeEvictedCell(&evicted) && evicted.staffAddress == address && evicted.column >= 0)
    RepaintFollowed(syllables(evicted.column));
  RepaintDroppedMark();
}

void CEMFView::RepaintFollowed(RECT page) {
  if (page.right <= page.left && page.bottom <= page.top) return;
  RECT r = scale_.ScaleRect(page);
  OffsetRect(&r, followOrigin_.x, followOrigin_.y);
  const QPoint origin = GetPageOrigin();
  viewFlags_ |= 0x1;  // through the off-screen image
  InvalidatePage(QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1).translated(-origin), false);
}

void CEMFView::RepaintDroppedMark() {
  CEMFScore* score = GetScore();
  HighlightKey dropped;
  if (!score || !score->highlight.TakeDroppedEntry(&dropped)) return;
  // A 65th sounding note pushed this one out of the ring: its mark goes from the screen.
  CCursorGuard guard(score, row_, false);
  const int moved = score->SeekStaffAddress(row_, dropped.staffAddress);
  if (moved & 0x8000) return;
  if (moved & (kPartMoved | kPageMoved) && displayMode_ == 0) return;  // not on the page shown
  RECT group = RecordPageRect(*score, row_, dropped.item);
  const int margin = std::max(staffContext_.lineSpacing[1], 8);
  InflateRect(&group, margin, margin);
  RepaintFollowed(group);
}

void CEMFView::FollowPageStrip(uint32_t address) {
  CEMFScore* score = GetScore();
  if (!score) return;
  const int part = static_cast<int>((address >> 24) & 0x1F), page = static_cast<int>((address >> 16) & 0xFF);
  const uint32_t saved = score->GetStaffAddress(row_);
  int n = page;
  {
    CCursorGuard guard(score, row_, false);
    for (int p = 0; p < part; ++p) {
      score->LeaveToDepth(row_, 0);
      if (score->EnterPart(row_, p)) n += score->GetPageCount(row_);
    }
  }
  int position = 0, length = 0, cross = 0, across = 0;
  if (FindStrip(-1, n, &position, &length, &cross, &across)) {
    const int half = scale_.Scale(pageGap_) / 2;
    followOrigin_ = displayMode_ == 1 ? POINT{cross, position + half} : POINT{position + half, cross};
  }
  score->SeekStaffAddress(row_, saved);
  followPageKey_ = static_cast<int>(address >> 16) & 0xFFFF;
}

void CEMFView::OnPlayClearMarks() {
  CEMFScore* score = GetScore();
  CEMFDoc* doc = GetDoc();
  if (!score || !doc) return;
  {
    // Every mark leaves the ring; the repaint below draws the notes unmarked.
    HighlightKey key;
    while (score->highlight.Next(&key)) {
    }
  }
  score->highlight.Reset();
  CountDown(this);
  if (score->SeekAddress(score->lastPlayedAddress, 0)) {
    if (score->GetPartIndex(0) < 0) score->EnterPart(0, 0);
    if (score->GetPageIndex(0) < 0) score->EnterPage(0, 0);
    if (score->GetSystemIndex(0) < 0) score->EnterSystem(0, 0);
    if (score->GetStaffIndex(0) < 0) score->EnterStaff(0, 0);
  }
  if (PlaybackSplitState() == 2 && !IsImagePane() && ViewLinks().IsScoreMidiIdle(doc->GetStore())) {
    PlaybackSplitState() = 0;
    if (QWidget* parent = parentWidget())
      PostWindowMessage(parent, kSplitterSplitRow, static_cast<uintptr_t>(ClientSize().height() / 2), 0);
    return;
  }
  OnUpdate(nullptr, 1, nullptr);
}
