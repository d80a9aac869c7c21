/*
 * Runs the engine's property editing on marks placed on one staff, with the dialogs answered by
 * script. A test appends a start record and its continuation under one identifier, clicks inside
 * the start's extent through Edit, and lets the answerer change the request or cancel. It then
 * compares the returned count, the stored bytes and the playback defaults, and in some tests
 * undoes the edit and compares the whole staff. The playback defaults outlive a single test, so
 * the fixture saves and restores them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/ui/testing/dialog_answers.h"
#include "score/engine/mark_values_dialog.h"
#include "score/engine/object_properties.h"
#include "score/engine/tool_value_dialog.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/undo_journal.h"

namespace {

// Answers the real values dialog while it lives: each request shown is kept, and the script
// changes it and presses OK (no script: Cancel).
class ScriptedValues {
 public:
  std::function<bool(MarkValuesRequest*)> script;
  std::vector<MarkValuesRequest> shown;

 private:
  // Declared after script and shown, which the callback uses, so both exist before the answerer is
  // constructed and are destroyed after it.
  DialogAnswerer<CMarkValuesDlg> answerer_{[this](CMarkValuesDlg& d) {
    MarkValuesRequest r = d.Values();
    shown.push_back(r);
    // An empty script is tested first because calling an empty std::function throws. On false the
    // changed copy is dropped and the dialog keeps its own values.
    if (!script || !script(&r)) return false;
    d.SetValues(r);
    return true;
  }};
};

// Places marks 80 wide on staff 0 and opens their properties with a click. Record positions and
// click positions are both given from the staff origin.
class MarkProperties : public EditingFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    StartEngine();
    // Taken after the engine has started and before the test body changes anything, so TearDown
    // puts back the values that this test began with.
    savedDefaults_ = TheMarkPlaybackDefaults();
  }
  void TearDown() override {
    TheMarkPlaybackDefaults() = savedDefaults_;
    EditingFixture::TearDown();
  }
  // A start record and its continuation with one identifier.
  int Pair(int kind, int endKind, int length, int endLength, int x, int id) {
    const int start = Append(kind, length, {x, -40, x + 80, -20});
    // The shared identifier is what joins the two records; a test below changes it on one side to
    // break the pair.
    Put16(Rec(start), record::kId, id);
    const int end = Append(endKind, endLength, {x + 80, -40, x + 81, -20});
    Put16(Rec(end), record::kId, id);
    return start;
  }
  int Hairpin(int x, int id, bool crescendo) {
    const int at = Pair(kKindDyna, kKindDynaEnd, 22, 22, x, id);
    // 1 marks a crescendo and 2 a decrescendo. Applying to all reaches only marks of the same
    // direction.
    Rec(at)[span::kValue] = crescendo ? 1 : 2;
    return at;
  }
  int Edit(int x) {
    const POINT o = engine->GetStaffOrigin(0);
    // The extents from Pair run from y -40 to -20, so -30 hits their middle. Edit(120) thus falls
    // in a mark placed at 100, which covers 100 to 180.
    return engine->EditObjectProperties(o.x + x, o.y - 30);
  }
  // Gathers one byte from each record with the tag, in stream order, so the results line up with
  // the order in which the test appended its marks. The callback returns true to keep the walk
  // going to the end.
  std::vector<int> Bytes19(const char* tag) {
    std::vector<int> out;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* r) {
      if (TagIs(r, tag)) out.push_back(r[span::kValue19]);
      return true;
    });
    return out;
  }

  ScriptedValues dialog_;
  MarkPlaybackDefaults savedDefaults_;
};

TEST(MarkValueOrder, SlidersKeepTheirSide) {
  struct Case {
    bool rising;
    int moved, value1, value2;
    int expected1, expected2;
  };
  // The slider that moved keeps its value and the other follows when the order would break. Rising
  // with value1 moved to 120 lifts value2 from 100 to 120; falling with value1 moved to 40 lowers
  // value2 from 80 to 40. A pair already in order, 50 and 105, stays. Limits apply too: 5 and 200
  // become 10 and 127.
  const Case cases[] = {{true, 1, 120, 100, 120, 120}, {true, 2, 90, 60, 60, 60}, {false, 1, 40, 80, 40, 40},
                        {false, 2, 80, 90, 90, 90},    {true, 1, 50, 105, 50, 105}, {true, 1, 5, 200, 10, 127}};
  for (const Case& c : cases) {
    MarkValuesRequest r;
    r.minimum = 10, r.maximum = 127;
    r.rising = c.rising, r.falling = !c.rising;
    r.value1 = c.value1, r.value2 = c.value2;
    KeepMarkValueOrder(&r, c.moved);
    EXPECT_EQ(std::make_pair(r.value1, r.value2), std::make_pair(c.expected1, c.expected2))
        << c.rising << " " << c.moved << " " << c.value1 << " " << c.value2;
  }
}

TEST_F(MarkProperties, HairpinDialogAndItsDefaults) {
  Hairpin(100, 1, false);
  Hairpin(300, 2, false);
  Hairpin(500, 3, true);
  const std::vector<int> before = Bytes19("dyna");
  // No script is set yet, so the dialog is cancelled; the request it showed is still kept for the
  // checks below.
  EXPECT_EQ(Edit(120), 0) << "Cancel";
  ASSERT_EQ(dialog_.shown.size(), 1u);
  const MarkValuesRequest& shown = dialog_.shown[0];
  EXPECT_EQ(shown.caption, "Hairpin Properties");
  EXPECT_TRUE(shown.falling);
  EXPECT_EQ(std::make_pair(shown.default1, shown.default2), std::make_pair(105, 50)) << "the decrescendo defaults";
  EXPECT_EQ(std::make_pair(shown.factory1, shown.factory2), std::make_pair(105, 50));
  EXPECT_EQ(Bytes19("dyna"), before);

  // Reset Defaults then OK, the future-files box clear: the factory pair becomes the defaults.
  TheMarkPlaybackDefaults().hairpinDecrescendoStart = 90;
  dialog_.script = [](MarkValuesRequest* r) {
    // The default had been set to 90 beforehand, so finding 105 afterwards proves that the factory
    // pair was written. The mark's own values, 100 and 40, must not reach the defaults because
    // futureFiles stays false.
    r->default1 = r->factory1, r->default2 = r->factory2, r->defaultsChanged = true;
    r->value1 = 100, r->value2 = 40, r->applyToAll = true;
    return true;
  };
  ASSERT_EQ(UndoStartHistory(store), 1);
  const std::vector<uint8_t> bytes = StaffBytes();
  // Two decrescendos of two records each give 4. The start takes value1 and the continuation
  // value2, as the two lists below show.
  EXPECT_EQ(Edit(120), 4);
  EXPECT_EQ(TheMarkPlaybackDefaults().hairpinDecrescendoStart, 105);
  EXPECT_EQ(TheMarkPlaybackDefaults().hairpinDecrescendoEnd, 50);
  EXPECT_EQ(Bytes19("dyna"), (std::vector<int>{100, 100, 0}));
  EXPECT_EQ(Bytes19("dyn-"), (std::vector<int>{40, 40, 0})) << "the crescendo is another direction";
  ASSERT_NE(UndoStep(store, nullptr), 0) << "one undo step";
  // The header is placed on the staff again after the undo, before its bytes are read for the
  // comparison.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(StaffBytes(), bytes);

  dialog_.script = [](MarkValuesRequest* r) {
    r->value1 = 60, r->value2 = 90, r->futureFiles = true;
    return true;
  };
  EXPECT_EQ(Edit(520), 1) << "this hairpin only";
  // The first two are 0 because the undo above took back their 100. Only the clicked crescendo
  // gets 60, and futureFiles turns 60 and 90 into the crescendo defaults.
  EXPECT_EQ(Bytes19("dyna"), (std::vector<int>{0, 0, 60}));
  EXPECT_EQ(TheMarkPlaybackDefaults().hairpinCrescendoStart, 60);
  EXPECT_EQ(TheMarkPlaybackDefaults().hairpinCrescendoEnd, 90);
}

// The Properties tool on a tuplet opens the Rhythmic Groups dialog on its two numbers; OK writes
// them into the tuplet and its continuation in one undo step, Cancel leaves them.
TEST_F(MarkProperties, TupletNumbersInTheRhythmicGroupsDialog) {
  const int at = Append(kKindTupl, tuplet::kSize, {100, -40, 180, -20});
  Put16(Rec(at), tuplet::kId, 7);
  const int cont = Append(kKindTupCont, tuplet_cont::kSize);
  Put16(Rec(cont), tuplet_cont::kId, 7);
  // Both records hold a copy of the two numbers, so an edit has to keep them equal.
  Rec(at)[tuplet::kNumber] = 3, Rec(at)[tuplet::kNormal] = 2;
  Rec(cont)[tuplet_cont::kNumber] = 3, Rec(cont)[tuplet_cont::kNormal] = 2;
  std::vector<std::pair<int, int>> shown;
  std::pair<int, int> answer{0, 0};  // (0, 0): Cancel
  // The callback captures answer by reference, so assigning it later in the test changes the reply
  // without a new answerer.
  DialogAnswerer<CToolValueDialog> dialog([&](CToolValueDialog& d) {
    shown.emplace_back(d.First(), d.Second());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Rhythmic Groups"));
    if (answer.first == 0) return false;
    // The answer is typed into the dialog's own edit controls, 1152 for the first number and 1153
    // for the second, so the dialog's reading of them is tested as well.
    d.Edit(1152)->setValue(answer.first);
    d.Edit(1153)->setValue(answer.second);
    return true;
  });
  const std::vector<uint8_t> bytes = StaffBytes();
  EXPECT_EQ(Edit(120), 0) << "Cancel";
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(3, 2));
  EXPECT_EQ(StaffBytes(), bytes);

  answer = {5, 4};
  ASSERT_EQ(UndoStartHistory(store), 1);
  // The result is 1 although the tuplet and its continuation both change.
  EXPECT_EQ(Edit(120), 1);
  EXPECT_EQ(std::make_pair(int(Rec(at)[tuplet::kNumber]), int(Rec(at)[tuplet::kNormal])), std::make_pair(5, 4));
  EXPECT_EQ(std::make_pair(int(Rec(cont)[tuplet_cont::kNumber]), int(Rec(cont)[tuplet_cont::kNormal])),
            std::make_pair(5, 4));
  ASSERT_NE(UndoStep(store, nullptr), 0) << "one undo step";
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(StaffBytes(), bytes);
}

TEST_F(MarkProperties, SlurNoneStoresBitSeven) {
  Pair(kKindSlur, kKindSlurEnd, 42, 42, 100, 1);
  Pair(kKindSlur, kKindSlurEnd, 42, 42, 300, 2);
  dialog_.script = [](MarkValuesRequest* r) {
    r->none = true, r->value2 = 30, r->applyToAll = false;
    return true;
  };
  EXPECT_EQ(Edit(120), 1);
  EXPECT_TRUE(dialog_.shown.back().showNone);
  // Bit 7 stores the none choice and the low bits still keep value2: 0x80 | 30 is 158. The second
  // slur stays 0 because applyToAll was false.
  EXPECT_EQ(Bytes19("slur"), (std::vector<int>{0x80 | 30, 0}));
  dialog_.script = [](MarkValuesRequest* r) {
    r->none = true, r->value2 = 20, r->applyToAll = true;
    return true;
  };
  EXPECT_EQ(Edit(320), 4);
  EXPECT_EQ(Bytes19("slur"), (std::vector<int>{0x80 | 20, 0x80 | 20}));
}

TEST_F(MarkProperties, NothingToEditShowsNoDialog) {
  // The script would accept with OK, so a dialog opened by mistake would show up in the kept
  // requests.
  dialog_.script = [](MarkValuesRequest*) { return true; };
  EXPECT_EQ(Edit(900), 0);
  Pair(kKindDyna, kKindDynaEnd, 22, 22, 100, 1);
  // The continuation is missing: nothing is shown.
  uint8_t* stream = CursorStream(header, 0);
  ForEachRecord(stream, 0, [&](int, uint8_t* r) {
    // Identifier 9 no longer matches the start's 1, so the start has no partner even though the
    // record is still in the stream.
    if (TagIs(r, "dyn-")) Put16(r, record::kId, 9);
    return true;
  });
  EXPECT_EQ(Edit(120), 0);
  EXPECT_TRUE(dialog_.shown.empty());
}

}  // namespace
