// The recognition options against the score document settings: each control's bit or field on load
// and on store, with the quirks (heavy beams never loaded, bit 2 stored 0, hymnal fonts loaded
// unchecked, the pass mode stored 0, an unknown fretboard string count stored 0); the dependent
// controls; OK and Cancel both store the options chosen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "settings/settings_records.h"
#include "image/document/recognition_options.h"
#include "platform/ui/modal.h"

namespace {

namespace ids = recognition_option_ids;
namespace fields = recognition_option_fields;

// The cases drive the options dialog through the global theScoreDocumentSettings. Each one writes
// flag bits or raw bytes into the record, builds a CRecognitionOptionsDlg that must show them,
// works its controls and reads the record again after ExchangeRecognitionOptions or RunModal. The
// settings have to be written before the dialog is constructed, since the controls are checked
// with no load call in between. Widgets are found by object name, which is the control's id in
// decimal. The record is shared by the whole process, so the fixture puts it back after each case.
uint8_t* rotBytes() { return reinterpret_cast<uint8_t*>(&theScoreDocumentSettings); }
// findChild gives null when no child has this name and type, so a wrong id shows up as a null
// pointer here.
QCheckBox* rotCheck(QWidget& d, int id) { return d.findChild<QCheckBox*>(QString::number(id)); }
QComboBox* rotCombo(QWidget& d, int id) { return d.findChild<QComboBox*>(QString::number(id)); }

class RecognitionOptions : public testing::Test {
 protected:
  // The whole record is copied, because the cases also write single bytes of it through
  // rotBytes().
  void SetUp() override { saved_ = theScoreDocumentSettings; }
  void TearDown() override { theScoreDocumentSettings = saved_; }
  ScoreDocumentSettings saved_;
};

TEST_F(RecognitionOptions, EachControlLoadsAndStoresItsBit) {
  const struct {
    int bit, id;
    bool loaded;  // the box shows the bit
  } bits[] = {{1, ids::kEndings, true},  {4, ids::kText, true},    {7, ids::kTriplets, true},
              {3, ids::kHymnal, false},  {5, ids::kPedals, true},  {8, ids::kBowings, true},
              {9, ids::kImplied, true},  {11, ids::kLyricsUnderLast, true}};
  for (const auto& b : bits) {
    SCOPED_TRACE(b.bit);
    // Bits 6 and 10 are set beside the bit under test to show that a store leaves them alone. For
    // bit 4 the value is 0x10 | 0x40 | 0x400 = 0x450.
    theScoreDocumentSettings.recognitionFlags = static_cast<uint16_t>(1u << b.bit | 1u << 6 | 1u << 10);
    CRecognitionOptionsDlg dialog;
    ASSERT_NE(rotCheck(dialog, b.id), nullptr);
    EXPECT_EQ(rotCheck(dialog, b.id)->isChecked(), b.loaded);
    // Needed for the hymnal box, which loads unchecked: without the tick the store would clear bit
    // 3. The other boxes are ticked already.
    rotCheck(dialog, b.id)->setChecked(true);
    ExchangeRecognitionOptions(&dialog, true);
    EXPECT_EQ(theScoreDocumentSettings.recognitionFlags, 1u << b.bit | 1u << 6 | 1u << 10)
        << "only its bit; bits 6 and 10 unchanged";
  }
  // Bit 2 has no control: the store clears it. Heavy beams are stored but never loaded.
  theScoreDocumentSettings.recognitionFlags = 0x0004;
  // Both bytes start non-zero, so the zeros expected below can only come from the store.
  rotBytes()[fields::kHeavyBeams] = 1;
  rotBytes()[fields::kPassMode] = 4;
  CRecognitionOptionsDlg dialog;
  EXPECT_FALSE(rotCheck(dialog, ids::kHeavyBeams)->isChecked());
  ExchangeRecognitionOptions(&dialog, true);
  EXPECT_EQ(theScoreDocumentSettings.recognitionFlags, 0);
  EXPECT_EQ(rotBytes()[fields::kHeavyBeams], 0);
  EXPECT_EQ(rotBytes()[fields::kPassMode], 0);
}

TEST_F(RecognitionOptions, CombosAndTheFretboardStrings) {
  rotBytes()[fields::kJoinOffsetVoices] = 3;
  rotBytes()[fields::kTextLanguage] = 2;
  rotBytes()[fields::kPartLinking] = 1;
  const struct {
    int strings, index, stored;
    bool shown;
  } cases[] = {{10, 0, 10, true}, {5, 3, 5, true}, {7, -1, 0, true}, {0, 0, 0, false}};
  // 10 strings select entry 0 and 5 strings entry 3. 7 has no entry, so the index is -1 and 0 is
  // stored. 0 hides the combo and stays 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strings);
    rotBytes()[fields::kFretboardStrings] = static_cast<uint8_t>(c.strings);
    CRecognitionOptionsDlg dialog;
    EXPECT_EQ(rotCombo(dialog, ids::kJoinOffsetVoices)->currentIndex(), 3);
    EXPECT_EQ(rotCombo(dialog, ids::kTextLanguage)->currentIndex(), 2);
    EXPECT_EQ(rotCombo(dialog, ids::kPartLinking)->currentIndex(), 1);
    // The dialog is not shown here, so isVisible() would be false for the combo in each case;
    // isHidden() tells whether it was hidden itself.
    EXPECT_EQ(rotCombo(dialog, ids::kFretboardStrings)->isHidden(), !c.shown);
    if (c.shown) {
      EXPECT_EQ(rotCombo(dialog, ids::kFretboardStrings)->currentIndex(), c.index);
    }
    ExchangeRecognitionOptions(&dialog, true);
    EXPECT_EQ(rotBytes()[fields::kFretboardStrings], c.stored);
    EXPECT_EQ(rotBytes()[fields::kJoinOffsetVoices], 3);
  }
}

