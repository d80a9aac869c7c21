/*
 * Finds systems of a score by the measure numbers of the barlines on staff 0. A locator keeps a
 * part, page and system; Keep changes the ones given, Seat moves the cursor row there and
 * ReadBarline fetches the number. GoToPart picks the last page and hands over to GoToPage, which
 * picks the last system and ends in RefreshLast. ForEachSystem is the walk beneath FindMeasure.
 * Readings run under a row guard, while Seat and FindLastSystemWithStaff leave the row moved.
 */
#include "score/engine/system_locator.h"

#include <algorithm>
#include <cstdlib>

#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"

CSystemLocator::CSystemLocator(CScoreEngine* score, int row) : score_(score), row_(row) {
  ScoreHeader* header = score->Header();
  part = CursorGetPartIndex(header, row);
  page = CursorGetPageIndex(header, row);
  system = CursorGetSystemIndex(header, row);
  Refresh(-1, -1, -1);
}

void CSystemLocator::Keep(int newPart, int newPage, int newSystem) {
  if (newPart != -1) part = newPart;
  if (newPage != -1) page = newPage;
  if (newSystem != -1) system = newSystem;
}

int CSystemLocator::Seat() {
  if (part < 0) part = 0;
  if (page < 0) page = 0;
  if (system < 0) system = 0;
  CursorSeekStaff(score_->Header(), row_, part, page, system, 0, 0, false);
  return measure;
}

int CSystemLocator::ReadBarline(bool last) {
  ScoreHeader* header = score_->Header();
  RowGuard guard(header, row_);
  Seat();
  measure = -1;
  // A seek that stops short of a staff, or lands in another system than the one asked for, leaves
  // measure at -1.
  if (CursorGetDepth(header, row_) < kDepthStaff || CursorGetSystemIndex(header, row_) != system) return measure;
  ForEachRecord(CursorStream(header, row_), 0, [&](int, uint8_t* rec) {
    // The sign is dropped, so a negative measure can only mean that no barline has been read yet.
    // That is what ends the walk at the first barline, while last lets each later one overwrite
    // it.
    if (TagIs(rec, "barl")) measure = std::abs(Get16(rec, barline::kMeasure));
    return last || measure < 0;
  });
  return measure;
}

int CSystemLocator::Refresh(int p, int g, int s) {
  Keep(p, g, s);
  return ReadBarline(false);
}

int CSystemLocator::RefreshLast(int p, int g, int s) {
  Keep(p, g, s);
  return ReadBarline(true);
}

int CSystemLocator::GoToPage(int p, int g) {
  ScoreHeader* header = score_->Header();
  Keep(p, g, -1);
  int systems = 0;
  {
    // The inner block ends the guard before RefreshLast, which seats the row under a guard of its
    // own.
    RowGuard guard(header, row_);
    CursorReset(header, row_);
    if (CursorEnterPart(header, row_, part < 0 ? 0 : part) && CursorEnterPage(header, row_, page < 0 ? 0 : page))
      systems = CursorGetSystemCount(header, row_);
  }
  return RefreshLast(-1, -1, systems > 0 ? systems - 1 : 0);
}

int CSystemLocator::GoToPart(int p) {
  ScoreHeader* header = score_->Header();
  Keep(p, -1, -1);
  int pages = 0;
  {
    RowGuard guard(header, row_);
    CursorReset(header, row_);
    if (CursorEnterPart(header, row_, part < 0 ? 0 : part)) pages = CursorGetPageCount(header, row_);
  }
  return GoToPage(-1, pages > 0 ? pages - 1 : 0);
}

int CSystemLocator::FindLastSystemWithStaff(int staffId, int p) {
  ScoreHeader* header = score_->Header();
  if (!CursorEnterPart(header, row_, p)) return 0;
  const int partIndex = CursorGetPartIndex(header, row_);
  // Pages and systems are tried from the end, so the first one that holds the staff is the last in
  // the part.
  for (int g = CursorGetPageCount(header, row_) - 1; g >= 0; --g) {
    if (!CursorEnterPage(header, row_, g)) continue;
    for (int s = CursorGetSystemCount(header, row_) - 1; s >= 0; --s) {
      if (!CursorEnterSystem(header, row_, s)) continue;
      if (score_->EnterStaffById(row_, staffId) >= 0) {
        // The row goes back to the part before the reading, because the guard in RefreshLast
        // returns it to where it stands now.
        CursorLeaveTo(header, row_, kDepthPart);
        return RefreshLast(partIndex, g, s);
      }
    }
    CursorLeaveTo(header, row_, kDepthPart);
  }
  return 0;
}

bool CSystemLocator::ForEachSystem(const std::function<bool()>& fn) {
  ScoreHeader* header = score_->Header();
  Seat();
  if (CursorGetDepth(header, row_) < kDepthSystem) return false;
  // The kept system is the start for the first page only; s is set to 0 for each page after it.
  // The walk ends when the next page cannot be entered.
  int g = page, s = system;
  for (;;) {
    CursorLeaveTo(header, row_, kDepthPart);
    if (!CursorEnterPage(header, row_, g)) return false;
    const int systems = CursorGetSystemCount(header, row_);
    for (; s < systems; ++s) {
      CursorLeaveTo(header, row_, kDepthPage);
      if (!CursorEnterSystem(header, row_, s)) break;
      if (fn()) {
        page = g;
        system = s;
        return true;
      }
    }
    ++g;
    s = 0;
  }
}

int CSystemLocator::FindMeasure(int target, int p, int g, int s) {
  ScoreHeader* header = score_->Header();
  RowGuard guard(header, row_);
  Keep(p, g, s);
  int found = -1;
  const bool ok = ForEachSystem([&] {
    if (!CursorEnterStaff(header, row_, 0)) return false;
    ForEachRecord(CursorStream(header, row_), 0, [&](int, uint8_t* rec) {
      // Numbers of 0 or less are passed over here, without taking their absolute value. With a
      // target of 5, barlines numbered 4, -5 and 7 give 7.
      if (TagIs(rec, "barl") && Get16(rec, barline::kMeasure) > 0 && Get16(rec, barline::kMeasure) >= target) found = Get16(rec, barline::kMeasure);
      return found < 0;
    });
    return found >= 0;
  });
  // On failure measure keeps its old value, though Keep has already stored the part, page and
  // system passed in.
  if (!ok) return -1;
  measure = found;
  return found;
}

int LastMeasureOfRowPart(CScoreEngine* score, int row) {
  ScoreHeader* header = score->Header();
  CSystemLocator last(score, row);
  last.GoToPart(CursorGetPartIndex(header, row));
  RowGuard guard(header, row);
  last.Seat();
  if (CursorGetDepth(header, row) < kDepthStaff) return 1;
  int measure = 1;
  bool musicAfter = false;
  ForEachRecord(CursorStream(header, row), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "barl")) {
      measure = std::abs(Get16(rec, barline::kMeasure));
      // Cleared at each barline, so in the end the flag only tells whether a chord record follows
      // the last one.
      musicAfter = false;
    } else if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) {
      musicAfter = true;
    }
    return true;
  });
  // A last barline numbered 12 gives 12 when chords follow it and 11 when none do. A staff without
  // barlines gives 1 in either case.
  return std::max(musicAfter ? measure : measure - 1, 1);
}
