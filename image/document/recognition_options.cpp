/*
 * Builds the recognition option controls and moves their values to and from
 * theScoreDocumentSettings, a global record. Controls are found by object name, which is their id
 * as a decimal string; one missing from a dialog is passed over on loading and reads as unchecked
 * on storing. The order is fixed: add the controls, load the record into them, then set which ones
 * are enabled. CRecognitionOptionsDlg does this in its constructor and stores on both ways out.
 */
#include "image/document/recognition_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/settings_records.h"

namespace {

namespace ids = recognition_option_ids;
namespace fields = recognition_option_fields;

// The constants in recognition_option_fields are byte offsets from the start of the record, so its
// layout must not change without them.
uint8_t* roBytes() { return reinterpret_cast<uint8_t*>(&theScoreDocumentSettings); }

QCheckBox* roCheck(QWidget* dialog, int id) { return dialog->findChild<QCheckBox*>(QString::number(id)); }
QComboBox* roCombo(QWidget* dialog, int id) { return dialog->findChild<QComboBox*>(QString::number(id)); }

bool roChecked(QWidget* dialog, int id) {
  const QCheckBox* box = roCheck(dialog, id);
  return box && box->isChecked();
}

void roSetChecked(QWidget* dialog, int id, bool on) {
  if (QCheckBox* box = roCheck(dialog, id)) box->setChecked(on);
}

// An index past the last item selects nothing (-1), so a stored value out of range cannot pick a
// wrong item.
void roSelect(QWidget* dialog, int id, int index) {
  if (QComboBox* combo = roCombo(dialog, id)) combo->setCurrentIndex(index < combo->count() ? index : -1);
}

// -1 for no selection or no combo; stored as a byte it becomes 255, which roSelect turns back into
// no selection.
int roSelection(QWidget* dialog, int id) {
  const QComboBox* combo = roCombo(dialog, id);
  return combo ? combo->currentIndex() : -1;
}

// The control of each flag bit, in the order the options store them.
constexpr struct {
  // bit is a bit number, not a mask: 4 stands for 0x10. Only storing uses the table; loading names
  // each bit itself, so a change here needs the same change there.
  int bit, id;
} kRoFlagControls[] = {{4, ids::kText},     {11, ids::kLyricsUnderLast}, {7, ids::kTriplets}, {9, ids::kImplied},
                       {2, ids::kBit2},     {3, ids::kHymnal},           {5, ids::kPedals},   {8, ids::kBowings}};

}  // namespace

// The dialog must already have a box layout, since the grid is added to that at the end.
void AddRecognitionOptionControls(QWidget* dialog) {
  auto* grid = new QGridLayout;
  const struct {
    int id;
    const char* text;
  } boxes[] = {{ids::kEndings, "&Endings"},      {ids::kText, "&Text"},       {ids::kTriplets, "Tri&plets"},
               {ids::kImplied, "&Implied"},      {ids::kHymnal, "&Hymnal Fonts"}, {ids::kPedals, "&Pedals"},
               {ids::kBowings, "&Bowings"},      {ids::kHeavyBeams, "Heavy &beams"},
               {ids::kLyricsUnderLast, "Lyrics Under Last Staff of Systems"}};
  int row = 0;
  for (const auto& b : boxes) {
    auto* box = new QCheckBox(QString::fromLatin1(b.text), dialog);
    box->setObjectName(QString::number(b.id));
    grid->addWidget(box, row / 2, row % 2);
    ++row;
    // clicked comes from the user only, not from setChecked, so callers must run
    // EnableDependentOptions themselves after loading.
    if (b.id == ids::kText || b.id == ids::kTriplets)
      QObject::connect(box, &QCheckBox::clicked, dialog, [dialog] { EnableDependentOptions(dialog); });
  }
  const struct {
    int id;
    const char* label;
    QStringList items;
  } combos[] = {
      {ids::kJoinOffsetVoices, "Join offset voices:",
       {"Never", "Within 1/8 of a notehead", "Within 1/4 of a notehead", "Within 1/2 of a notehead",
        "Within 3/4 of a notehead"}},
      {ids::kTextLanguage, "Text language:", {"Any language", "English", "French", "Dutch"}},
      {ids::kPartLinking, "Part linking:", {"Add new parts to top", "Add new parts to bottom"}},
      {ids::kFretboardStrings, "Fretboard strings:", {"10 ", "8", "6", "5", "4"}},
  };
  // Turns the box count into the next free grid row, rounding up: 9 boxes fill rows 0 to 4, so the
  // combos start at (9 + 1) / 2 = 5.
  row = (row + 1) / 2;
  for (const auto& c : combos) {
    auto* label = new QLabel(QString::fromLatin1(c.label), dialog);
    if (c.id == ids::kFretboardStrings) label->setObjectName(QString::number(ids::kFretboardLabel));
    auto* combo = new QComboBox(dialog);
    combo->setObjectName(QString::number(c.id));
    combo->addItems(c.items);
    grid->addWidget(label, row, 0);
    grid->addWidget(combo, row, 1);
    ++row;
  }
  if (auto* layout = qobject_cast<QBoxLayout*>(dialog->layout())) layout->addLayout(grid);
}