TEST_F(RecognitionOptions, DependentsFollowTextAndTripletsAndCancelKeepsTheChanges) {
  theScoreDocumentSettings.recognitionFlags = 0;
  CRecognitionOptionsDlg dialog;
  EXPECT_FALSE(rotCheck(dialog, ids::kImplied)->isEnabled());
  EXPECT_FALSE(rotCheck(dialog, ids::kLyricsUnderLast)->isEnabled());
  EXPECT_FALSE(rotCombo(dialog, ids::kTextLanguage)->isEnabled());
  // click() acts like the user's mouse and also emits clicked(), which setChecked() does not.
  rotCheck(dialog, ids::kTriplets)->click();
  EXPECT_TRUE(rotCheck(dialog, ids::kImplied)->isEnabled());
  rotCheck(dialog, ids::kText)->click();
  EXPECT_TRUE(rotCheck(dialog, ids::kLyricsUnderLast)->isEnabled());
  EXPECT_TRUE(rotCombo(dialog, ids::kTextLanguage)->isEnabled());
  if (const QByteArray folder = qgetenv("ORVANTA_PICTURES"); !folder.isEmpty())
    dialog.grab().save(QString::fromLocal8Bit(folder) + "/recognition_options.png");
  // The script must be pushed before RunModal, as it is what closes the dialog.
  PushModalScript([](QDialog& d) { d.reject(); });
  EXPECT_EQ(RunModal(dialog), QDialog::Rejected);
  EXPECT_EQ(theScoreDocumentSettings.recognitionFlags, 1u << 4 | 1u << 7) << "Cancel keeps the changed options";
  // The same dialog runs a second time and still has both boxes ticked from the first run. This
  // click unticks the text box, so only bit 7 remains.
  rotCheck(dialog, ids::kText)->click();
  PushModalScript([](QDialog& d) { d.accept(); });
  EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_EQ(theScoreDocumentSettings.recognitionFlags, 1u << 7);
}

}  // namespace
