// The Note Properties dialog: tabs from the stem's bytes, the settings bytes OK stores, the beam
// side, the defaults (changed on OK only), and the service writing one stem or every stem of a
// score.
#include "score/engine/stem_prop_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <cstring>

#include "platform/ui/modal.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/tests/score_fixture.h"
#include "score/tools/tests/dialog_test.h"
#include "settings/settings_records.h"

namespace {

// Takes stem records through the Note Properties dialog and checks the bytes that come out.
// MakeStem builds a record from these few bytes, the dialog loads it and chooses its tabs, a
// queued script plays the user, and the values are written back to the record. Further tests go
// through StemPropertiesRun, which opens the dialog on a record and then applies the result to a
// score in a separate step. The default values are global settings, so the fixture for the dialog
// tests saves and restores them.
struct StemBytes {
  uint8_t articulations = 0, fermata = 0, beams = 0;
  uint8_t settings[4] = {72, 25, 50, 25};
};

std::array<uint8_t, stem::kSize> MakeStem(const StemBytes& b) {
  std::array<uint8_t, stem::kSize> r{};
  // Copies the four tag characters without a terminating zero; the other bytes not set below stay
  // zero.
  std::memcpy(r.data(), "stem", 4);
  r[stem::kArticulations] = b.articulations;
  r[stem::kFermataBowing] = b.fermata;
  r[stem::kBeamLines] = b.beams;
  // The four settings lie next to each other from the staccato byte on, so a kind's value is found
  // at that offset plus the kind number.
  std::memcpy(r.data() + stem::kStaccatoPlayback, b.settings, 4);
  return r;
}

QStringList TabTexts(const CStemPropDlg& d) {
  QStringList texts;
  for (int i = 0; i < d.Tabs()->count(); ++i) texts << d.Tabs()->tabText(i);
  return texts;
}

template <class W>
W* StemControl(QDialog& d, int id) {
  // Controls carry their decimal id as object name. The result is null if no child has both that
  // name and the type W.
  return d.findChild<W*>(QString::number(id));
}

class StemProperties : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The whole settings record is saved because OK after a reset writes new defaults into it. The
    // values set below give each test the same start.
    saved_ = theScoreDocumentSettings;
    const uint8_t defaults[4] = {72, 25, 50, 25};
    std::memcpy(theScoreDocumentSettings.articulationValues, defaults, 4);
  }
  void TearDown() override {
    theScoreDocumentSettings = saved_;
    DialogTest::TearDown();
  }
  ScoreDocumentSettings saved_{};
};

}  // namespace

