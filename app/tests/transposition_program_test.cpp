// Transposition in the program, with its services installed: each of the three seams answers as
// the real object, and Edit > Transpose on the fixture piano score (G major) changes the key and
// the notes as one undo step, or takes a cancelled run back without a trace.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <memory>

#include "app/services.h"
#include "platform/docview/command_target.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"
#include "score/engine/current_store.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/structure_dialogs.h"
#include "score/document/testing/fixture_score.h"
#include "score/document/transpose_sheet.h"
#include "score/engine/engine_services.h"
#include "score/engine/record_walk.h"
#include "score/engine/tests/cancelling_chord_editing.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_edit_services.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "settings/settings_records.h"
#include "shell/progress_dialog.h"
#include "shell/shell_services.h"

namespace {

// Runs transposition on a fixture score that SetUp builds in a temporary store, saves to a scratch
// file and opens again as a document. One test calls the three services directly; the others send
// Edit > Transpose with a scripted sheet, then compare the score before and after. Bytes() gives
// the whole score in its saved form, and Keys() gives just the key signatures. The transpose
// settings, the current store, the services and the modal scripts are shared by the whole process,
// so SetUp puts them in a known state and TearDown puts them back or clears them.
class ProgramTransposition : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallServices();
    ClearModalScripts();
    ClearModalLog();
    saved_ = theTransposeSettings;
    theTransposeSettings = TransposeSettings{};
    theTransposeSettings.flags = kTransposeUninitialised;  // a first start
    ScoreStore* store = ScoreStoreCreate();
    AttachProgramStore(store);
    {
      // The score works on the store, so the braces end its life before ScoreStoreDestroy runs.
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ASSERT_TRUE(BuildFixtureScore(score));
      ASSERT_EQ(score.WriteEnf(dir.file("fixture.enf")), 1);
    }
    ScoreStoreDestroy(store);
    doc = std::make_unique<CEMFDoc>();
    ASSERT_TRUE(doc->OnOpenDocument(dir.file("fixture.enf")));
    SetCurrentScoreStore(doc->GetStore());
    ASSERT_TRUE(CursorSeekStaff(Header(), 0, 0, 0, 0, 0, 0, false));
  }
  void TearDown() override {
    // Checked before the scripts are cleared; otherwise a dialog that never opened would go
    // unnoticed.
    EXPECT_EQ(PendingModalScripts(), 0) << "a scripted dialog was not shown";
    ClearModalScripts();
    // The document goes first, while the current store and the services it works with are still in
    // place.
    doc.reset();
    SetCurrentScoreStore(nullptr);
    theTransposeSettings = saved_;
    RemoveServices();
  }
  ScoreHeader* Header() { return doc->GetScore()->GetHeader(); }
  // Overwrites the same scratch file on each call. A failed open gives an empty array, so a
  // comparison with real contents fails.
  QByteArray Bytes() {
    const QString path = dir.file("state.enf");
    EXPECT_EQ(doc->GetScore()->WriteEnf(path), 1);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The keys of the first staff of every system, as signed counts.
  std::vector<int> Keys() {
    std::vector<int> keys;
    for (int system = 0; system < 2; ++system) {
      // Uses cursor row 3, which leaves row 0 where the test put it.
      EXPECT_TRUE(CursorSeekStaff(Header(), 3, 0, 0, system, 0, 0, false));
      ForEachRecord(CursorStream(Header(), 3), 0, [&](int, uint8_t* rec) {
        if (TagIs(rec, "kysg"))
          keys.push_back(rec[key_sig::kType] == key_sig::kFlats ? -rec[key_sig::kCount] : rec[key_sig::kCount]);
        // Returning true carries on the walk, so key changes later in the staff are collected too.
        return true;
      });
    }
    return keys;
  }
  // The sheet answered: key mode, the key scrolled to `key`, notes moved up.
  static void ChooseKeyUp(QDialog& d, int key) {
    // The page's controls are found by object name, which is the control's number as text.
    auto& sheet = static_cast<CTransposeSheet&>(d);
    CTransposeTypePage* type = sheet.TypePage();
    type->findChild<QRadioButton*>(QString::number(CTransposeTypePage::kKeyRadio))->click();
    // The scroll bar runs opposite to the key: two sharps are position -2, two flats +2. The
    // SliderMove action then applies the position as a user's drag would.
    type->ScrollBar()->setSliderPosition(-key);
    type->ScrollBar()->triggerAction(QAbstractSlider::SliderMove);
    type->findChild<QCheckBox*>(QString::number(CTransposeTypePage::kMoveNotes))->setChecked(true);
    type->findChild<QRadioButton*>(QString::number(CTransposeTypePage::kUpRadio))->setChecked(true);
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  }

  ScratchDir dir;
  std::unique_ptr<CEMFDoc> doc;

 private:
  TransposeSettings saved_{};
};

}  // namespace

