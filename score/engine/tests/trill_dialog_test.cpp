// The Trill Properties dialog: presets from a trill byte, the enabling of the permutation value, and
// what OK writes back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "settings/settings_records.h"
#include "score/engine/trill_dialog.h"

namespace {

// Finds a control by its numeric id, which the dialog keeps as the object name in text form.
// findChild gives null when no child of type T has that name, so both the id and the type must
// match.
template <class T>
T* Control(QDialog& dialog, int id) {
  return dialog.findChild<T*>(QString::number(id));
}

// A reference into the global settings, so a write outlasts the dialog. The tests save the byte
// first and put it back at the end.
uint8_t& TrillDefault() { return reinterpret_cast<uint8_t*>(&theScoreDocumentSettings)[98]; }

TEST(TrillPropDlg, PresetsEnablingAndTheByteBuilt) {
  struct Case {
    uint8_t style;
    int radio;  // control of the preset choice
    bool sliderEnabled;
  };
  // 0x85 is bit 7 plus 5 and 0x4A is bit 6 plus 10. 0x07 has neither bit: its slider is off, yet
  // the 7 is still shown and written back.
  const Case cases[] = {{0x85, 1180, true}, {0x4A, 1181, true}, {0x07, 1179, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    CTrillPropDlg dialog(TrillValuesFromStyle(c.style));
    EXPECT_TRUE(Control<QRadioButton>(dialog, c.radio)->isChecked());
    EXPECT_EQ(Control<QSlider>(dialog, 1156)->isEnabled(), c.sliderEnabled);
    EXPECT_EQ(Control<QLineEdit>(dialog, 1185)->text().toInt(), c.style & 0x3F);
    EXPECT_EQ(TrillStyleFromValues(dialog.Values()), c.style);
  }
}

TEST(TrillPropDlg, ChoiceTwoWithTenAndTheFutureFilesDefault) {
  const uint8_t saved = TrillDefault();
  TrillDefault() = 0x84;
  CTrillPropDlg dialog(TrillValuesFromStyle(0x85));
  Control<QRadioButton>(dialog, 1181)->click();
  Control<QSlider>(dialog, 1156)->setValue(10);
  EXPECT_EQ(Control<QLineEdit>(dialog, 1185)->text(), QStringLiteral("10"));
  // Bit 6 for choice 1181 plus the slider's 10: 0x40 + 0x0A = 0x4A.
  EXPECT_EQ(TrillStyleFromValues(dialog.Values()), 0x4A);
  dialog.accept();
  EXPECT_EQ(TrillDefault(), 0x84) << "the default stays without its check box";
  Control<QCheckBox>(dialog, 1178)->setChecked(true);
  dialog.accept();
  EXPECT_EQ(TrillDefault(), 0x4A);
  // This click writes the default at once, without accept().
  Control<QPushButton>(dialog, 1165)->click();
  EXPECT_EQ(TrillDefault(), kResetTrillSetting);
  Control<QRadioButton>(dialog, 1179)->click();
  // The reset byte is bit 7 plus 4, so loading it moves the choice from 1179 to 1180.
  Control<QPushButton>(dialog, 1164)->click();
  EXPECT_TRUE(Control<QRadioButton>(dialog, 1180)->isChecked()) << "back to the default's variable duration";
  EXPECT_EQ(Control<QSlider>(dialog, 1156)->value(), 4);
  TrillDefault() = saved;
}

}  // namespace

TEST(TrillPropDlg, BothKindBitsReadAsVariableAndResetSurvivesCancel) {
  const uint8_t saved = TrillDefault();
  CTrillPropDlg dialog(TrillValuesFromStyle(0xC4));
  EXPECT_TRUE(Control<QRadioButton>(dialog, 1180)->isChecked()) << "bit 7 wins";
  EXPECT_EQ(Control<QSlider>(dialog, 1156)->value(), 4);
  // Differs from the reset byte, so the 0x84 read after reject() must come from the button.
  TrillDefault() = 0x21;
  Control<QPushButton>(dialog, 1165)->click();
  dialog.reject();
  EXPECT_EQ(TrillDefault(), 0x84);
  TrillDefault() = saved;
}