TEST_F(StemProperties, TabsFollowTheStemsBytes) {
  const struct {
    const char* name;
    // Articulation bits choose tabs, and several bits may share one: 0x18 gives Tenuto and
    // Accents. The beam byte holds one count in each half: 0x21 is uneven and gives a Beam tab,
    // while equal counts (0x22) or an empty side (0x20) give none.
    StemBytes bytes;
    QStringList tabs;
  } cases[] = {
      {"staccato only", {0x80, 0, 0}, {"Staccato"}},
      {"tenuto, fermata and accent", {0x18, 0x02, 0}, {"Tenuto", "Fermata", "Accents"}},
      {"soft accent and uneven beams", {0x02, 0, 0x21}, {"Accents", "Beam"}},
      {"even beams, nothing else", {0, 0, 0x22}, {}},
      {"one-sided beam", {0, 0, 0x20}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CStemPropDlg dialog;
    const auto rec = MakeStem(c.bytes);
    dialog.LoadFromStem(rec.data());
    EXPECT_EQ(TabTexts(dialog), c.tabs);
    EXPECT_EQ(dialog.TabCount(), c.tabs.size());
  }
  // No tab: the service opens nothing.
  auto rec = MakeStem({0, 0, 0x11});
  bool all = false;
  EXPECT_FALSE(StemPropertiesRun().RunStemDialog(rec.data(), &all));
  EXPECT_TRUE(ModalLog().isEmpty());
}

TEST_F(StemProperties, OkStoresTheSettingsBytes) {
  const struct {
    const char* name;
    StemBytes bytes;
    int tab, slider;
    bool dontUse;
    int kind;
    // Tenuto and accent are stored as the part above 100 %, so 125 becomes 25 and 200 becomes 100.
    // Staccato and fermata are stored as shown. Not used adds the high bit and keeps the value: 72
    // + 128 = 200, or 0xC8.
    uint8_t stored;
  } cases[] = {
      {"tenuto 125 %", {0x10}, 0, 125, false, CStemPropDlg::kTenuto, 25},
      {"accent 200 %", {0x04}, 0, 200, false, CStemPropDlg::kAccent, 100},
      {"staccato 72 not used", {0x40}, 0, 72, true, CStemPropDlg::kStaccato, 0xC8},
      {"fermata 30", {0x00, 0x01}, 0, 30, false, CStemPropDlg::kFermata, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CStemPropDlg dialog;
    auto rec = MakeStem(c.bytes);
    dialog.LoadFromStem(rec.data());
    // The script is queued first, because RunModal returns only after the dialog has closed.
    PushModalScript([&](QDialog& d) {
      auto& dlg = static_cast<CStemPropDlg&>(d);
      dlg.ShowTab(c.tab);
      dlg.Slider()->setValue(c.slider);
      if (c.dontUse) StemControl<QCheckBox>(d, CStemPropDlg::IDC_DONT_USE)->click();
      EXPECT_EQ(dlg.Slider()->isEnabled(), !c.dontUse);
      PressOk(d);
    });
    ASSERT_EQ(RunModal(dialog), QDialog::Accepted);
    // The dialog keeps the values after closing; they reach the record through this call.
    dialog.WriteToStem(rec.data());
    EXPECT_EQ(rec[stem::kStaccatoPlayback + static_cast<size_t>(c.kind)], c.stored);
  }
}

TEST_F(StemProperties, BeamSideSwapsTheCounts) {
  CStemPropDlg dialog;
  auto rec = MakeStem({0, 0, 0x21});
  dialog.LoadFromStem(rec.data());
  PushModalScript([](QDialog& d) {
    EXPECT_TRUE(StemControl<QRadioButton>(d, CStemPropDlg::IDC_LEFT_BEAM)->isChecked());
    EXPECT_TRUE(StemControl<QSlider>(d, CStemPropDlg::IDC_SLIDER)->isHidden());
    StemControl<QRadioButton>(d, CStemPropDlg::IDC_RIGHT_BEAM)->click();
    PressOk(d);
  });
  ASSERT_EQ(RunModal(dialog), QDialog::Accepted);
  dialog.WriteToStem(rec.data());
  // The two halves of the byte change places: 0x21 with the left side chosen becomes 0x12 with the
  // right.
  EXPECT_EQ(rec[stem::kBeamLines], 0x12);
}

TEST_F(StemProperties, ResetDefaultsTakesEffectOnOkOnly) {
  // The stored default 80 differs from the stem's 40 and the built-in 50, so each slider value
  // below tells where it came from.
  theScoreDocumentSettings.articulationValues[CStemPropDlg::kFermata] = 80;
  auto rec = MakeStem({0, 0x01, 0, {72, 25, 40, 25}});
  bool all = false;
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CStemPropDlg&>(d);
    StemControl<QPushButton>(d, CStemPropDlg::IDC_RESET)->click();
    EXPECT_EQ(dlg.Slider()->value(), 40) << "the slider stays";
    d.reject();
  });
  EXPECT_FALSE(StemPropertiesRun().RunStemDialog(rec.data(), &all));
  EXPECT_EQ(theScoreDocumentSettings.articulationValues[CStemPropDlg::kFermata], 80) << "Cancel keeps the default";

  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CStemPropDlg&>(d);
    StemControl<QPushButton>(d, CStemPropDlg::IDC_BACK)->click();
    EXPECT_EQ(dlg.Slider()->value(), 80) << "the stored default before the reset";
    // Reset changes only the dialog's working defaults, and Back loads the working default into
    // the slider. Hence Back gives 80 before the reset and 50 after it, and the global settings
    // follow on OK.
    StemControl<QPushButton>(d, CStemPropDlg::IDC_RESET)->click();
    StemControl<QPushButton>(d, CStemPropDlg::IDC_BACK)->click();
    EXPECT_EQ(dlg.Slider()->value(), 50) << "the built-in value after it";
    PressOk(d);
  });
  EXPECT_TRUE(StemPropertiesRun().RunStemDialog(rec.data(), &all));
  EXPECT_EQ(theScoreDocumentSettings.articulationValues[CStemPropDlg::kFermata], 50);
  EXPECT_FALSE(all);
}

