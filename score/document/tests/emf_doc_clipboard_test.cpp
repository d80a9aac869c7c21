// Edit/Paste of marked staff records: pasted over the marked records of the same or another open
// score as one undo step.
#include <cstdlib>
#include <cstring>
#include <vector>
#include <set>

#include "platform/clipboard.h"
#include "platform/docview/command_target.h"
#include "platform/testing/scoped_service.h"
#include "score/engine/current_store.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/engine/score_clipboard.h"
#include "score/engine/staff_paste.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"
#include "score_doc_fixture.h"

namespace {

class DocRecordPaste : public ScoreDocTest {
 protected:
  static ScoreHeader* H(CEMFDoc* doc) { return doc->GetScore()->GetHeader(); }
  static bool OnStaff(CEMFDoc* doc, int system, int staff) {
    SetCurrentScoreStore(doc->GetStore());
    return CursorSeekStaff(H(doc), 0, 0, 0, system, staff, 0, false);
  }
  static void At(CEMFDoc* doc, int system, int staff) { ASSERT_TRUE(OnStaff(doc, system, staff)); }
  // The notes of row 0's staff (between two offsets) as sorted (step, duration) pairs, and the
  // offset of its n-th column.
  static std::multiset<std::pair<int, int>> Notes(CEMFDoc* doc, int from = 0, int to = 0x7FFF) {
    std::multiset<std::pair<int, int>> out;
    int duration = 0;
    uint8_t* s = CursorStream(H(doc), 0);
    for (int at = 0; at <= StreamSendOffset(s) && StreamRecordAt(s, at)[record::kLength];
         at += StreamRecordAt(s, at)[record::kLength]) {
      if (at < from || at >= to) continue;
      const uint8_t* rec = StreamRecordAt(s, at);
      if (std::memcmp(rec, "stem", 4) == 0) duration = rec[stem::kDuration];
      if (std::memcmp(rec, "not~", 4) == 0) out.emplace(rec[note::kStep], duration);
    }
    return out;
  }
  static int Column(CEMFDoc* doc, int n) {
    uint8_t* s = CursorStream(H(doc), 0);
    for (int at = 0; at <= StreamSendOffset(s) && StreamRecordAt(s, at)[record::kLength];
         at += StreamRecordAt(s, at)[record::kLength])
      if (std::memcmp(StreamRecordAt(s, at), "vrte", 4) == 0 && n-- == 0) return at;
    return -1;
  }
  // Marks the stems of columns [first, last) of row 0's staff with their groups.
  static bool MarkedColumns(CEMFDoc* doc, int first, int last) {
    const int from = Column(doc, first), to = Column(doc, last);
    if (from < 0 || to <= from) return false;
    StaffMarkRange(CursorStream(H(doc), 0), from, to - 1, nullptr, false, true);
    return true;
  }
  static void MarkColumns(CEMFDoc* doc, int first, int last) { ASSERT_TRUE(MarkedColumns(doc, first, last)); }
  // The fixture opened, its first `columns` treble columns copied; row 0 on the bass staff of the
  // second system, whose page rectangle goes to `staff`.
  CEMFDoc* CopyColumnsToTheSecondBass(int columns, RECT* staff) {
    CEMFDoc* doc = Open(WriteFixture());
    if (!doc) return nullptr;
    if (!OnStaff(doc, 0, 0) || !MarkedColumns(doc, 0, columns)) return nullptr;
    if (!DispatchCommand(*doc, kCmdEditCopy)) return nullptr;
    ScoreSetSelection(H(doc), 32, 0);
    if (!OnStaff(doc, 1, 1)) return nullptr;
    return doc->GetScore()->GetStaffRect(0, staff) ? doc : nullptr;
  }

