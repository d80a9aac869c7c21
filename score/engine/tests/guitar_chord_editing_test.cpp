/*
 * Runs the edit and insert functions for chord symbols against a scripted dialog and checks that a
 * chord changes only when the dialog returns OK. The script writes fixed values into the buffers
 * it is handed, and the tests compare record or stream bytes from before and after. Flags and
 * scale live in the cursor, not in the record, so they are checked separately.
 */
#include "score/engine/guitar_chord_editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/tests/score_fixture.h"

namespace {

// A dialog that answers OK with root 5, the name alone and a scale past the limit, or Cancel.
class ScriptedChordDialog : public GuitarChordDialogService {
 public:
  int RunChordDialog(int value, uint8_t* chord, uint16_t* flags, int* scale, int* index) override {
    // Noted before the OK test, so cancelled runs are counted as well.
    calls.push_back(value);
    if (!ok) return 0;
    // The outputs are touched only on OK. 250 lies above the limit of 100 that the editing code
    // has to enforce.
    chord[guitar_chord::kRoot] = 5;
    *flags = 1;
    *scale = 250;
    *index = 1;
    return 1;
  }
  int LoadDefaultLibrary(CGuitarChordLibrary*) override { return 0; }
  std::vector<int> calls;
  bool ok = true;
};

// Returns a copy, so the snapshot stays as it was while the record is edited in place.
std::vector<uint8_t> Bytes(const uint8_t* rec) { return {rec, rec + guitar_chord::kSize}; }

TEST(GuitarChordEditing, EditWritesTheDialogsChordOnlyOnOk) {
  CGuitarChordCursor chord(3, 90);
  ASSERT_TRUE(chord.CreateDetached());
  uint8_t* rec = chord.GetRecord();
  rec[guitar_chord::kRoot] = 1;
  record::Extent(rec)->Assign(10, 20, 30, 40);
  const std::vector<uint8_t> before = Bytes(rec);
  // The record pointer comes back on Cancel as well as on OK, so callers cannot tell the two apart
  // by it. Null means that the cursor has no record, as in the last check.
  EXPECT_EQ(EditGuitarChordWithDialog(chord), rec) << "the null dialog cancels";
  EXPECT_EQ(Bytes(rec), before);

  ScriptedChordDialog dialog;
  ScopedService<GuitarChordDialogService> installed(SetGuitarChordDialogService, &dialog);
  dialog.ok = false;
  EXPECT_EQ(EditGuitarChordWithDialog(chord), rec);
  EXPECT_EQ(Bytes(rec), before);
  EXPECT_EQ(chord.m_nDisplayFlags, 3);
  dialog.ok = true;
  EXPECT_EQ(EditGuitarChordWithDialog(chord), rec);
  EXPECT_EQ(rec[guitar_chord::kRoot], 5);
  // Compares the bytes in front of the root, among them the extent set above: the dialog's chord
  // must not move the symbol.
  EXPECT_EQ(std::memcmp(rec, before.data(), guitar_chord::kRoot), 0) << "the position fields stay";
  EXPECT_EQ(chord.m_nDisplayFlags, 1);
  EXPECT_EQ(chord.m_nScale, 100) << "clamped";
  EXPECT_EQ(dialog.calls, (std::vector<int>{-1, -1}));

  CGuitarChordCursor none(3, 90);
  EXPECT_EQ(EditGuitarChordWithDialog(none), nullptr);
}

class GuitarChordInsertion : public SingleStaffScoreFixture {};

TEST_F(GuitarChordInsertion, ANewSymbolOnlyOnOk) {
  ScriptedChordDialog dialog;
  ScopedService<GuitarChordDialogService> installed(SetGuitarChordDialogService, &dialog);
  // The length is read from the stream itself, so a comparison also notices a block that grew or
  // shrank.
  const std::vector<uint8_t> before(S(), S() + GetU16(S(), stream::kBlockSize));
  dialog.ok = false;
  CGuitarChordCursor cancelled(score.get(), 0, -1, 3, 90);
  EXPECT_EQ(InsertGuitarChordWithDialog(cancelled, RECT{300, 250, 360, 290}), -1);
  EXPECT_EQ(std::vector<uint8_t>(S(), S() + GetU16(S(), stream::kBlockSize)), before);
  EXPECT_EQ(cancelled.m_nDisplayFlags, 3);

  dialog.ok = true;
  CGuitarChordCursor chord(score.get(), 0, -1, 3, 90);
  const int at = InsertGuitarChordWithDialog(chord, RECT{300, 250, 360, 290});
  ASSERT_GE(at, 0);
  const uint8_t* rec = StreamRecordAt(S(), at);
  EXPECT_EQ(std::memcmp(rec, "guch", 4), 0);
  EXPECT_EQ(rec[guitar_chord::kRoot], 5);
  EXPECT_EQ(chord.m_nDisplayFlags, 1);
  EXPECT_EQ(chord.m_nScale, 100);
  // Removing the record must restore the stream byte for byte, its size field included.
  EXPECT_EQ(chord.Remove(), 1);
  EXPECT_EQ(std::vector<uint8_t>(S(), S() + GetU16(S(), stream::kBlockSize)), before);
}

}  // namespace
