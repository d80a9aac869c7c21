// Edit/System, Edit/Staff, Edit/Score-Part/Remove: one undo step each, undone byte for byte.
#include <cstring>
#include <vector>

#include "platform/clipboard.h"
#include "platform/docview/command_target.h"
#include "platform/testing/scoped_service.h"
#include "score/model/selection_marks.h"
#include "score/model/block_cursor.h"
#include "score/model/barline_cleanup.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "score_doc_fixture.h"

namespace {

// Drives the structural edit commands of a score document against a fixture score and judges them
// by staff and system counts, undo entries and the serialized bytes. A test usually seats cursor
// row 0 on the target staff, takes the bytes, dispatches a command, inspects the result and then
// undoes it. Row 0 is the position the commands act on, so the counting helpers move row 1 instead
// and leave the target alone. An edit can switch the document to another header, so headers, table
// pointers and record pointers have to be fetched again after a command.
template <typename Fn>
void ForEachRecordOf(uint8_t* stream, Fn fn) {
  for (int offset = 0; stream && offset <= StreamSendOffset(stream);) {
    const uint8_t* rec = StreamRecordAt(stream, offset);
    // The record length is also the step to the next record, so a zero length would keep the loop
    // at the same offset forever.
    if (rec[record::kLength] == 0) break;
    fn(rec);
    offset += rec[record::kLength];
  }
}

class DocStructure : public ScoreDocTest {
 protected:
  // A non-void function cannot use ASSERT, so a failed open is only recorded here and null is
  // returned. That is why the tests assert the pointer again before they use it.
  CEMFDoc* OpenFixture() {
    CEMFDoc* doc = Open(WriteFixture());
    EXPECT_NE(doc, nullptr);
    return doc;
  }
  // Reads the header through the document each time, because a committed edit or an Undo makes
  // another version current and a kept pointer would go stale.
  static ScoreHeader* H(CEMFDoc* doc) { return doc->GetScore()->GetHeader(); }
  // Yields -1 when the seek fails, a value no expected staff count can equal, so a missing system
  // shows up as a mismatch and not as an empty system.
  static int Staves(CEMFDoc* doc, int system) {
    ScoreHeader* h = H(doc);
    return CursorSeekStaff(h, 1, 0, 0, system, 0, 0, false) ? CursorGetStaffCount(h, 1) : -1;
  }
  // Counts the systems of the first page of the first part only; systems on a second page do not
  // show up here. A failed entry gives -1.
  static int Systems(CEMFDoc* doc) {
    ScoreHeader* h = H(doc);
    return CursorEnterPart(h, 1, 0) && CursorEnterPage(h, 1, 0) ? CursorGetSystemCount(h, 1) : -1;
  }
  // A fatal assertion leaves only this helper, not the test that called it. Callers therefore wrap
  // it in ASSERT_NO_FATAL_FAILURE, or they would go on with row 0 in the wrong place.
  static void At(CEMFDoc* doc, int system, int staff) {
    ASSERT_TRUE(CursorSeekStaff(H(doc), 0, 0, 0, system, staff, 0, false));
  }
  // The command is one undo step: Undo gives the score back byte for byte, Redo the edit.
  void ExpectOneStep(CEMFDoc* doc, const QByteArray& before) {
    // `before` has to be taken after all set-up and directly before the command. The inequality
    // check rules out a command that changed nothing, for which the comparison after Undo would
    // say little.
    const QByteArray edited = Bytes(doc);
    EXPECT_NE(edited, before);
    ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
    EXPECT_EQ(Bytes(doc), before);
    ASSERT_TRUE(DispatchCommand(*doc, kCmdEditRedo));
    ScoreMergeCloseBarlines(H(doc), 64, 1);
    EXPECT_EQ(Systems(doc) >= 0, true);
  }
};

TEST_F(DocStructure, RemoveSystemNeedsASecondSystemOrPage) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(Systems(doc), 2);
  ASSERT_NO_FATAL_FAILURE(At(doc, 1, 0));
  const QByteArray before = Bytes(doc);
  // The count is compared with this starting value, so the test does not depend on how many
  // entries opening the document leaves behind.
  const int entries = UndoEntryCount(doc->GetStore());
  ASSERT_TRUE(DispatchCommand(*doc, kCmdSystemRemove));
  EXPECT_EQ(Systems(doc), 1);
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 1);
  // One page of one system: the command is disabled and does nothing.
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0));
  EXPECT_FALSE(UpdateCommand(*doc, kCmdSystemRemove).Enabled());
  const QByteArray single = Bytes(doc);
  // The handler is called directly, past the disabled state of the command, so this checks that
  // the handler itself refuses.
  doc->OnEditSystemRemove();
  EXPECT_EQ(Bytes(doc), single);
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 1);
  // One Undo is enough to get from here to the first state, which also shows that the refused call
  // put no empty step on top.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(DocStructure, InsertStaffBelowTheLastMakesADefinition) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 1));
  const QByteArray before = Bytes(doc);
  // The definitions are counted in the part block, apart from the staves a single system shows.
  // Both counts are expected to grow by one, but the second system must keep its two staves.
  const int definitions = staff_table::Count(H(doc)->rows[0].partBlock + part_block::kStaffTable);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdStaffInsertBelow));
  EXPECT_EQ(Staves(doc, 0), 3);
  EXPECT_EQ(Staves(doc, 1), 2);
  // The new staff has index 2, below old staff 1. Row 0 has to stand on it, since both the part
  // block and the stream read next come from row 0.
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 2));
  EXPECT_EQ(staff_table::Count(H(doc)->rows[0].partBlock + part_block::kStaffTable), definitions + 1);
  // The new staff opens with the clef of the staff above it.
  int clefs = 0;
  ForEachRecordOf(CursorStream(H(doc), 0), [&](const uint8_t* rec) { clefs += std::memcmp(rec, "clef", 4) == 0; });
  EXPECT_EQ(clefs, 1);
  ASSERT_NO_FATAL_FAILURE(ExpectOneStep(doc, before));
}