class StemPropertiesOnScore : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    // This fixture does not derive from DialogTest, so it clears the queue of modal scripts
    // itself.
    ClearModalScripts();
  }
  void TearDown() override {
    ClearModalScripts();
    ScoreFixture::TearDown();
  }
  // Offsets of row 0's stems.
  std::vector<int> Stems(ScoreHeader* h) {
    std::vector<int> at;
    ForEachRecord(CursorStream(h, 0), 0, [&](int offset, uint8_t* rec) {
      if (TagIs(rec, "stem")) at.push_back(offset);
      // Returning true continues the walk, so the list holds every stem of the stream and not just
      // the first.
      return true;
    });
    return at;
  }
};

TEST_F(StemPropertiesOnScore, ApplyToAllWritesEveryStemAndOneStemOnlyItself) {
  CEMFScore score(store);
  ASSERT_TRUE(BuildFixtureScore(score));
  ScoreHeader* h = score.GetHeader();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  std::vector<int> stems = Stems(h);
  ASSERT_GE(stems.size(), 2u);
  // The single stem comes first with 40, then all stems with 30, so the second pass cannot succeed
  // on values left by the first.
  for (bool applyAll : {false, true}) {
    SCOPED_TRACE(applyAll ? "apply to all" : "one stem");
    uint8_t* clicked = score.RecordAt(0, stems[0]);
    // Sets a staccato bit so that the dialog has a tab to show; without one RunStemDialog would
    // open nothing and return false.
    clicked[stem::kArticulations] = 0x40;
    const uint8_t other = score.RecordAt(0, stems[1])[stem::kStaccatoPlayback];
    uint8_t copy[stem::kSize];
    // The dialog works on a copy, so the score changes only through ApplyStemValues.
    std::memcpy(copy, clicked, sizeof copy);
    PushModalScript([&](QDialog& d) {
      static_cast<CStemPropDlg&>(d).Slider()->setValue(applyAll ? 30 : 40);
      if (applyAll) StemControl<QCheckBox>(d, CStemPropDlg::IDC_APPLY_ALL)->click();
      PressOk(d);
    });
    bool all = false;
    StemPropertiesRun run;
    ASSERT_TRUE(run.RunStemDialog(copy, &all));
    EXPECT_EQ(all, applyAll);
    const int changed = run.ApplyStemValues(score, stems[0], all);
    EXPECT_EQ(CursorGetStaffIndex(h, 0), 0) << "row 0 stays on the clicked staff";
    EXPECT_EQ(score.RecordAt(0, stems[0])[stem::kStaccatoPlayback], applyAll ? 30 : 40);
    EXPECT_EQ(score.RecordAt(0, stems[1])[stem::kStaccatoPlayback], applyAll ? 30 : other);
    if (applyAll) {
      // The count covers stems beyond the staff of row 0, so it must exceed the number found
      // there.
      EXPECT_GT(changed, static_cast<int>(stems.size()));
    } else {
      EXPECT_EQ(changed, 1);
    }
  }
}
