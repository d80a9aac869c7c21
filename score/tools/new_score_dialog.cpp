/*
 * Runs the modal dialog that fills one NewScoreSettings, for a new score or for a new part.
 * RunMode stores the mode and OnInitDialog loads page format, margins and staff table. The list
 * and Page Setup handlers then take the controls into settings with DoDataExchange(true), change
 * settings, and show them again with DoDataExchange(false). Page format, staff table and tempo
 * have no field here and live in settings alone. While the dialog runs, systemType is a list
 * position, so it passes through ListIndexToSystemType before it serves as a type. accept builds
 * the Custom staff table and checks that the page holds the layout.
 */
#include "score/tools/new_score_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "settings/settings_records.h"
#include "score/engine/dialog_controls.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/staff_groups.h"
#include "score/model/model_services.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/tools/page_setup_dialog.h"
#include "score/engine/tempo_dialog.h"
#include "shell/message_box.h"

namespace {

constexpr unsigned kPageTooSmall = 38, kPartListLabel = 42, kPartCaption = 43;
constexpr int kTitleChars = 47;
// List position of Organ, the fallback when the remembered system type lies past the eight
// entries.
constexpr int kOrganType = 6;
constexpr int kA4 = 2;
// The template's list: "+" a type a part may have, "-" one it may not, the staff count, the name.
const char* const kSystemTypeEntries[CNewScoreDlg::kListEntries] = {
    "+01Solo / Part", "+02Piano", "-03Vocal, Piano", "-03Solo, Piano",
    "-02SA, TB",      "+02Duet",  "+03Organ",        "-01Custom"};

// The layout edits 1152-1156 with their spins 1168-1172 and ranges.
struct LayoutControl {
  // The two ids become Qt object names. The bounds limit the spin and are also what DoDataExchange
  // checks typed text against.
  int edit, spin, lower, upper;
  const char* label;
};
// The order must match the enum below, LayoutField and the layout_ and spins_ arrays, since one
// index is used for all of them.
constexpr LayoutControl kLayout[] = {
    {1152, 1168, 1, kMaxStaves, "Staves p&er System"}, {1153, 1169, 1, 32, "&Number of Systems"},
    {1154, 1170, 30, 300, "S&taff Spacing"},           {1155, 1171, 50, 500, "S&ystem Spacing"},
    {1156, 1172, 30, 300, "&Line Spacing"},
};
enum { kStaves, kSystems, kStaffSpacing, kSystemSpacing, kLineSpacing };

// Gives the settings field behind layout row i (0 to 4) as a pointer, so that DoDataExchange can
// read and write the five fields in a loop.
int* LayoutField(NewScoreSettings& s, int i) {
  int* fields[] = {&s.stavesPerSystem, &s.systemsPerPage, &s.staffSpacing, &s.systemSpacing, &s.lineSpacing};
  return fields[i];
}

// The distance stored with staff i. For the last staff of a system this is the system spacing, for
// the others the staff spacing. The cast only satisfies Entry's parameter type; the table is just
// read.
int EntryDistance(const uint8_t* table, int i) {
  return Get16(staff_table::Entry(const_cast<uint8_t*>(table), i), staff_table::kDistance);
}

}  // namespace