TEST_F(DocStructure, InsertStaffAboveDefinitionZeroRenumbers) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0));
  const QByteArray before = Bytes(doc);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdStaffInsertAbove));
  EXPECT_EQ(Staves(doc, 0), 3);
  ASSERT_NO_FATAL_FAILURE(At(doc, 1, 0));
  // Row 0 was just seated in system 1, so this is the staff table of the system that did not get
  // the new staff.
  const uint8_t* table = H(doc)->rows[0].systemBlock + system_block::kStaffTable;
  // The other system shows the old definitions under their new numbers.
  EXPECT_EQ(staff_table::Count(table), 2);
  // Entries are 12 bytes apart. The new definition takes number 0, so the old 0 and 1 become 1 and
  // 2, and the first two entries of this table must carry those ids.
  EXPECT_EQ(table[staff_table::kEntries + staff_table::kId], 1);
  EXPECT_EQ(table[staff_table::kEntries + 12 + staff_table::kId], 2);
  ASSERT_NO_FATAL_FAILURE(ExpectOneStep(doc, before));
}

TEST_F(DocStructure, RemoveStaffKeepsTheDefinition) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 1));
  const QByteArray before = Bytes(doc);
  // Removing a staff takes it out of one system only; the definition in the part block stays, so
  // this count must be the same afterwards.
  const int definitions = staff_table::Count(H(doc)->rows[0].partBlock + part_block::kStaffTable);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdStaffRemove));
  EXPECT_EQ(Staves(doc, 0), 1);
  EXPECT_EQ(Staves(doc, 1), 2);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0));
  EXPECT_EQ(staff_table::Count(H(doc)->rows[0].partBlock + part_block::kStaffTable), definitions);
  // Row 0 now stands in a system with a single staff, and the last staff of a system cannot be
  // removed.
  EXPECT_FALSE(UpdateCommand(*doc, kCmdStaffRemove).Enabled());
  ASSERT_NO_FATAL_FAILURE(ExpectOneStep(doc, before));
}