TEST_F(ProgramTransposition, EachSeamAnswersAsTheProgram) {
  TransposeSettings record{};
  record.flags = kTransposeUninitialised;
  SettingsDefaults().ResetTransposeOptions(record);
  // The reset replaces the flags as a whole, so the uninitialised mark is gone afterwards.
  EXPECT_EQ(record.flags, kTransposeSymbols);
  EXPECT_EQ(std::vector<int>({record.type, record.direction, record.halfSteps, record.octaves, record.strategy}),
            std::vector<int>({1, 2, 0, 0, 1}));

  TransposeRequest request;
  request.score = doc->GetScore();
  bool shown = false;
  PushModalScript([&](QDialog& d) {
    // The dynamic_cast gives null for any other dialog, so shown stays false, and the reject still
    // ends the modal loop.
    shown = dynamic_cast<CTransposeSheet*>(&d) != nullptr && d.windowTitle() == "Transpose";
    d.reject();
  });
  EXPECT_FALSE(StructureDialogs().RunTransposeSheet(request));
  EXPECT_TRUE(shown);

  // A tie end without its start loses it.
  uint8_t* s = CursorStream(Header(), 0);
  int note = -1;
  ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "not~")) note = at;
    // Stops at the first note: the walk goes on while no offset has been stored.
    return note < 0;
  });
  ASSERT_GE(note, 0);
  // The insert happens at the cursor, so it is moved just past the note found above.
  ASSERT_GE(CursorSeekRecord(Header(), 0, note + note::kSize), 0);
  uint8_t* lone = CursorInsertRecord(Header(), 0, tie::kSize, kKindTieEnd);
  ASSERT_NE(lone, nullptr);
  // The record walk needs a length to step over the new record. The id 777 then lets loneEnds pick
  // it out from the fixture's own ties.
  lone[record::kLength] = tie::kSize;
  Put16(lone, tie::kId, 777);
  auto loneEnds = [&] {
    int n = 0;
    ForEachRecord(CursorStream(Header(), 0), 0, [&](int, uint8_t* rec) {
      n += TagIs(rec, "tie-") && GetU16(rec, tie::kId) == 777;
      return true;
    });
    return n;
  };
  ASSERT_EQ(loneEnds(), 1);
  ScoreTransposer().PairTies(*doc->GetScore());
  // loneEnds reads through cursor row 0, so the row is sought again rather than trusted to be
  // where PairTies left it.
  ASSERT_TRUE(CursorSeekStaff(Header(), 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(loneEnds(), 0);

  TransposeRange range;
  range.mode = 2, range.a = 1;
  EXPECT_EQ(ScoreTransposer().TransposeScore(*doc->GetScore(), range), TransposeResult::kDone);
}

TEST_F(ProgramTransposition, EditTransposeIsOneUndoStep) {
  const QByteArray before = Bytes();
  // One entry for each of the two systems, each with one sharp.
  ASSERT_EQ(Keys(), (std::vector<int>{1, 1}));
  PushModalScript([](QDialog& d) { ChooseKeyUp(d, 2); });
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditTranspose));
  EXPECT_EQ(Keys(), (std::vector<int>{2, 2})) << "G major to D major";
  EXPECT_NE(Bytes(), before);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(theTransposeSettings.type, 1);
  // The sheet's choice is kept in the shared settings: Up is stored as 1, where a reset gives 2.
  EXPECT_EQ(theTransposeSettings.direction, 1);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(), before);
  // An ordinary Undo leaves the transposition available to Redo, unlike the cancelled run in the
  // next test.
  EXPECT_NE(StoreCanRedo(doc->GetStore()), 0);
}

TEST_F(ProgramTransposition, ACancelledTranspositionLeavesNoTrace) {
  // The user closes the progress dialog while the first staff's chords are laid out.
  CancellingChordEditing cancelling;
  // Declared after the object it installs, so it is destroyed first and the store never points at
  // a dead service.
  ScopedStoreService installed(SetStoreChordEditing, doc->GetStore(), &cancelling);
  const QByteArray before = Bytes();
  const int entries = UndoEntryCount(doc->GetStore());
  doc->SetModifiedFlag(false);
  PushModalScript([](QDialog& d) { ChooseKeyUp(d, 2); });
  // The command counts as handled even though the run is cancelled part way.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditTranspose));
  EXPECT_EQ(Bytes(), before) << "the half-transposed score was taken back";
  // Taking the changes back with a plain Undo would leave a redo step, so the cancelled work has
  // to be dropped from the journal as well.
  EXPECT_EQ(StoreCanRedo(doc->GetStore()), 0) << "and Redo offers nothing";
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries);
  EXPECT_FALSE(ModalLog().join('\n').contains("unify signatures")) << "no conflict is reported";
}