CNewScoreDlg::CNewScoreDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("New Orvanta Document"));
  setProperty("templateId", kTemplateId);
  const ScoreDocumentSettings& remembered = theScoreDocumentSettings;
  NewScoreSettings& s = settings;
  // Stands until LoadFromScore replaces it with the title of an open score.
  s.title = LoadResString(kNewScoreUntitled);
  s.composer.clear();
  s.partName.clear();
  s.stavesPerSystem = remembered.newStaves;
  s.systemsPerPage = remembered.newSystems;
  s.staffSpacing = remembered.newStaffSpacing;
  s.systemSpacing = remembered.newSystemSpacing;
  s.lineSpacing = remembered.newLineSpacing;
  s.systemType = remembered.newSystemType;
  s.insertClefs = s.showTitle = s.showComposer = s.showPartName = 1;
  // Page format and staff table stay zeroed until OnInitDialog loads them, so nothing that reads
  // them may run before it.
  std::memset(s.pageFormat, 0, sizeof s.pageFormat);
  s.firstSystemIndent = 0;
  std::memset(s.staffTable, 0, sizeof s.staffTable);

  auto* grid = new QGridLayout(this);
  showTitle_ = new QCheckBox(QStringLiteral("&Title"), this);
  showTitle_->setObjectName(QStringLiteral("1050"));
  title_ = new QLineEdit(this);
  title_->setObjectName(QStringLiteral("1162"));
  title_->setMaxLength(kTitleChars);
  showComposer_ = new QCheckBox(QStringLiteral("&Composer"), this);
  showComposer_->setObjectName(QStringLiteral("1051"));
  composer_ = new QLineEdit(this);
  composer_->setObjectName(QStringLiteral("1163"));
  composer_->setMaxLength(kTitleChars);
  auto* partLabel = new QLabel(QStringLiteral("&Part Name"), this);
  partName_ = new QLineEdit(this);
  partName_->setObjectName(QStringLiteral("1164"));
  partLabel->setBuddy(partName_);
  showPartName_ = new QCheckBox(QStringLiteral("&Part Name"), this);
  showPartName_->setObjectName(QStringLiteral("1052"));
  // Hidden but still part of the data exchange, so showPartName passes through the dialog with the
  // value it had.
  showPartName_->hide();
  grid->addWidget(showTitle_, 0, 0);
  grid->addWidget(title_, 0, 1, 1, 3);
  grid->addWidget(showComposer_, 1, 0);
  grid->addWidget(composer_, 1, 1, 1, 3);
  grid->addWidget(partLabel, 2, 0);
  grid->addWidget(partName_, 2, 1, 1, 3);

  listLabel_ = new QLabel(QStringLiteral("&System Type in Score"), this);
  listLabel_->setObjectName(QStringLiteral("1088"));
  list_ = new QComboBox(this);
  list_->setObjectName(QStringLiteral("1136"));
  // The entries go in with their sign and staff count; OnInitDialog reads the sign and strips the
  // prefix.
  for (const char* entry : kSystemTypeEntries) list_->addItem(QString::fromLatin1(entry));
  listLabel_->setBuddy(list_);
  grid->addWidget(listLabel_, 3, 0);
  grid->addWidget(list_, 3, 1, 1, 3);
  for (int i = 0; i < 5; ++i) {
    auto* label = new QLabel(QString::fromLatin1(kLayout[i].label), this);
    layout_[i] = new QLineEdit(this);
    layout_[i]->setObjectName(QString::number(kLayout[i].edit));
    layout_[i]->setMaximumWidth(64);
    label->setBuddy(layout_[i]);
    spins_[i] = new CSpinButtonCtrl(this);
    spins_[i]->setObjectName(QString::number(kLayout[i].spin));
    spins_[i]->SetBuddy(layout_[i]);
    grid->addWidget(label, 4 + i, 0, 1, 2);
    grid->addWidget(layout_[i], 4 + i, 2);
    grid->addWidget(spins_[i], 4 + i, 3);
  }
  insertClefs_ = new QCheckBox(QStringLiteral("Insert Clef Signs &Automatically"), this);
  insertClefs_->setObjectName(QStringLiteral("1040"));
  grid->addWidget(insertClefs_, 9, 0, 1, 4);
  pageSetup_ = new QPushButton(QStringLiteral("&Page Setup..."), this);
  pageSetup_->setObjectName(QStringLiteral("1024"));
  tempo_ = new QPushButton(QStringLiteral("Te&mpo..."), this);
  tempo_->setObjectName(QStringLiteral("1025"));
  // Without this, a focused Page Setup or Tempo button would become the default button and take
  // the Enter key from OK.
  for (QPushButton* b : {pageSetup_, tempo_}) b->setAutoDefault(false);
  grid->addWidget(pageSetup_, 10, 0, 1, 2);
  grid->addWidget(tempo_, 10, 2, 1, 2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  grid->addWidget(buttons, 11, 0, 1, 4);

  connect(buttons, &QDialogButtonBox::accepted, this, &CNewScoreDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CNewScoreDlg::reject);
  // activated is sent for a choice by the user, not for setCurrentIndex, so DoDataExchange can set
  // the list without starting the handler again.
  connect(list_, &QComboBox::activated, this, [this] { OnSelchangeSystemType(); });
  connect(pageSetup_, &QPushButton::clicked, this, [this] { OnPageSetup(); });
  connect(tempo_, &QPushButton::clicked, this, [this] { OnTempo(); });
}