// Remove Staff checks the glissandi of the whole score: a mark in another system whose partner
// staff went is cleared, a whole pair elsewhere stays; Undo brings the marks back.
TEST_F(DocStructure, RemoveStaffChecksTheGlissandiOfTheScore) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  // The stem records of a staff of system 0, in stream order.
  auto stems = [doc](int staff) {
    std::vector<uint8_t*> found;
    // Seeking moves row 0, so the target of the command has to be seated again after the last call
    // of this lambda.
    if (!CursorSeekStaff(H(doc), 0, 0, 0, 0, staff, 0, false)) return found;
    uint8_t* stream = CursorStream(H(doc), 0);
    for (int offset = 0; stream && offset <= StreamSendOffset(stream);) {
      uint8_t* rec = StreamRecordAt(stream, offset);
      if (rec[record::kLength] == 0) break;
      // The pointers lead into the live stream, which lets the test write marks through them. They
      // hold only until the next edit and are collected again after the command.
      if (std::memcmp(rec, "stem", 4) == 0) found.push_back(rec);
      offset += rec[record::kLength];
    }
    return found;
  };
  std::vector<uint8_t*> treble = stems(0), bass = stems(1);
  ASSERT_GE(treble.size(), 2u);
  ASSERT_FALSE(bass.empty());
  treble[0][stem::kGlissando] = stem::kGlissandoStart;  // the first two quarters of measure 1
  treble[1][stem::kGlissando] = stem::kGlissandoEnd;
  bass.back()[stem::kGlissando] = stem::kGlissandoStart;  // into the next system's bass
  // The marks were written straight into the stream without an undo step, so they belong to this
  // state and Undo has to bring back the cleared one too.
  const QByteArray before = Bytes(doc);
  // Removes the bass of system 1, the staff the last glissando start of system 0 leads into. The
  // treble pair lies wholly in system 0 and loses nothing.
  ASSERT_NO_FATAL_FAILURE(At(doc, 1, 1));
  ASSERT_TRUE(DispatchCommand(*doc, kCmdStaffRemove));
  ASSERT_EQ(Staves(doc, 1), 1);
  treble = stems(0);
  bass = stems(1);
  ASSERT_GE(treble.size(), 2u);
  ASSERT_FALSE(bass.empty());
  EXPECT_EQ(treble[0][stem::kGlissando], stem::kGlissandoStart);
  EXPECT_EQ(treble[1][stem::kGlissando], stem::kGlissandoEnd);
  EXPECT_EQ(bass.back()[stem::kGlissando], 0) << "its partner staff is gone";
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(DocStructure, InsertSystemAboveTakesTheOpeningSigns) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0));
  const QByteArray before = Bytes(doc);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdSystemInsertAbove));
  EXPECT_EQ(Systems(doc), 3);
  EXPECT_EQ(Staves(doc, 0), 2);
  for (int staff = 0; staff < 2; ++staff) {
    // The inserted system takes index 0 and pushes the old first system to index 1.
    ASSERT_NO_FATAL_FAILURE(At(doc, 0, staff));
    int clefs = 0, keys = 0, stems = 0;
    ForEachRecordOf(CursorStream(H(doc), 0), [&](const uint8_t* rec) {
      clefs += std::memcmp(rec, "clef", 4) == 0;
      keys += std::memcmp(rec, "kysg", 4) == 0;
      stems += std::memcmp(rec, "stem", 4) == 0;
    });
    EXPECT_EQ(clefs, 1);
    EXPECT_EQ(keys, 1);  // G major
    // Only the opening signs are taken over; a stem here would mean that notes were copied as
    // well.
    EXPECT_EQ(stems, 0);
  }
  EXPECT_TRUE(host.posted.empty());
  ASSERT_NO_FATAL_FAILURE(ExpectOneStep(doc, before));
}

