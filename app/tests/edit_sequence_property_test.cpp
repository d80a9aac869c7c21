// Seeded random edit sequences through the program's window, as a user makes them: palette
// insertions, deletions, drags, copy and paste, and new systems. Undo back to the start must give
// the score as opened, byte for byte as saved, and Redo to the end the edited score. Each run logs
// its seed; --gtest_repeat=N runs N more seeds (ORVANTA_EDIT_SEED sets the first).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/tests/program_window_fixture.h"
#include "score/document/emf_doc.h"
#include "score/model/barlines.h"
#include "score/model/record_fields.h"
#include "score/model/selection_marks.h"
#include "score/model/undo_journal.h"

namespace {

constexpr int kSteps = 8;
// Note and rest values, a dotted note, a sharp, a segno.
constexpr int kTools[] = {16401, 16402, 16403, 16404, 16405, 16423, 16424, 16432, 16417, 16467};

class EditSequences : public ProgramWindowTest {
 protected:
  void RunSequence(unsigned seed, bool redo);
  // The score opened afresh with the palette as at start, so that a sequence does not depend on
  // what an earlier one left.
  void Reopen() {
    app_.Docs().CloseAllDocuments();
    QApplication::processEvents();
    thePaletteManager.Reset();
    doc_ = qobject_cast<CEMFDoc*>(app_.OpenDocumentFile(dir_.file("song.enf")));
    ASSERT_NE(doc_, nullptr);
    view_ = nullptr;
    for (View* v : doc_->Views())
      if (auto* view = qobject_cast<CEMFView*>(v); view && !view->IsImagePane()) view_ = view;
    ASSERT_NE(view_, nullptr);
    view_->SetZoom(8, nullptr, nullptr);
    QApplication::processEvents();
  }
  QByteArray Saved() {
    const QString path = dir_.file(QStringLiteral("saved.enf"));
    QFile::remove(path);
    EXPECT_EQ(doc_->GetScore()->WriteEnf(path), 1);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  ScoreHeader* Header() { return doc_->GetScore()->GetHeader(); }
  // The centre of the nth record with the tag on a staff of a system of the first page; -1, -1
  // when there is none.
  POINT RecordAt(int system, int staffIndex, const char* tag, int nth = 0) {
    POINT at{-1, -1};
    if (!CursorSeekStaff(Header(), 0, 0, 0, system, staffIndex, 0, false)) return at;
    const POINT origin = doc_->GetScore()->GetStaffOrigin(0);
    ForEachRecord(CursorStream(Header(), 0), 0, [&](int, uint8_t* rec) {
      if (!TagIs(rec, tag) || nth-- > 0) return true;
      const ShortRect* e = record::Extent(rec);
      at = POINT{origin.x + (e->left + e->right) / 2, origin.y + (e->top + e->bottom) / 2};
      return false;
    });
    return at;
  }
  POINT ClefAt(int system, int staffIndex) { return RecordAt(system, staffIndex, "clef"); }
  // After a removal by the eraser: the part is numbered as the rule numbers it, Undo gives `before`
  // back and Redo the removal. Ends with the removal undone.
  void ExpectUndoAndRedo(const QByteArray& before) {
    const QByteArray removed = Saved();
    ASSERT_NE(removed, before) << "nothing was removed";
    ASSERT_EQ(PartRenumberMeasures(Header(), 0), 1);
    EXPECT_TRUE(Saved() == removed) << "numbered as the rule numbers it";
    ASSERT_NO_FATAL_FAILURE(Run(kCmdEditUndo));
    EXPECT_TRUE(Saved() == before);
    ASSERT_NO_FATAL_FAILURE(Run(kCmdEditRedo));
    EXPECT_TRUE(Saved() == removed);
    ASSERT_NO_FATAL_FAILURE(Run(kCmdEditUndo));
  }
  // Every part numbered as the numbering rule numbers it. The fixture's measure numbers were stored
  // under an earlier rule, and Undo of a system step numbers the part again by the rule.
  void NumberEveryPart() {
    for (int p = 0; p < ScoreGetPartCount(Header()); ++p) ASSERT_EQ(PartRenumberMeasures(Header(), p), 1);
  }
  int Systems() {
    ScoreHeader* h = Header();
    return CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false) ? CursorGetSystemCount(h, 0) : 0;
  }
  // A staff of the first page (row 0 on it); its rectangle and record origin on the page.
  bool PickStaff(std::mt19937& rng, RECT* staff, POINT* origin) {
    const int systems = Systems();
    if (systems <= 0) return false;
    const int system = std::uniform_int_distribution<int>(0, systems - 1)(rng);
    ScoreHeader* h = Header();
    if (!CursorSeekStaff(h, 0, 0, 0, system, 0, 0, false)) return false;
    const int staves = CursorGetStaffCount(h, 0);
    if (!CursorSeekStaff(h, 0, 0, 0, system, std::uniform_int_distribution<int>(0, staves - 1)(rng), 0, false))
      return false;
    *origin = doc_->GetScore()->GetStaffOrigin(0);
    return doc_->GetScore()->GetStaffRect(0, staff) != 0;
  }
  // A point on or near a staff, between its lines or just outside them.
  bool StaffPoint(std::mt19937& rng, POINT* point) {
    RECT staff{};
    POINT origin{};
    if (!PickStaff(rng, &staff, &origin)) return false;
    const int line = std::max<int>(1, (staff.bottom - staff.top) / 4);
    point->x = std::uniform_int_distribution<int>(staff.left + 2 * line, staff.right - line)(rng);
    point->y = staff.top + line / 2 * std::uniform_int_distribution<int>(-2, 10)(rng);
    return true;
  }
  // The centre of a random record with an extent on a staff of the first page.
  bool RecordPoint(std::mt19937& rng, POINT* point) {
    RECT staff{};
    POINT origin{};
    if (!PickStaff(rng, &staff, &origin)) return false;
    std::vector<POINT> centres;
    ForEachRecord(CursorStream(Header(), 0), 0, [&](int, uint8_t* rec) {
      const ShortRect* e = record::Extent(rec);
      if (!TagIs(rec, "sbeg") && !TagIs(rec, "send") && e->right > e->left)
        centres.push_back(POINT{origin.x + (e->left + e->right) / 2, origin.y + (e->top + e->bottom) / 2});
      return true;
    });
    if (centres.empty()) return false;
    *point = centres[std::uniform_int_distribution<size_t>(0, centres.size() - 1)(rng)];
    return true;
  }

