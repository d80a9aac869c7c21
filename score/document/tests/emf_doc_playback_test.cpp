// The score document's Playback commands that change the rendering: the insertion tone, the tempo
// dialog, resetting and normalising velocities and tempo changes, and the MIDI export.
#include <functional>
#include <vector>

#include "platform/bytes.h"
#include "platform/docview/command_target.h"
#include "score/document/drum_pattern.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "score_doc_fixture.h"

namespace {

// Stands in for the MIDI service and records calls instead of playing, so a test can compare both
// the arguments and the number of calls. The lists grow until a test clears them, which the
// table-driven tests do before each case.
class TempoMidi : public FakeMidi {
 public:
  bool SetOpeningTempo(ScoreStore*, int tempo) override {
    openingTempos.push_back(tempo);
    return true;
  }
  // Row and flags share one int, row in the high half: row 0 with flags 256 is stored as 256, row
  // 1 with the same flags as 65792. Flags must fit in 16 bits or they would run into the row.
  void RenderScorePlayback(ScoreHeader*, int row, int flags) override { renders.push_back(row << 16 | flags); }
  std::vector<int> openingTempos;
  std::vector<int> renders;
};

// Answers the dialogs from preset fields. Each field's resting value means Cancel or untouched, so
// a test sets just what it needs.
class TempoDialogs : public FakeDialogs {
 public:
  bool RunTempoDialog(TempoRequest& request) override {
    // Copied before the answer is applied, so the list holds what the document offered, even when
    // the dialog is cancelled.
    shown.push_back(request);
    if (answer <= 0) return false;
    request.quarterTempo = answer;
    if (visibility >= 0) request.visibility = visibility;
    return true;
  }
  bool RunAutomaticDrumTrack(CDrumPattern& pattern) override {
    // Counted before the answer runs, so a cancelled dialog is counted too and a callback that
    // clears the pattern does not affect the number.
    shownPatterns.push_back(pattern.Items().size());
    if (!drumAnswer) return false;
    drumAnswer(pattern);
    return true;
  }
  bool RunDrumSetDialog(uint8_t* record) override {
    if (!drumSetAnswer) return false;
    record[0] = drumSetAnswer;
    return true;
  }
  std::vector<TempoRequest> shown;
  int answer = 0;       // 0: Cancel
  int visibility = -1;  // the box's answer; -1 as shown
  std::vector<size_t> shownPatterns;                   // the item counts the drum track dialog got
  std::function<void(CDrumPattern&)> drumAnswer;       // null: Cancel
  uint8_t drumSetAnswer = 0;                           // 0: Cancel, else the first key
};

class DocPlayback : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    // Saved before the document is opened: if the assertion below fails, the test body is skipped
    // but TearDown still runs and needs a valid copy to put back.
    savedDocument_ = theScoreDocumentSettings;
    doc = Open(WriteFixture());
    ASSERT_NE(doc, nullptr);
  }
  void TearDown() override {
    theScoreDocumentSettings = savedDocument_;
    ScoreDocTest::TearDown();
  }
  ScoreHeader* Header() { return doc->GetScore()->GetHeader(); }
  // Every note record of the score, in score order (row 0 is put back afterwards).
  void ForEachNote(const std::function<void(uint8_t*)>& fn) {
    ScoreHeader* h = Header();
    CursorPosition saved{};
    const bool restore = CursorSavePosition(h, 0, &saved) != 0;
    // Each level is entered from the position set by the one outside it, so the nesting order
    // matters. A loop ends when its enter call no longer returns a positive value.
    for (int part = 0; CursorEnterPart(h, 0, part) > 0; ++part)
      for (int page = 0; CursorEnterPage(h, 0, page) > 0; ++page)
        for (int system = 0; CursorEnterSystem(h, 0, system) > 0; ++system)
          for (int staff = 0; CursorEnterStaff(h, 0, staff) > 0; ++staff)
            ForEachRecord(CursorStream(h, 0), 0, [&](int, uint8_t* r) {
              if (TagIs(r, "not~")) fn(r);
              return true;
            });
    if (restore) CursorRestorePosition(h, 0, &saved);
  }
  std::vector<int> Velocities() {
    std::vector<int> v;
    ForEachNote([&](uint8_t* n) { v.push_back(n[note::kVelocity]); });
    return v;
  }

  TempoMidi midi;
  // Declared after the fake it points to, because members are destroyed in reverse order and the
  // guard must go first. The dialogs pair below follows the same order. Both are in place before
  // SetUp opens the document.
  ScopedService<ScoreMidiService> midiInstalled{SetScoreMidiService, &midi};
  TempoDialogs tempoDialogs;
  ScopedService<ScoreDialogsService> tempoDialogsInstalled{SetScoreDialogsService, &tempoDialogs};
  CEMFDoc* doc = nullptr;

 private:
  ScoreDocumentSettings savedDocument_{};
};