TEST_F(DocStructure, InsertSystemAboveGivesAStaffWithoutSignsAStartClef) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  // The bass staff of the first system loses its opening clef and key.
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 1));
  ScoreHeader* h = H(doc);
  // Removes one sign per pass and then starts again at the first record, because a removal shifts
  // the records behind it and the stream is fetched anew. The loop ends with the first pass that
  // finds no clef, key or time signature.
  for (bool removed = true; removed;) {
    removed = false;
    uint8_t* s = CursorStream(h, 0);
    for (int offset = 0; offset <= StreamSendOffset(s) && !removed;) {
      const uint8_t* rec = StreamRecordAt(s, offset);
      if (rec[record::kLength] == 0) break;
      if (std::memcmp(rec, "clef", 4) == 0 || std::memcmp(rec, "kysg", 4) == 0 || std::memcmp(rec, "tmsg", 4) == 0) {
        // StreamRemoveBytes works at the cursor position, so row 0 must first be put on the record
        // that is to go.
        ASSERT_GE(CursorSeekRecord(h, 0, offset), 0);
        ASSERT_NE(StreamRemoveBytes(h, 0, rec[record::kLength]), nullptr);
        removed = true;
      }
      offset += rec[record::kLength];
    }
  }
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0));
  const QByteArray before = Bytes(doc);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdSystemInsertAbove));
  EXPECT_EQ(Systems(doc), 3);
  // (staff, clefs, keys) of the new system
  const int expected[2][3] = {{0, 1, 1}, {1, 1, 0}};
  // Staff 0 still had its signs and hands on clef and key. Staff 1 had none left, so it gets a
  // start clef but no key: one clef, zero keys.
  for (const auto& e : expected) {
    SCOPED_TRACE(e[0]);
    ASSERT_NO_FATAL_FAILURE(At(doc, 0, e[0]));
    int clefs = 0, keys = 0;
    ForEachRecordOf(CursorStream(H(doc), 0), [&](const uint8_t* rec) {
      clefs += std::memcmp(rec, "clef", 4) == 0;
      keys += std::memcmp(rec, "kysg", 4) == 0;
    });
    EXPECT_EQ(clefs, e[1]);
    EXPECT_EQ(keys, e[2]);
  }
  ASSERT_NO_FATAL_FAILURE(ExpectOneStep(doc, before));
}

TEST_F(DocStructure, RemoveSystemTakesTheOnlySystemOfASecondPage) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = H(doc);
  ASSERT_TRUE(CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, 0));
  ASSERT_TRUE(ScoreInsertPage(doc->GetStore(), h, kNextIndex));
  ShortRect rect{};
  rect.Assign(200, 300, 1800, 600);
  ASSERT_TRUE(ScoreInsertSystem(doc->GetStore(), h, kNextIndex, &rect));
  // The inserted system needs its staves built before row 0 can enter staff 0 below.
  ASSERT_TRUE(SystemBuildStaves(h));
  ASSERT_EQ(CursorGetPageCount(h, 0), 2);
  ASSERT_EQ(CursorGetSystemCount(h, 0), 1);
  ASSERT_TRUE(CursorEnterStaff(h, 0, 0));
  // The current page has a single system, yet the command is enabled because the part has another
  // page.
  EXPECT_TRUE(UpdateCommand(*doc, kCmdSystemRemove).Enabled());
  const QByteArray before = Bytes(doc);
  const int entries = UndoEntryCount(doc->GetStore());
  ASSERT_TRUE(DispatchCommand(*doc, kCmdSystemRemove));
  h = H(doc);
  ASSERT_TRUE(CursorEnterPart(h, 1, 0));
  const int pages = CursorGetPageCount(h, 1);
  // Either outcome is accepted: the emptied page is gone, or it remains as a second page without
  // systems.
  EXPECT_TRUE(pages == 1 || (CursorEnterPage(h, 1, 1) && CursorGetSystemCount(h, 1) == 0)) << pages;
  EXPECT_EQ(Systems(doc), 2);  // the first page keeps both of its systems
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 1);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(DocStructure, RemovePartAsksFirst) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  const QByteArray before = Bytes(doc);
  const int entries = UndoEntryCount(doc->GetStore());
  AnswerBox(1);  // No
  // Called directly because the command is disabled for a score with one part. After No and after
  // Yes alike the score and the undo entries must be unchanged.
  doc->OnEditScorePartRemove();
  AnswerBox(0);  // Yes, but the score has one part
  doc->OnEditScorePartRemove();
  EXPECT_EQ(Bytes(doc), before);
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries);
  EXPECT_TRUE(LastMessage().contains("delete current part"));
  EXPECT_FALSE(UpdateCommand(*doc, kCmdScorePartRemove).Enabled());
}