  // One edit of a kind chosen by the generator; what it was goes to *what, for the log.
  void Edit(std::mt19937& rng, std::string* what) {
    POINT at{}, to{};
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
      case 0:
      case 1: {
        const int tool = kTools[std::uniform_int_distribution<size_t>(0, std::size(kTools) - 1)(rng)];
        if (!StaffPoint(rng, &at)) {
          *what = "no staff";
          return;
        }
        ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeInsert));
        ASSERT_NO_FATAL_FAILURE(Press(static_cast<unsigned>(tool)));
        Click(at);
        *what = "insert " + std::to_string(tool) + " at " + std::to_string(at.x) + "," + std::to_string(at.y);
        return;
      }
      case 2:
        if (!RecordPoint(rng, &at)) {
          *what = "no record";
          return;
        }
        ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeDeleteAny));
        Click(at);
        *what = "delete at " + std::to_string(at.x) + "," + std::to_string(at.y);
        return;
      case 3:
        if (!RecordPoint(rng, &at)) {
          *what = "no record";
          return;
        }
        to = POINT{at.x + std::uniform_int_distribution<int>(-60, 60)(rng), at.y + std::uniform_int_distribution<int>(-30, 30)(rng)};
        ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeChange));
        Drag(at, to);
        *what = "drag " + std::to_string(at.x) + "," + std::to_string(at.y) + " to " + std::to_string(to.x) + "," +
               std::to_string(to.y);
        return;
      case 4:
        if (!StaffPoint(rng, &at)) {
          *what = "no staff";
          return;
        }
        to = POINT{at.x + std::uniform_int_distribution<int>(40, 400)(rng), at.y + 80};
        at.y -= 80;
        ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeSelect));
        Drag(at, to);
        ASSERT_NO_FATAL_FAILURE(Run(kCmdEditCopy));
        ASSERT_NO_FATAL_FAILURE(Run(kCmdEditPaste));
        *what = "copy and paste " + std::to_string(at.x) + ".." + std::to_string(to.x);
        return;
      default:
        if (!StaffPoint(rng, &at)) {
          *what = "no staff";
          return;
        }
        ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeHand));
        Click(at);
        ASSERT_NO_FATAL_FAILURE(Run(kCmdSystemInsertBelow));
        *what = "system below";
        return;
    }
  }
};