void ExchangeRecognitionOptions(QWidget* dialog, bool store) {
  uint8_t* b = roBytes();
  uint16_t& flags = theScoreDocumentSettings.recognitionFlags;
  // Flags of 0x0090 have bits 4 and 7 set, so Text and Triplets come up checked.
  const auto bit = [&](int n) { return (flags >> n & 1) != 0; };
  if (!store) {
    roSetChecked(dialog, ids::kEndings, bit(1));
    roSelect(dialog, ids::kJoinOffsetVoices, b[fields::kJoinOffsetVoices]);
    roSelect(dialog, ids::kTextLanguage, b[fields::kTextLanguage]);
    roSetChecked(dialog, ids::kText, bit(4));
    roSetChecked(dialog, ids::kTriplets, bit(7));
    roSetChecked(dialog, ids::kBit2, bit(2));
    roSetChecked(dialog, ids::kHymnal, false);
    roSetChecked(dialog, ids::kPedals, bit(5));
    roSetChecked(dialog, ids::kBowings, bit(8));
    roSelect(dialog, ids::kPartLinking, b[fields::kPartLinking]);
    roSetChecked(dialog, ids::kImplied, bit(9));
    roSetChecked(dialog, ids::kLyricsUnderLast, bit(11));
    QComboBox* strings = roCombo(dialog, ids::kFretboardStrings);
    // A count of 0 hides the combo and its label. Another value selects the first item that begins
    // with it, as the item for 10 has a trailing space.
    if (b[fields::kFretboardStrings] && strings) {
      const QString text = QString::number(b[fields::kFretboardStrings]);
      int at = -1;
      for (int i = 0; i < strings->count() && at < 0; ++i)
        if (strings->itemText(i).startsWith(text)) at = i;
      strings->setCurrentIndex(at);
    } else if (strings) {
      strings->hide();
      if (QWidget* label = dialog->findChild<QWidget*>(QString::number(ids::kFretboardLabel))) label->hide();
    }
    return;
  }
  const auto setBit = [&](int n, bool on) { flags = static_cast<uint16_t>(on ? flags | 1u << n : flags & ~(1u << n)); };
  setBit(1, roChecked(dialog, ids::kEndings));
  b[fields::kHeavyBeams] = roChecked(dialog, ids::kHeavyBeams) ? 1 : 0;
  b[fields::kJoinOffsetVoices] = static_cast<uint8_t>(roSelection(dialog, ids::kJoinOffsetVoices));
  b[fields::kTextLanguage] = static_cast<uint8_t>(roSelection(dialog, ids::kTextLanguage));
  for (const auto& c : kRoFlagControls) setBit(c.bit, roChecked(dialog, c.id));
  // No control shows this field; each store sets it back to 0.
  b[fields::kPassMode] = 0;
  b[fields::kPartLinking] = static_cast<uint8_t>(roSelection(dialog, ids::kPartLinking));
  // A count of 0 stays 0: the hidden combo still has its first item selected, and storing that
  // would turn 0 into 10.
  if (b[fields::kFretboardStrings]) {
    const QComboBox* strings = roCombo(dialog, ids::kFretboardStrings);
    b[fields::kFretboardStrings] =
        strings && strings->currentIndex() >= 0 ? static_cast<uint8_t>(strings->currentText().trimmed().toInt()) : 0;
  }
}

// Disabling leaves the check mark as it is, and storing reads the mark alone, so a greyed option
// that is checked is still stored as on.
void EnableDependentOptions(QWidget* dialog) {
  const bool triplets = roChecked(dialog, ids::kTriplets), text = roChecked(dialog, ids::kText);
  if (QCheckBox* implied = roCheck(dialog, ids::kImplied)) implied->setEnabled(triplets);
  if (QCheckBox* lyrics = roCheck(dialog, ids::kLyricsUnderLast)) lyrics->setEnabled(text);
  if (QComboBox* language = roCombo(dialog, ids::kTextLanguage)) language->setEnabled(text);
}

CRecognitionOptionsDlg::CRecognitionOptionsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Recognition Options"));
  auto* layout = new QVBoxLayout(this);
  AddRecognitionOptionControls(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Begin Recognition"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  ExchangeRecognitionOptions(this, false);
  EnableDependentOptions(this);
}

void CRecognitionOptionsDlg::accept() {
  ExchangeRecognitionOptions(this, true);
  QDialog::accept();
}

// Cancel keeps the options chosen too.
void CRecognitionOptionsDlg::reject() {
  // Escape ends here too, as QDialog sends it to reject(), so it stores as well.
  ExchangeRecognitionOptions(this, true);
  QDialog::reject();
}