TEST_F(DocPlayback, NormalisingVelocitiesPullsThemToTheMiddle) {
  // Alternately 20 and 100: the middle is 60.
  int i = 0;
  // The first note gets 20, the second 100, and so on. The assertion below requires two notes so
  // that both values occur.
  ForEachNote([&](uint8_t* n) { n[note::kVelocity] = (i++ % 2) ? 100 : 20; });
  ASSERT_GE(i, 2) << "the fixture has notes";
  const std::vector<int> before = Velocities();
  // The accepted range excludes both ends: 0 and 1 are refused just like values beyond them, with
  // a result of 0 and no velocity touched.
  for (double outside : {0.0, 1.0, -0.2, 1.2}) {
    EXPECT_EQ(doc->NormalizeVelocities(outside), 0) << outside;
    EXPECT_EQ(Velocities(), before) << outside;
  }
  ASSERT_TRUE(DispatchCommand(*doc, 33143));  // 80 %
  std::vector<int> want;
  // Only 20 and 100 occur here, so two results suffice. The low notes rise by 32 and the high ones
  // fall by 31, so one expected value cannot be derived by mirroring the other.
  for (int v : before) want.push_back(v == 20 ? 52 : 69);
  EXPECT_EQ(Velocities(), want);
  EXPECT_TRUE(doc->IsModified());
  // One undo step gives the velocities back.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Velocities(), before);
  // Equal velocities: nothing changes and nothing is left to undo from it.
  ForEachNote([](uint8_t* n) { n[note::kVelocity] = 70; });
  // The earlier edits may have left the flag set; clearing it makes the check below speak for this
  // call alone.
  doc->SetModifiedFlag(false);
  EXPECT_EQ(doc->NormalizeVelocities(0.4), 0);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(Velocities(), std::vector<int>(before.size(), 70));
}

