// The unify dialogs' flags and choices, and the voice colour lists: standard items, "Other...", the
// reset to the defaults or to voice 1's colour, and the settings indexes OK writes.
#include <QCheckBox>
#include <QColorDialog>
#include <QRadioButton>

#include "platform/bytes.h"
#include "score/tools/tests/dialog_test.h"
#include "score/tools/unify_dialogs.h"
#include "score/tools/voice_colors_dialog.h"
#include "settings/settings_records.h"

namespace {

template <class W>
W* UnifyControl(QDialog& d, int id) {
  return d.findChild<W*>(QString::number(id));
}

// Reads the settings record as an array of 32-bit words, so an index is a word offset: 18 is byte
// 72. The reference writes straight into the global record.
uint32_t& ViewColor(int index) { return reinterpret_cast<uint32_t*>(&theScoreViewSettings)[index]; }

using UnifyDialogs = DialogTest;

TEST_F(UnifyDialogs, AfterRecognitionGivesThreeTwoAndClearsShowAgain) {
  // Bit 0 is the answer and bit 1 asks again, so Yes with the box ticked gives 3 without bit 1,
  // which is 1. The input 0 shows that bit 1 is set as the dialog opens, whatever came in.
  const struct {
    int in;
    bool yes, dontShow;
    int out;
  } cases[] = {{1, true, false, 3}, {0, false, false, 2}, {3, true, true, 1}, {2, false, true, 0}};
  for (const auto& c : cases) {
    CUnifyAfterRecognitionDlg dialog(c.in);
    EXPECT_EQ(UnifyControl<QRadioButton>(dialog, 1188)->isChecked(), (c.in & 1) != 0);
    EXPECT_EQ(dialog.m_nFlags & 2, 2);
    UnifyControl<QRadioButton>(dialog, c.yes ? 1188 : 1189)->setChecked(true);
    UnifyControl<QCheckBox>(dialog, 1187)->setChecked(c.dontShow);
    PressOk(dialog);
    EXPECT_EQ(dialog.m_nFlags, c.out) << c.in;
  }
}

TEST_F(UnifyDialogs, UnifyScoreEnablesEachBasisWithItsBox) {
  CUnifyScoreDlg dialog{UnifyScoreChoice{}};
  EXPECT_TRUE(UnifyControl<QRadioButton>(dialog, 1057)->isChecked());
  EXPECT_TRUE(UnifyControl<QRadioButton>(dialog, 1056)->isEnabled());
  EXPECT_FALSE(UnifyControl<QRadioButton>(dialog, 1058)->isEnabled());
  // setChecked emits toggled, which switches the two pairs of basis buttons over before they are
  // looked at.
  UnifyControl<QCheckBox>(dialog, 1040)->setChecked(false);
  UnifyControl<QCheckBox>(dialog, 1041)->setChecked(true);
  EXPECT_FALSE(UnifyControl<QRadioButton>(dialog, 1057)->isEnabled());
  EXPECT_TRUE(UnifyControl<QRadioButton>(dialog, 1059)->isEnabled());
  UnifyControl<QRadioButton>(dialog, 1059)->setChecked(true);
  UnifyControl<QCheckBox>(dialog, 1042)->setChecked(true);
  PressOk(dialog);
  EXPECT_FALSE(dialog.m_Choice.keyAndTime);
  EXPECT_TRUE(dialog.m_Choice.clefs);
  EXPECT_EQ(dialog.m_Choice.clefBasis, 1);
  EXPECT_TRUE(dialog.m_Choice.insertRests);
}

class VoiceColors : public DialogTest {
 protected:
  // OK writes into the global settings, so a copy is kept to undo that after each test.
  void SetUp() override {
    DialogTest::SetUp();
    saved_ = theScoreViewSettings;
  }
  void TearDown() override {
    theScoreViewSettings = saved_;
    DialogTest::TearDown();
  }
  ScoreViewSettings saved_;
};

TEST_F(VoiceColors, StandardColoursSelectTheirItemAndOthersTheLastOne) {
  ViewColor(18) = 0x0000FF;
  // The low byte is red: 0x123456 is red 0x56, green 0x34, blue 0x12. It is not a standard colour,
  // so it goes to the last of the ten items, index 9.
  ViewColor(19) = 0x123456;
  CVoiceColorsDlg dialog;
  EXPECT_EQ(dialog.List(0)->currentIndex(), 1);
  EXPECT_EQ(dialog.List(1)->currentIndex(), 9);
  EXPECT_EQ(dialog.List(1)->count(), 10);
  // "Other..." runs the colour dialog on the last item's colour.
  PushModalScript([](QDialog& d) {
    EXPECT_EQ(static_cast<QColorDialog&>(d).currentColor(), QColor(0x56, 0x34, 0x12));
    static_cast<QColorDialog&>(d).setCurrentColor(QColor(0x10, 0x20, 0x30));
    d.accept();
  });
  // Emitted by hand, since Qt's combo box sends activated only for a user's choice, not for an
  // index set by code.
  emit dialog.List(1)->activated(9);
  EXPECT_EQ(dialog.List(1)->GetColor(), 0x302010u);
  PressOk(dialog);
  EXPECT_EQ(ViewColor(19), 0x302010u);
  EXPECT_EQ(ViewColor(18), 0x0000FFu);
}

TEST_F(VoiceColors, ResetTakesTheDefaultsOrVoiceOnesColour) {
  // Each word gets its own grey, 18 giving 0x121212, so a value found later tells which word it
  // came from.
  for (int i = 15; i <= 25; ++i) ViewColor(i) = 0x010101 * static_cast<uint32_t>(i);
  CVoiceColorsDlg hidden(CVoiceColorsDlg::kHiddenTemplate);
  hidden.OnReset(Qt::NoModifier);
  PressOk(hidden);
  const uint32_t defaults[] = {0x0080C0, 0x808080, 0x800080, 0x00FFFF, 0xFFFF00};
  const int indexes[] = {15, 22, 23, 24, 25};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ViewColor(indexes[i]), defaults[i]) << indexes[i];
  EXPECT_EQ(ViewColor(18), 0x121212u) << "the voice colours are not the hidden dialog's";

  CVoiceColorsDlg voices;
  // With Shift and Control the reset copies voice 1's colour, word 18, to words 17 to 21. Word 15
  // keeps the default written through the first dialog, as this one leaves it alone.
  voices.OnReset(Qt::ShiftModifier | Qt::ControlModifier);
  PressOk(voices);
  for (int i = 17; i <= 21; ++i) EXPECT_EQ(ViewColor(i), 0x121212u) << i;
  EXPECT_EQ(ViewColor(15), 0x0080C0u);
}

}  // namespace