// Each test's seeds run from ORVANTA_EDIT_SEED (1 without it) on, and --gtest_repeat continues them.
unsigned FirstSeed() {
  const char* env = std::getenv("ORVANTA_EDIT_SEED");
  return env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 1u;
}

// One seeded sequence: the edits, Undo to the start, then (with `redo`) Redo to the end.
void EditSequences::RunSequence(unsigned seed, bool redo) {
  std::printf("[ edit seed %u ]\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeHand));
  ASSERT_NO_FATAL_FAILURE(NumberEveryPart());
  const QByteArray opened = Saved();
  ASSERT_FALSE(opened.isEmpty());
  // Each edit that changed the score, with the score after it.
  std::vector<std::string> steps;
  std::vector<QByteArray> states{opened};
  for (int i = 0; i < kSteps; ++i) {
    std::string step;
    ASSERT_NO_FATAL_FAILURE(Edit(rng, &step));
    const QByteArray after = Saved();
    if (after == states.back()) continue;
    steps.push_back(step);
    states.push_back(after);
  }
  std::string log;
  for (const std::string& s : steps) log += s + "; ";
  SCOPED_TRACE(log);
  int undone = 0;
  for (; StoreCanUndo(doc_->GetStore()) && undone < 4 * kSteps; ++undone) ASSERT_NO_FATAL_FAILURE(Run(kCmdEditUndo));
  EXPECT_FALSE(StoreCanUndo(doc_->GetStore()));
  EXPECT_TRUE(Saved() == opened) << "undo all";
  if (!redo) return;
  // Redo passes through the edited states in order (an edit may take more than one undo step).
  size_t reached = 0;
  int redone = 0;
  for (; StoreCanRedo(doc_->GetStore()) && redone < 4 * kSteps; ++redone) {
    ASSERT_NO_FATAL_FAILURE(Run(kCmdEditRedo));
    if (reached + 1 < states.size() && Saved() == states[reached + 1]) ++reached;
  }
  EXPECT_EQ(redone, undone);
  EXPECT_EQ(reached + 1, states.size()) << "redo went wrong after: " << (reached < steps.size() ? steps[reached] : "");
  EXPECT_TRUE(Saved() == states.back()) << "redo all";
  // The next seed starts from the opened score again.
  for (int i = 0; StoreCanUndo(doc_->GetStore()) && i < 4 * kSteps; ++i) ASSERT_NO_FATAL_FAILURE(Run(kCmdEditUndo));
}

// Seeds 1-7: among seeds 5-7 an edit after an undone commit rendered the tempo through the freed
// version of the score.
TEST_F(EditSequences, UndoAllGivesTheOpenedScore) {
  static unsigned seed = FirstSeed();
  for (int run = 0; run < 7 && !HasFailure(); ++run) ASSERT_NO_FATAL_FAILURE(RunSequence(seed++, false));
}

// Each seed from the score as opened: redo must give back each edited state in turn.
TEST_F(EditSequences, RedoAllGivesTheEditedScore) {
  static unsigned seed = FirstSeed();
  for (int run = 0; run < 8 && !HasFailure(); ++run) {
    if (run > 0) {
      ASSERT_NO_FATAL_FAILURE(Reopen());
    }
    ASSERT_NO_FATAL_FAILURE(RunSequence(seed++, true));
  }
}

// The edits the seeds found, each alone on a new system below the first: what Redo gives back,
// what numbering the part again changes, what undoing a clef's removal leaves.
class NewSystemEdits : public EditSequences {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EditSequences::SetUp());
    opened_ = Saved();
    ASSERT_TRUE(CursorSeekStaff(Header(), 0, 0, 0, 0, 0, 0, false));
    RECT staff{};
    ASSERT_TRUE(doc_->GetScore()->GetStaffRect(0, &staff));
    ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeHand));
    Click(POINT{(staff.left + staff.right) / 2, (staff.top + staff.bottom) / 2});
    ASSERT_NO_FATAL_FAILURE(Run(kCmdSystemInsertBelow));
    inserted_ = Saved();
    ASSERT_NE(inserted_, opened_);
  }
  QByteArray opened_, inserted_;
};

TEST_F(NewSystemEdits, RedoGivesTheVersionBack) {
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditUndo));
  EXPECT_TRUE(Saved() == opened_);
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditRedo));
  EXPECT_TRUE(Saved() == inserted_);
}