int CNewScoreDlg::RunForNewScore() { return RunMode(1); }

int CNewScoreDlg::LoadFromScore(const QString* title, const QString* composer) {
  if (title) settings.title = *title;
  if (composer) settings.composer = *composer;
  return RunMode(0);
}

// The mode must be stored before OnInitDialog runs, because it decides which entries the list
// keeps and which fields are locked.
int CNewScoreDlg::RunMode(int mode) {
  settings.newScoreMode = mode;
  OnInitDialog();
  return RunModal(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

int CNewScoreDlg::PaperType() const { return Get16(settings.pageFormat, page_format::kSetup); }

// The margins depend on the paper type in the page format as well as on the system type, so the
// page format has to be loaded first.
void CNewScoreDlg::LoadMargins(int type) { LoadDefaultMargins(settings.pageFormat, type, PaperType()); }

// Prepares list, settings and controls, in an order that matters: names and part flags first, then
// the page format, then the system type, and last the margins and staff table that depend on both.
// It must run once per dialog object, since a second pass would cut three more characters from the
// names.
bool CNewScoreDlg::OnInitDialog() {
  NewScoreSettings& s = settings;
  // The coded entries become their names; the sign says whether a part may have the type.
  for (int i = list_->count() - 1; i >= 0; --i) {
    // "+02Piano" sets its part flag to 1 and becomes "Piano". Each entry is put back at its own
    // position, so the positions still to be visited do not shift.
    const QString coded = list_->itemText(i);
    if (i < kListEntries) m_anPartFlags[i] = coded.startsWith(QLatin1Char('+')) ? 1 : 0;
    list_->removeItem(i);
    list_->insertItem(i, coded.mid(3));
  }
  InitNewScorePageFormat(s.pageFormat);
  spins_[kStaves]->SetRange(1, kMaxStaves);
  // The remembered count comes from stored settings and may exceed what a staff table can hold.
  s.stavesPerSystem = std::min(s.stavesPerSystem, kMaxStaves);
  DoDataExchange(false);
  if (s.systemType >= kListEntries) s.systemType = kOrganType;
  if (s.newScoreMode) {
    if (s.systemType >= list_->count()) s.systemType = 0;
  } else {
    // A new part starts from type 0 and not from the remembered type, which may be one that a part
    // cannot have.
    s.systemType = 0;
    KeepPartSystemTypes();
  }
  list_->setCurrentIndex(s.systemType);
  const int type = ListIndexToSystemType(s.systemType);
  LoadMargins(type);
  // Custom keeps the remembered staff count and spacings and needs just a template table for
  // accept to write them into. Its layout edits stay enabled, as they were created. Any other type
  // is forced in, which replaces the layout values and locks the edits.
  if (type == kCustomType)
    LoadDefaultStaffTable(s.staffTable, type, StaffKindSetOf(s.pageFormat));
  else
    SetSystemType(type, true);
  for (int i = kSystems; i <= kLineSpacing; ++i) spins_[i]->SetRange(kLayout[i].lower, kLayout[i].upper);
  if (!s.newScoreMode) SetupForNewPart();
  DoDataExchange(false);
  return true;
}

// Moves values between settings and controls. When saving, the five numbers are read into a local
// array first, so one that fails its check returns false before any setting has changed.
bool CNewScoreDlg::DoDataExchange(bool save) {
  NewScoreSettings& s = settings;
  if (!save) {
    showTitle_->setChecked(s.showTitle != 0);
    title_->setText(s.title.left(kTitleChars));
    showComposer_->setChecked(s.showComposer != 0);
    composer_->setText(s.composer.left(kTitleChars));
    partName_->setText(s.partName);
    showPartName_->setChecked(s.showPartName != 0);
    // The first call from OnInitDialog comes before the remembered type has been checked, so the
    // position may still be outside the list.
    if (s.systemType >= 0 && s.systemType < list_->count()) list_->setCurrentIndex(s.systemType);
    for (int i = 0; i < 5; ++i) layout_[i]->setText(QString::number(*LayoutField(s, i)));
    insertClefs_->setChecked(s.insertClefs != 0);
    return true;
  }
  int values[5];
  for (int i = 0; i < 5; ++i)
    if (!ReadIntegerEdit(layout_[i], kLayout[i].lower, kLayout[i].upper, &values[i])) return false;
  s.showTitle = showTitle_->isChecked() ? 1 : 0;
  s.title = title_->text();
  s.showComposer = showComposer_->isChecked() ? 1 : 0;
  s.composer = composer_->text();
  s.partName = partName_->text();
  s.showPartName = showPartName_->isChecked() ? 1 : 0;
  // This stores the list position. In new part mode it differs from the type once a removed entry
  // lies before it.
  s.systemType = list_->currentIndex();
  for (int i = 0; i < 5; ++i) *LayoutField(s, i) = values[i];
  s.insertClefs = insertClefs_->isChecked() ? 1 : 0;
  return true;
}

// Choosing Custom without force keeps the current layout, so a user who goes from Piano to Custom
// starts editing from Piano's values. The other types overwrite count, spacings and staff table
// with their defaults.
void CNewScoreDlg::SetSystemType(int type, bool force) {
  NewScoreSettings& s = settings;
  if (type != kCustomType || force) {
    const int set = StaffKindSetOf(s.pageFormat);
    uint8_t kinds[kStaffKindTableSize];
    LoadDefaultStaffKinds(kinds, type, set);
    LoadDefaultStaffTable(s.staffTable, type, set);
    s.stavesPerSystem = std::clamp(staff_table::Count(s.staffTable), 0, kMaxStaves);
    // This word of the staff table carries the systems per page; accept writes it back there for
    // Custom.
    s.systemsPerPage = Get16(s.staffTable, staff_table::kSet);
    // An empty table has no last staff, and entry -1 must not be read; the spacings then keep
    // their values. With a single staff both spacings come from entry 0.
    if (s.stavesPerSystem > 0) {
      s.staffSpacing = EntryDistance(s.staffTable, 0);
      s.systemSpacing = EntryDistance(s.staffTable, s.stavesPerSystem - 1);
    }
    s.lineSpacing = staff_kinds::Get(kinds, 0, staff_kinds::kHeight);
    s.tempo = 120;
  }
  const bool custom = type == kCustomType;
  for (int i = 0; i < 5; ++i) {
    layout_[i]->setEnabled(custom);
    spins_[i]->setEnabled(custom);
  }
}

// Turns a list position into a type by counting the flagged types. The flags are 1,1,0,0,0,1,1,0,
// so in new part mode position 2 gives type 5 (Duet) and position 3 gives type 6 (Organ). In new
// score mode the two are equal. A position past the flagged types comes back unchanged.
int CNewScoreDlg::ListIndexToSystemType(int index) const {
  if (settings.newScoreMode) return index;
  int flagged = 0;
  for (int type = 0; type < kListEntries; ++type) {
    if (!m_anPartFlags[type]) continue;
    if (flagged == index) return type;
    ++flagged;
  }
  return flagged == 0 ? 0 : index;
}

// Removes the entries a part may not have, going backwards so that the flags still line up with
// the positions not yet visited. systemType then changes from type to list position, the number of
// flagged types before it: type 5 becomes 2. A type that was removed becomes 0.
void CNewScoreDlg::KeepPartSystemTypes() {
  for (int i = std::min(list_->count(), kListEntries) - 1; i >= 0; --i)
    if (!m_anPartFlags[i]) list_->removeItem(i);
  const int type = std::clamp(settings.systemType, 0, kListEntries - 1);
  int index = 0;
  if (m_anPartFlags[type])
    for (int t = 0; t < type; ++t) index += m_anPartFlags[t];
  settings.systemType = index;
  list_->setCurrentIndex(index);
}

// The header texts and the tempo belong to the open score, so they are shown but locked; the part
// name stays editable.
void CNewScoreDlg::SetupForNewPart() {
  title_->setEnabled(false);
  composer_->setEnabled(false);
  tempo_->setEnabled(false);
  setWindowTitle(LoadResString(kPartCaption));
  listLabel_->setText(LoadResString(kPartListLabel));
  title_->setText(settings.title.left(kTitleChars));
  composer_->setText(settings.composer.left(kTitleChars));
}

// Adds up top margin, staff heights and distances for all systems. The distances come from the
// staff table, not from staffSpacing and systemSpacing, so accept must write Custom values into
// the table first. Two systems of two staves with height 40 and distances 100 and 200 need 2 * 380
// - 200 = 560 below the top margin.
bool CNewScoreDlg::PageFitsSettings() const {
  const NewScoreSettings& s = settings;
  const int type = ListIndexToSystemType(s.systemType);
  uint8_t kinds[kStaffKindTableSize];
  LoadDefaultStaffKinds(kinds, type, StaffKindSetOf(s.pageFormat));
  // For Custom the line spacing replaces the height of kind 0; staves of another kind keep their
  // default height.
  if (type == kCustomType) Put16(kinds, staff_kinds::KindOffset(0) + staff_kinds::kHeight, s.lineSpacing);
  const int staves = std::clamp(s.stavesPerSystem, 0, kMaxStaves);
  int total = Get16(s.pageFormat, page_format::kTopMargin);
  for (int system = 0; system < s.systemsPerPage; ++system)
    for (int i = 0; i < staves; ++i) {
      const uint8_t* e = staff_table::Entry(const_cast<uint8_t*>(s.staffTable), i);
      total += Get16(e, staff_table::kDistance) + StaffKindHeight(kinds, e[staff_table::kKind]);
    }
  // Nothing follows the last system, so the distance below its last staff needs no room.
  if (staves > 0) total -= EntryDistance(s.staffTable, staves - 1);
  // Together with the strict comparison this leaves a small gap: if the bottom margin begins at
  // 3000, music ending at 2998 fits and 2999 does not.
  total += 1;
  return total < Get16(s.pageFormat, page_format::kHeight) - Get16(s.pageFormat, page_format::kBottomMargin);
}

// The fields are saved first so that typed header texts survive the refresh at the end. In new
// part mode the margins stay as they are when the type changes.
void CNewScoreDlg::OnSelchangeSystemType() {
  if (!DoDataExchange(true)) return;
  const int type = ListIndexToSystemType(settings.systemType);
  SetSystemType(type, false);
  if (settings.newScoreMode) LoadMargins(type);
  DoDataExchange(false);
}

void CNewScoreDlg::OnPageSetup() {
  // What was typed so far stays: the fields are shown again afterwards.
  if (!DoDataExchange(true)) return;
  NewScoreSettings& s = settings;
  CPageSetupDlg dialog(false, this);
  std::memcpy(dialog.m_pageFormat, s.pageFormat, sizeof s.pageFormat);
  // A negative scope locks the scope list, as there is no score yet to apply the format to.
  dialog.m_nScope = -1;
  dialog.m_nFirstSystemIndent = 0;
  if (dialog.DoModal() != IDOK) return;
  std::memcpy(s.pageFormat, dialog.m_pageFormat, sizeof s.pageFormat);
  // This is the position in the Page Setup indent list, not a length.
  s.firstSystemIndent = dialog.m_nFirstSystemIndent;
  const int type = ListIndexToSystemType(s.systemType);
  // The staff kind set is derived from the page format, so a new format can bring other default
  // distances and heights. They are loaded again here; the number of staves is kept. Custom keeps
  // what the user entered.
  if (type != kCustomType) {
    const int set = StaffKindSetOf(s.pageFormat);
    uint8_t kinds[kStaffKindTableSize];
    LoadDefaultStaffKinds(kinds, type, set);
    LoadDefaultStaffTable(s.staffTable, type, set);
    s.systemsPerPage = Get16(s.staffTable, staff_table::kSet);
    const int staves = std::clamp(s.stavesPerSystem, 0, kMaxStaves);
    if (staves > 0) {
      s.staffSpacing = EntryDistance(s.staffTable, 0);
      s.systemSpacing = EntryDistance(s.staffTable, staves - 1);
    }
    s.lineSpacing = staff_kinds::Get(kinds, 0, staff_kinds::kHeight);
  }
  DoDataExchange(false);
}

// No control shows the tempo, so this handler needs no data exchange. Without a tempo record to
// edit it does nothing.
void CNewScoreDlg::OnTempo() {
  CTempoDlg dialog(this);
  if (!dialog.Mark().GetRecord()) return;
  dialog.Mark().SetTempo(settings.tempo, 4);
  dialog.m_nVisibility = -1;
  if (dialog.DoModal() == IDOK) settings.tempo = dialog.Mark().GetQuarterTempo();
}

// Checks in steps, and each early return leaves the dialog open because QDialog::accept is not
// reached. The Custom table has to be complete before PageFitsSettings reads it.
void CNewScoreDlg::accept() {
  if (!DoDataExchange(true)) return;
  NewScoreSettings& s = settings;
  const int type = ListIndexToSystemType(s.systemType);
  if (type == kCustomType) {
    uint8_t* t = s.staffTable;
    const int staves = std::clamp(s.stavesPerSystem, 1, kMaxStaves);
    Put16(t, staff_table::kCount, staves);
    Put16(t, staff_table::kSet, s.systemsPerPage);
    for (int i = 0; i < staves; ++i) {
      uint8_t* e = staff_table::Entry(t, i);
      // With 3 staves, spacing 80 and system spacing 120 the distances become 80, 80, 120. Entry
      // fields not written in this loop, such as the staff kind, keep the template's values.
      Put16(e, staff_table::kDistance, i < staves - 1 ? s.staffSpacing : s.systemSpacing);
      e[staff_table::kId] = static_cast<uint8_t>(i);
      std::memset(e + staff_table::kVoiceInstruments, i, 4);
    }
    // A template's group cut short by fewer staves closes on the last staff kept; staves beyond
    // the template stay ungrouped.
    UpdateStaffGroupFlags(t);
  }
  if (!PageFitsSettings()) {
    ShowProgramMessage(LoadResString(kPageTooSmall), ScoreMessageService::kIconExclamation);
    return;
  }
  if (s.newScoreMode) {
    ScoreDocumentSettings& remembered = theScoreDocumentSettings;
    const uint8_t* f = s.pageFormat;
    // In new score mode the list is complete, so the list position is also the type. The casts
    // lose nothing: systems stay within 32, while spacings reach 500 and need 16 bits.
    remembered.newSystemType = static_cast<uint8_t>(s.systemType);
    remembered.newStaves = static_cast<uint8_t>(s.stavesPerSystem);
    remembered.newSystems = static_cast<uint8_t>(s.systemsPerPage);
    remembered.newStaffSpacing = static_cast<uint16_t>(s.staffSpacing);
    remembered.newSystemSpacing = static_cast<uint16_t>(s.systemSpacing);
    remembered.newLineSpacing = static_cast<uint16_t>(s.lineSpacing);
    remembered.pageType = static_cast<uint8_t>(Get16(f, page_format::kSetup));
    remembered.pageOrientation = static_cast<uint8_t>(Get16(f, page_format::kSetup4));
    remembered.pageCarried[0] = static_cast<uint8_t>(Get16(f, page_format::kSetup6));
    remembered.pageCarried[1] = static_cast<uint8_t>(Get16(f, page_format::kSetup10));
    remembered.pageResolution = GetU16(f, page_format::kDpi);
    remembered.pageWidth = GetU16(f, page_format::kWidth);
    remembered.pageHeight = GetU16(f, page_format::kHeight);
    const size_t margins[] = {page_format::kTopMargin, page_format::kBottomMargin, page_format::kLeftMargin,
                              page_format::kRightMargin};
    for (int m = 0; m < 4; ++m) remembered.pageMargins[m] = GetU16(f, margins[m]);
  } else {
    // Hands the caller a type in place of the position in the shortened list. A new part leaves
    // the remembered settings alone.
    s.systemType = type;
  }
  QDialog::accept();
}

// The caller's settings are replaced as a whole after OK and stay untouched on Cancel.
bool RunNewScoreSettings(NewScoreSettings& settings, QWidget* parent) {
  CNewScoreDlg dialog(parent);
  dialog.settings.tempo = settings.tempo;
  const int result = settings.newScoreMode ? dialog.RunForNewScore()
                                           : dialog.LoadFromScore(&settings.title, &settings.composer);
  if (result != IDOK) return false;
  settings = dialog.settings;
  return true;
}