TEST_F(DocPlayback, ResetVelocityGivesEveryNote85) {
  // Two different starting values, neither equal to the default, show that the command writes both
  // bytes.
  ForEachNote([](uint8_t* n) { n[note::kByte13] = 30, n[note::kVelocity] = 110; });
  ASSERT_TRUE(DispatchCommand(*doc, 32991));
  ForEachNote([](uint8_t* n) {
    EXPECT_EQ(n[note::kByte13], note::kDefaultVelocity);
    EXPECT_EQ(n[note::kVelocity], note::kDefaultVelocity);
  });
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocPlayback, TempoDialogHonoursTheMarksVisibility) {
  struct Case {
    const char* name;
    // The sign carries visibility and the magnitude carries the tempo, so -100 is a hidden mark at
    // 100.
    int16_t tempo;   // negative: the mark is hidden
    int answer;      // 0: Cancel
    int visibility;  // the box as the user leaves it; -1 untouched
    int16_t want;
    bool undoStep;
  };
  // An undo step is expected when the mark is visible before or after the change. Going from -100
  // to -90 stays hidden throughout and leaves none, while -100 to 60 and 100 to -80 each leave
  // one.
  const Case cases[] = {
      {"cancelled", 100, 0, -1, 100, false},
      {"hidden mark", -100, 90, -1, -90, false},
      {"shown mark", 100, 72, -1, 72, true},
      {"shown mark unticked: hidden, laid out again", 100, 80, 0, -80, true},
      {"hidden mark ticked: shown", -100, 60, 1, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Header()->tempo = c.tempo;
    Header()->tempoBeat = 4;
    midi.openingTempos.clear();
    midi.renders.clear();
    tempoDialogs.answer = c.answer;
    tempoDialogs.visibility = c.visibility;
    // Taken before the command because earlier cases may already have left something to undo; the
    // hidden case can therefore only check that this state stays the same.
    const int couldUndo = StoreCanUndo(doc->GetStore());
    doc->SetModifiedFlag(false);
    ASSERT_TRUE(DispatchCommand(*doc, 32889));
    ASSERT_FALSE(tempoDialogs.shown.empty());
    EXPECT_EQ(tempoDialogs.shown.back().tempo, c.tempo < 0 ? -c.tempo : c.tempo) << "the dialog shows the magnitude";
    EXPECT_EQ(tempoDialogs.shown.back().visibility, c.tempo < 0 ? 0 : 1) << "the mark's shown state";
    EXPECT_EQ(Header()->tempo, c.want);
    if (!c.answer) {
      EXPECT_TRUE(midi.openingTempos.empty());
      EXPECT_FALSE(doc->IsModified());
      continue;
    }
    // Playback gets the positive tempo even when the header stores it negated: in the hidden case
    // the header holds -90 and the partner gets 90.
    EXPECT_EQ(midi.openingTempos, std::vector<int>{c.answer}) << "the partner's opening tempo";
    EXPECT_EQ(midi.renders, std::vector<int>{256}) << "row 0 rendered once, all of it";
    EXPECT_TRUE(doc->IsModified());
    if (c.undoStep) {
      ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
      // The sign comes back too, so the mark ticked visible at 60 returns to hidden at -100.
      EXPECT_EQ(Header()->tempo, c.tempo) << "undo gives the old tempo back";
    } else {
      EXPECT_EQ(StoreCanUndo(doc->GetStore()), couldUndo) << "no undo step";
    }
  }
}

TEST_F(DocPlayback, AutomaticDrumTrackAndDrumSetRenderAgainOnOk) {
  doc->GetScore()->DrumPattern().InsertStyleRange("Rock", 2, 5);
  // The cases share one document and must keep their order: the third clears the pattern, which is
  // why the item count drops from 3 to 1 there and stays at 1 for the drum set cases.
  const struct {
    const char* name;
    unsigned command;
    std::function<void()> answer;
    std::vector<int> renders;
    bool modified;
    size_t items;
  } cases[] = {
      {"Cancel changes nothing", 33174, [&] { tempoDialogs.drumAnswer = nullptr; }, {}, false, 3},
      {"OK without a change still renders and marks the score modified", 33174,
       [&] { tempoDialogs.drumAnswer = [](CDrumPattern&) {}; }, {256}, true, 3},
      {"OK takes the dialog's pattern", 33174, [&] { tempoDialogs.drumAnswer = [](CDrumPattern& p) { p.Clear(); }; },
       {256}, true, 1},
      {"Drum Set Cancel", 32789, [&] { tempoDialogs.drumSetAnswer = 0; }, {}, false, 1},
      {"Drum Set OK renders from row 1", 32789, [&] { tempoDialogs.drumSetAnswer = 77; }, {1 << 16 | 256}, false, 1},
  };
  // TearDown restores only the score document settings, so this global is saved and put back by
  // the test itself.
  const DrumSetSettings savedSet = theDrumSetSettings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.answer();
    midi.renders.clear();
    doc->SetModifiedFlag(false);
    ASSERT_TRUE(DispatchCommand(*doc, c.command));
    EXPECT_EQ(midi.renders, c.renders);
    // Accepting the drum set leaves the flag clear although it renders: the choice goes into the
    // global settings, not into the score.
    EXPECT_EQ(doc->IsModified(), c.modified);
    EXPECT_EQ(doc->GetScore()->DrumPattern().Items().size(), c.items);
  }
  EXPECT_EQ(tempoDialogs.shownPatterns, (std::vector<size_t>{3, 3, 3})) << "the dialog gets the document's pattern";
  EXPECT_EQ(theDrumSetSettings.bytes[0], 77);
  theDrumSetSettings = savedSet;
}

TEST_F(DocPlayback, SoundToneAndExportCommands) {
  // Reads the 16-bit little-endian word at byte 38 of the settings, so the later comparison covers
  // its neighbouring bits as well as the toggled one.
  const uint16_t word = GetLE16(reinterpret_cast<uint8_t*>(&theScoreDocumentSettings) + 38);
  const bool tone = CEMFDoc::SoundToneWhenInserting();
  ASSERT_TRUE(DispatchCommand(*doc, 32790));
  EXPECT_NE(CEMFDoc::SoundToneWhenInserting(), tone);
  EXPECT_EQ(GetLE16(reinterpret_cast<uint8_t*>(&theScoreDocumentSettings) + 38), word ^ 0x80)
      << "only bit 0x80 changes";
  // After one toggle the menu check must be the opposite of the starting state, whichever that
  // was; the second dispatch then brings the setting back.
  EXPECT_EQ(UpdateCommand(*doc, 32790).Check(), tone ? 0 : 1);
  ASSERT_TRUE(DispatchCommand(*doc, 32790));
  EXPECT_EQ(CEMFDoc::SoundToneWhenInserting(), tone);
  // The export writes the partner as format 1.
  EXPECT_EQ(doc->ExportMidiFile(dir.file("Song.mid")), 1);
  EXPECT_EQ(midi.exports, std::vector<QString>{dir.file("Song.mid") + " 2"});
  // With writing switched off in the fake, the export has to report 0 instead of 1.
  midi.writes = false;
  EXPECT_EQ(doc->ExportMidiFile(dir.file("Other.mid")), 0);
}

}  // namespace