// A later edit's undo numbers the part again: the new system must already be numbered so.
TEST_F(NewSystemEdits, MeasuresAreNumberedAsTheRuleNumbersThem) {
  ASSERT_EQ(PartRenumberMeasures(Header(), 0), 1);
  EXPECT_TRUE(Saved() == inserted_);
}

// Removing a clef aligns the other staff's signatures too: one step takes both back. The removal
// leaves the part numbered as Undo and Redo of a system step number it, so Redo gives it back.
TEST_F(NewSystemEdits, UndoingAClefsRemovalGivesTheSystemBack) {
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeDeleteAny));
  for (const int staff : {0, 1}) {
    SCOPED_TRACE(staff);
    const POINT clef = ClefAt(1, staff);
    ASSERT_GE(clef.x, 0);
    Click(clef);
    ASSERT_EQ(ClefAt(1, staff).x, -1) << "the clef stays";
    ASSERT_NO_FATAL_FAILURE(ExpectUndoAndRedo(inserted_));
  }
}

// A selection is no edit: marking a page, its systems and their records leaves the file as it was.
TEST_F(NewSystemEdits, ASelectionIsNotSaved) {
  ScoreSetSelection(Header(), kDepthPage, 1);
  EXPECT_TRUE(Saved() == inserted_);
  ScoreSetSelection(Header(), kDepthPage, 0);
}

// Removing the clef of a system that opens with signatures before its first barline changes how
// the part is numbered: the removal numbers it, as Undo and Redo of the step do, so that Redo
// gives the removal back.
TEST_F(EditSequences, RemovingAClefNumbersThePart) {
  ASSERT_NO_FATAL_FAILURE(NumberEveryPart());
  const QByteArray opened = Saved();
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeDeleteAny));
  for (int system = 0; system < Systems(); ++system) {
    SCOPED_TRACE(system);
    const POINT clef = ClefAt(system, 0);
    ASSERT_GE(clef.x, 0);
    Click(clef);
    ASSERT_EQ(ClefAt(system, 0).x, -1) << "the clef stays";
    ASSERT_NO_FATAL_FAILURE(ExpectUndoAndRedo(opened));
  }
}

// Removing a barline merges two measures on every staff of the system: the columns after it are
// timed again on each staff inside the step, as Redo renders them, not on the clicked staff alone.
TEST_F(EditSequences, RemovingABarlineTimesEveryStaffAgain) {
  ASSERT_NO_FATAL_FAILURE(NumberEveryPart());
  const QByteArray opened = Saved();
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeDeleteAny));
  int merged = 0;
  for (int system = 0; system < Systems(); ++system) {
    ASSERT_TRUE(CursorSeekStaff(Header(), 0, 0, 0, system, 0, 0, false));
    if (CursorGetStaffCount(Header(), 0) < 2) continue;
    SCOPED_TRACE(system);
    const POINT bar = RecordAt(system, 0, "barl", 2);  // the first barline after the opening's two
    ASSERT_GE(bar.x, 0);
    Click(bar);
    ++merged;
    ASSERT_NO_FATAL_FAILURE(ExpectUndoAndRedo(opened));
  }
  EXPECT_GT(merged, 0) << "no system of two staves";
}

// Seeds past the ones CI runs that found faults: 20 (the fixture's measure numbers), 13 (a clef's
// removal left the part numbered otherwise than Undo and Redo number it), 23 (a barline's removal
// left the other staff's columns with their old times), 40 and 94 (the staff's tidying after the
// eraser fell outside its undo step, so Redo gave a beam another identifier), 139 (a note put before
// a system's start-repeat barline left the part numbered otherwise than the rule numbers it; undoing
// a later step numbered it by the rule, and the next undo of one staff left the other staff's
// numbers one ahead, which Redo gave back).
TEST_F(EditSequences, SeedsThatFoundFaults) {
  for (const unsigned seed : {13u, 20u, 23u, 40u, 94u, 139u}) ASSERT_NO_FATAL_FAILURE(RunSequence(seed, true));
}

// Seeds 1 and 2 in one window, the second on the score the first left behind (undone to the start).
TEST_F(EditSequences, SeedsRunOneAfterAnotherInOneWindow) {
  ASSERT_NO_FATAL_FAILURE(RunSequence(1, true));
  ASSERT_NO_FATAL_FAILURE(RunSequence(2, true));
}

}  // namespace