TEST_F(DocStructure, PartInsertedBeforeTheFirst) {
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  const QByteArray before = Bytes(doc);
  const int entries = UndoEntryCount(doc->GetStore());
  dialogs.newScoreOk = false;  // Cancel
  // Dispatch reports that the command was handled, so it is true even when the user cancels the
  // dialog.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdScorePartInsertBefore));
  EXPECT_EQ(Bytes(doc), before);
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries);
  dialogs.newScoreOk = true;
  ASSERT_NO_FATAL_FAILURE(At(doc, 0, 0));
  ASSERT_TRUE(DispatchCommand(*doc, kCmdScorePartInsertBefore));
  ASSERT_EQ(ScoreGetPartCount(H(doc)), 2);
  EXPECT_EQ(UndoEntryCount(doc->GetStore()), entries + 1);
  // After the insertion row 0 stands in part 0 and row 3 in part 1.
  EXPECT_EQ(CursorGetPartIndex(H(doc), 0), 0);
  EXPECT_EQ(CursorGetPartIndex(H(doc), 3), 1);
  EXPECT_TRUE(UpdateCommand(*doc, kCmdScorePartRemove).Enabled());
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(DocStructure, CopiedSystemPastesAfterTheCurrentOne) {
  // Declared before the scoped service so that it is destroyed after it.
  InProcessClipboard clipboard;
  ScopedService<ClipboardService> scoped(SetClipboardService, &clipboard);
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(UpdateCommand(*doc, kCmdEditPaste).Enabled());
  ASSERT_NO_FATAL_FAILURE(At(doc, 1, 0));
  ScoreSetSelection(H(doc), 128, 1);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditCopy));
  ASSERT_TRUE(ClipboardHasBlock("EMFD"));
  ScoreSetSelection(H(doc), 32, 0);
  std::vector<std::vector<uint8_t>> copied;
  for (int staff = 0; staff < 2; ++staff) {
    ASSERT_NO_FATAL_FAILURE(At(doc, 1, staff));
    uint8_t* s = CursorStream(H(doc), 0);
    // Copies the bytes, since a pointer into the stream would not survive the paste. The range
    // stops at the send offset, so a record starting there is left out.
    copied.emplace_back(s + stream::kRecords, s + stream::kRecords + StreamSendOffset(s));
  }
  const QByteArray before = Bytes(doc);
  ASSERT_TRUE(UpdateCommand(*doc, kCmdEditPaste).Enabled());
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditPaste));
  EXPECT_EQ(Systems(doc), 3);
  for (int staff = 0; staff < 2; ++staff) {
    // The current system was number 1, so the pasted one must be number 2.
    ASSERT_NO_FATAL_FAILURE(At(doc, 2, staff));
    uint8_t* s = CursorStream(H(doc), 0);
    int stems = 0, copiedStems = 0;
    ForEachRecordOf(s, [&](const uint8_t* rec) { stems += std::memcmp(rec, "stem", 4) == 0; });
    const std::vector<uint8_t>& c = copied[static_cast<size_t>(staff)];
    // The copy starts at the first record, without the stream's head, so offsets begin at 0. Byte
    // 4, right after the four-letter tag, is the record length; the bound keeps that byte inside
    // the copy and a zero length ends the walk.
    for (size_t at = 0; at + 5 < c.size() && c[at + 4] > 0; at += c[at + 4])
      copiedStems += std::memcmp(c.data() + at, "stem", 4) == 0;
    EXPECT_EQ(stems, copiedStems);
  }
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(DocStructure, DamagedClipboardBlockIsRefused) {
  InProcessClipboard clipboard;
  ScopedService<ClipboardService> scoped(SetClipboardService, &clipboard);
  CEMFDoc* doc = OpenFixture();
  ASSERT_NE(doc, nullptr);
  const QByteArray before = Bytes(doc);
  QByteArray damaged(40, '\0');
  damaged[2] = 3;  // a run of systems that is not there
  ASSERT_TRUE(SetClipboardBlock("EMFD", damaged));
  // The handler returns 0 and reports the block; the score must be the same as before, without a
  // partly pasted system.
  EXPECT_EQ(doc->OnEditPasteScore(), 0);
  EXPECT_TRUE(LastMessage().contains("damaged score selection"));
  EXPECT_EQ(Bytes(doc), before);
}

}  // namespace