  InProcessClipboard clipboard;
  ScopedService<ClipboardService> clipboardInstalled{SetClipboardService, &clipboard};
};

TEST_F(DocRecordPaste, MarkedRecordsReplaceTheTargetAsOneUndoStep) {
  CEMFDoc* source = Open(WriteFixture());
  CEMFDoc* other = Open(WriteFixture("Other.enf"));
  ASSERT_NE(source, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NO_FATAL_FAILURE(At(source, 0, 0));
  ASSERT_GE(Column(source, 2), 0);
  const auto copied = Notes(source, Column(source, 0), Column(source, 2));
  ASSERT_FALSE(copied.empty());
  ASSERT_NO_FATAL_FAILURE(MarkColumns(source, 0, 2));
  ASSERT_TRUE(DispatchCommand(*source, kCmdEditCopy));
  ScoreSetSelection(H(source), 32, 0);
  const QByteArray block = ClipboardBlock("EMFD").value_or(QByteArray());
  ASSERT_EQ(ClipboardCheckBlock(block), QString());

  for (CEMFDoc* doc : {source, other}) {
    SCOPED_TRACE(doc == source ? "same score" : "other score");
    // The target: the first column of staff 1.
    ASSERT_NO_FATAL_FAILURE(At(doc, 0, 1));
    auto expected = Notes(doc);
    for (const auto& n : Notes(doc, Column(doc, 0), Column(doc, 1))) expected.erase(expected.find(n));
    // The treble staff's notes keep their pitches on the bass staff: twelve steps higher.
    for (const auto& [step, duration] : copied) expected.emplace(step + 12, duration);
    // Undo gives back the score without marks (a version switch clears them).
    const QByteArray before = Bytes(doc);
    ASSERT_NO_FATAL_FAILURE(MarkColumns(doc, 0, 1));
    ASSERT_TRUE(DispatchCommand(*doc, kCmdEditPaste));
    ASSERT_NO_FATAL_FAILURE(At(doc, 0, 1));
    EXPECT_EQ(Notes(doc), expected);
    ScoreSetSelection(H(doc), 32, 0);
    ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
    EXPECT_EQ(Bytes(doc), before);
  }
}

TEST_F(DocRecordPaste, RecordsPastedAtAClickAreOneUndoStep) {
  // A click on the bass staff of the second system.
  RECT staff{};
  CEMFDoc* doc = CopyColumnsToTheSecondBass(2, &staff);
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(HasFailure());
  const QByteArray before = Bytes(doc);
  const auto notes = Notes(doc);
  const POINT at{(staff.left + staff.right) / 2, (staff.top + staff.bottom) / 2};
  ASSERT_EQ(doc->PasteAtPoint(&at, false), 1);
  ASSERT_NO_FATAL_FAILURE(At(doc, 1, 1));
  EXPECT_GT(Notes(doc).size(), notes.size());
  EXPECT_TRUE(UpdateCommand(*doc, kCmdEditUndo).Enabled());
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  ASSERT_NO_FATAL_FAILURE(At(doc, 1, 1));
  EXPECT_EQ(Notes(doc), notes);
  EXPECT_EQ(Bytes(doc), before);
}

// "Paste Part" answered by script: below the current part.
class PartBelowDialogs : public EditDialogsService {
 public:
  PastePartPlace RunPastePart() override { return PastePartPlace::kBelow; }
};

TEST_F(DocRecordPaste, SystemsAndPartsPasteIntoASecondScore) {
  PartBelowDialogs dialogs;
  ScopedService<EditDialogsService> dialogsOn(SetEditDialogsService, &dialogs);
  CEMFDoc* source = Open(WriteFixture());
  CEMFDoc* other = Open(WriteFixture("Other.enf"));
  ASSERT_NE(source, nullptr);
  ASSERT_NE(other, nullptr);
  auto notesAt = [&](CEMFDoc* doc, int part, int system, int staff) {
    SetCurrentScoreStore(doc->GetStore());
    EXPECT_TRUE(CursorSeekStaff(H(doc), 0, part, 0, system, staff, 0, false));
    return Notes(doc);
  };
  const std::vector<std::multiset<std::pair<int, int>>> first = {notesAt(source, 0, 0, 0), notesAt(source, 0, 0, 1)};
  const std::vector<std::multiset<std::pair<int, int>>> second = {notesAt(source, 0, 1, 0), notesAt(source, 0, 1, 1)};
  ASSERT_FALSE(first[0].empty());

  // The first system, pasted below the second system of the other score.
  ASSERT_NO_FATAL_FAILURE(At(source, 0, 0));
  ScoreSetSelection(H(source), 128, 1);
  ASSERT_TRUE(DispatchCommand(*source, kCmdEditCopy));
  ScoreSetSelection(H(source), 32, 0);
  ASSERT_NO_FATAL_FAILURE(At(other, 1, 0));
  RECT system{};
  ASSERT_TRUE(other->GetScore()->GetSystemRect(0, &system));
  const POINT below{system.left + 10, system.bottom - 1};
  ASSERT_EQ(other->PasteAtPoint(&below, false), emfd::kSystem);
  for (int staff = 0; staff < 2; ++staff) EXPECT_EQ(notesAt(other, 0, 2, staff), first[static_cast<size_t>(staff)]) << staff;

  // The whole part, pasted as a second part.
  ASSERT_NO_FATAL_FAILURE(At(source, 0, 0));
  ScoreSetSelection(H(source), 32, 1);
  ASSERT_TRUE(DispatchCommand(*source, kCmdEditCopy));
  ScoreSetSelection(H(source), 32, 0);
  ASSERT_NO_FATAL_FAILURE(At(other, 0, 0));
  const POINT anywhere{100, 100};
  ASSERT_EQ(other->PasteAtPoint(&anywhere, false), emfd::kPart);
  ASSERT_EQ(ScoreGetPartCount(H(other)), 2);
  for (int staff = 0; staff < 2; ++staff) {
    EXPECT_EQ(notesAt(other, 1, 0, staff), first[static_cast<size_t>(staff)]) << staff;
    EXPECT_EQ(notesAt(other, 1, 1, staff), second[static_cast<size_t>(staff)]) << staff;
  }
}

TEST_F(DocRecordPaste, ABeamedPairKeepsItsBeamAtItsStemsOnTheBassStaff) {
  // The fixture's treble staff opens with quarters, a beamed pair of down stems and more; pasted
  // onto the bass staff of the second system the notes stand an octave and a third higher.
  RECT staff{};
  CEMFDoc* doc = CopyColumnsToTheSecondBass(4, &staff);
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(HasFailure());
  const POINT at{staff.left + 60, (staff.top + staff.bottom) / 2};
  ASSERT_EQ(doc->PasteAtPoint(&at, false), 1);
  ASSERT_NO_FATAL_FAILURE(At(doc, 1, 1));
  // Every beamed stem (pointing down) ends at its beam's lower edge, above the staff with its notes.
  uint8_t* s = CursorStream(H(doc), 0);
  int beams = 0, beamY = 0;
  std::vector<int> stemEnds;
  for (int at = 0; at <= StreamSendOffset(s) && StreamRecordAt(s, at)[record::kLength];
       at += StreamRecordAt(s, at)[record::kLength]) {
    const uint8_t* rec = StreamRecordAt(s, at);
    if (std::memcmp(rec, "beam", 4) == 0) ++beams, beamY = record::Extent(rec)->bottom;
    if (std::memcmp(rec, "stem", 4) == 0 && (rec[stem::kFlags] & stem::kBeamed))
      stemEnds.push_back(record::Extent(rec)->bottom);
  }
  ASSERT_EQ(beams, 1);
  ASSERT_EQ(stemEnds.size(), 2u);
  EXPECT_LT(beamY, 0) << "the line stays with the notes above the staff";
  for (int end : stemEnds) EXPECT_LE(std::abs(end - beamY), 20) << end << " " << beamY;
}

}  // namespace
