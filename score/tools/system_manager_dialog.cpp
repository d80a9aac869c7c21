/*
 * The dialog edits the staves of one part on working copies: the part block, the staff kinds, the
 * instrument templates and the staff table of the current system. LoadFromScore fills the copies
 * and renames staves from score ids to their places in the part, so that a place indexes every
 * per-staff array and m_nFirstRow plus the place gives the list row. A click opens an in-place
 * editor through ClickCell, CommitEdit writes its value into the copies and AfterCommit brings
 * tables, rows and buttons back in step. The commands commit an open edit themselves, because the
 * target of a value depends on the current mode. FillRequest finally packs the copies and the
 * chosen categories for applying.
 */
#include "score/tools/system_manager_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "midi_views/widgets/midi_pickers.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/ui/modal.h"
#include "score/document/emf_doc.h"
#include "score/document/document_services.h"
#include "score/document/emf_score.h"
#include "score/document/structure_dialogs.h"
#include "score/engine/part_staff_insert.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/part_staves.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_definitions.h"
#include "score/tools/column_list_box.h"
#include "score/tools/instrument_templates_dialog.h"
#include "shell/message_box.h"

namespace {

// Positions are in dialog units. The heading positions and the list width in the constructor
// repeat these numbers, so a moved stop has to be moved there as well.
constexpr int kSmdTabStops[9] = {12, 66, 91, 137, 183, 229, 275, 292, 311};
// Clicks are resolved against this table while the text is laid out by the one above, so the first
// nine values of both must stay equal.
constexpr int kSmdHitStops[10] = {12, 66, 91, 137, 183, 229, 275, 292, 311, 0};
constexpr unsigned kSmdAppTitle = 57344, kSmdAddNewPart = 24607;
constexpr COLORREF kSmdDrumRed = 0x000000FF;
constexpr size_t kSmdPartBytes = part_block::kHeadingY - part_block::kStaffTable;

uint8_t* SmdEntry(uint8_t* table, int i) { return staff_table::Entry(table, i); }
uint8_t* SmdPartTable(std::vector<uint8_t>& part) { return part.data() + part_block::kStaffTable; }

// The height of a staff kind of a StaffKindTable.
int SmdKindHeight(const uint8_t* kinds, int kind) {
  // The table is a 16-bit count followed by 6-byte records: lines at +0, height at +2, spacing at
  // +4. Kind 2 thus starts at byte 14 and its height is at byte 16. A kind outside the table gives
  // height 0.
  if (kind < 0 || kind >= GetU16(kinds, 0)) return 0;
  return GetU16(kinds, 2 + 6 * static_cast<size_t>(kind) + 2);
}
int SmdKindLines(const uint8_t* kinds, int kind) {
  // An unknown kind counts as an ordinary five-line staff.
  if (kind < 0 || kind >= GetU16(kinds, 0)) return 5;
  return GetU16(kinds, 2 + 6 * static_cast<size_t>(kind));
}
int SmdKindSpacing(const uint8_t* kinds, int kind) {
  // GetU16 cannot give a negative number, so -1 stays distinct from any stored spacing.
  if (kind < 0 || kind >= GetU16(kinds, 0)) return -1;
  return GetU16(kinds, 2 + 6 * static_cast<size_t>(kind) + 4);
}

// The id and the flag of the target are left alone, so the entry still names the same staff after
// taking over another one's settings.
void SmdCopyEntrySettings(uint8_t* to, const uint8_t* from) {
  to[staff_table::kKind] = from[staff_table::kKind];
  std::memcpy(to + staff_table::kVoiceInstruments, from + staff_table::kVoiceInstruments, 4);
  std::memcpy(to + staff_table::kDistance, from + staff_table::kDistance, 2);
}

}  // namespace

// Works in place and needs a part table that still holds the original ids. With part ids 4, 7, 9
// an entry with id 7 becomes 1; an id the part lacks stays as it is. A second run would look up
// the place 1 as if it were an id.
void StaffIdsToPlaces(uint8_t* table, const uint8_t* partTable) {
  for (int k = 0; k < staff_table::Count(table); ++k) {
    uint8_t* e = SmdEntry(table, k);
    const int place = StaffTableFindById(partTable, e[staff_table::kId]);
    if (place >= 0) e[staff_table::kId] = static_cast<uint8_t>(place);
  }
}

// The way back from StaffIdsToPlaces: with part ids 4, 7, 9 place 2 gives 9, while place 5 lies
// outside the table and comes back unchanged. The const_cast only serves the entry accessor;
// nothing is written.
int StaffIdAtPlace(const uint8_t* partTable, int place) {
  auto* t = const_cast<uint8_t*>(partTable);
  return place >= 0 && place < staff_table::Count(t) ? SmdEntry(t, place)[staff_table::kId] : place;
}

// Gives one entry per part staff: the part's own entry, overlaid by the system's entry where the
// system has that staff. The ids of the system table are used as indexes, so they must already be
// places; those beyond the part's count are skipped.
void BuildStaffSettings(const uint8_t* systemTable, const uint8_t* partTable, uint8_t* settings) {
  std::memcpy(settings, partTable, staff_table::kSize);
  auto* sys = const_cast<uint8_t*>(systemTable);
  for (int k = 0; k < staff_table::Count(sys); ++k) {
    const int id = SmdEntry(sys, k)[staff_table::kId];
    if (id < staff_table::Count(settings)) std::memcpy(SmdEntry(settings, id), SmdEntry(sys, k), staff_table::kEntrySize);
  }
}

// A null result is a normal outcome when there is no MIDI partner. The dialog then keeps a null
// programs_, and ClickCell opens no editor for voice cells.
CProgramCombo* CreateMidiValueEdit(ScoreStore* store, ScoreHeader* header, QWidget* parent) {
  if (!header || !parent || !ScoreMidi().HasPartner(store)) return nullptr;
  auto* list = new CProgramCombo(parent);
  // A plain list of the dialog: no MIDI event to write into, no event list to move through.
  list->SetTarget(MidiPickerTarget{});
  list->setFont(parent->font());
  list->setMaxVisibleItems(12);
  list->hide();
  return list;
}

// Only controls and connections are made here; the score is first read in OnInitDialog. The list
// comes before the headings because their offsets use its frame width.
CSystemManagerDlg::CSystemManagerDlg(CEMFDoc& doc, QWidget* parent) : CScoreSetupDialog(kTemplateId, parent), doc_(doc) {
  setWindowTitle(QStringLiteral("System Manager"));
  m_Part.assign(part_block::kSize, 0);
  m_Kinds.assign(kStaffKindTableSize, 0);
  m_Instruments.assign(kInstrumentTableSize, 0);
  // Both lists are indexed by program number, so a drum without a name still needs an entry.
  // Program 5 would appear as "- 5 - "; leaving it out would shift all later programs by one.
  for (int p = 0; p < 128; ++p) {
    programNames_ << FormatProgramName(p, 0);
    QString drum = FormatDrumName(p, 7);
    if (drum.isEmpty()) drum = QStringLiteral("- %1 - ").arg(p);
    drumNames_ << drum;
  }

  // The control id becomes the object name in decimal, so a control can be looked up by its
  // number.
  auto named = [](QWidget* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
  };
  list_ = new CColumnListBox(this);
  named(list_, kListId);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->SetTabStops(9, kSmdTabStops);
  list_->flags = 21;
  list_->backgroundColourIndex = 15;
  list_->gap = 6;
  list_->markerColumn = 0;
  // The width reaches 14 units past the last tab stop and adds the scroll bar, which is
  // permanently on. The height fits kRowBoxes lines of text, one for each check box beside the
  // list.
  list_->setFixedWidth(DialogUnitsToPixels(this, 311 + 14) + list_->verticalScrollBar()->sizeHint().width());
  list_->setFixedHeight(list_->fontMetrics().height() * kRowBoxes + 2 * list_->frameWidth() + 4);

  auto* headings = new QWidget(this);
  const char* const titles[8] = {"Part Name    &&    Abbr", "Voice 1", "Voice 2", "Voice 3", "Voice 4",
                                 "Line Spc.", "Staff Spc.", "Visibility"};
  const int at[8] = {12, 91, 137, 183, 229, 275, 292, 0};
  int headingHeight = 0;
  // Only the first seven titles stand over the list; the eighth is a separate label above the
  // check box column.
  for (int i = 0; i < 7; ++i) {
    // A QLabel without a buddy shows '&' literally, so the doubled form has to be reduced to one.
    QString title = QString::fromLatin1(titles[i]).replace("&&", "&");
    // The two spacing columns are narrower than their headings' words: each word gets its own line.
    if (i >= 5) title.replace(QLatin1Char(' '), QLatin1Char('\n'));
    auto* label = new QLabel(title, headings);
    label->move(DialogUnitsToPixels(this, at[i]) + list_->frameWidth(), 0);
    headingHeight = std::max(headingHeight, label->sizeHint().height());
  }
  headings->setFixedHeight(headingHeight);
  auto* visibility = new QLabel(QStringLiteral("Visibility"), this);

  // The row check boxes live in a column beside the list and follow its rows.
  auto* boxColumn = new QWidget(this);
  boxColumn->setFixedWidth(28);
  for (int k = 0; k < kRowBoxes; ++k) {
    rowBoxes_[k] = new QCheckBox(boxColumn);
    named(rowBoxes_[k], kRowBoxId + k);
    // The row is worked out at the time of the click: with row 10 at the top, box 3 stands for row
    // 13. The clicked signal is used because setChecked does not emit it, so RowCheckBoxes can
    // update the boxes without toggling staves.
    connect(rowBoxes_[k], &QCheckBox::clicked, this, [this, k] { ToggleRow(list_->indexAt(QPoint(0, 0)).row() + k); });
  }
  line_ = new QFrame(boxColumn);
  named(line_, kLineId);
  line_->setFrameStyle(QFrame::VLine | QFrame::Sunken);

  auto* voices = new QHBoxLayout;
  for (int v = 0; v < 4; ++v) {
    voiceBoxes_[v] = new QCheckBox(QStringLiteral("Voice %1").arg(v + 1), this);
    named(voiceBoxes_[v], kVoiceBoxId + v);
    connect(voiceBoxes_[v], &QCheckBox::clicked, this, [this, v](bool on) { SetVoiceRetained(v, on); });
    voices->addWidget(voiceBoxes_[v]);
  }
  auto button = [this, &named](const char* text, int id) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    named(b, id);
    // Push buttons in a QDialog are auto-default, and one with the focus would take the Enter key
    // away from OK.
    b->setAutoDefault(false);
    return b;
  };
  insertAbove_ = button("Insert &Above", kInsertAboveId);
  insertBelow_ = button("Insert &Below", kInsertBelowId);
  remove_ = button("&Remove", kRemoveId);
  apply_ = button("App&ly", kApplyId);
  applyNew_ = button("Apply to &New", kApplyNewId);
  ok_ = button("&OK", 1);
  ok_->setDefault(true);
  QPushButton* cancel = button("&Cancel", 2);
  controlling_ = new QComboBox(this);
  named(controlling_, kControllingId);
  // The combo index is stored directly as m_nControlling, and the index of the list below as
  // m_nApplyTo, so the item order has to agree with the constants those members are compared with.
  controlling_->addItems({QStringLiteral("Active"), QStringLiteral("Super")});
  applyTo_ = new QComboBox(this);
  named(applyTo_, kApplyToId);
  applyTo_->addItems({QStringLiteral("System"), QStringLiteral("System +"), QStringLiteral("Score \\ Part"),
                      QStringLiteral("Super System"), QStringLiteral("All")});
  auto* group = new QGroupBox(QStringLiteral("Apply"), this);
  auto* groupLayout = new QVBoxLayout(group);
  // The position in this array is also the index into m_Categories.
  const char* const categories[4] = {"Visibility", "Part names", "Voices", "Spacing"};
  for (int c = 0; c < 4; ++c) {
    categoryBoxes_[c] = new QCheckBox(QString::fromLatin1(categories[c]), group);
    named(categoryBoxes_[c], kCategoryId + c);
    connect(categoryBoxes_[c], &QCheckBox::clicked, this, [this, c](bool on) { SetCategory(c, on); });
    groupLayout->addWidget(categoryBoxes_[c]);
  }

  // The in-place editors, hidden until a cell is edited.
  nameEdit_ = new QComboBox(this);
  named(nameEdit_, kNameId);
  // This must come before lineEdit() is used, since a combo box that is not editable has no line
  // edit and returns null.
  nameEdit_->setEditable(true);
  nameEdit_->lineEdit()->setMaxLength(127);
  abbrEdit_ = new QLineEdit(this);
  named(abbrEdit_, kAbbrId);
  abbrEdit_->setMaxLength(15);
  valueEdit_ = new QLineEdit(this);
  named(valueEdit_, kValueId);
  for (QWidget* w : {static_cast<QWidget*>(nameEdit_), static_cast<QWidget*>(abbrEdit_),
                     static_cast<QWidget*>(valueEdit_)})
    w->hide();

  auto* grid = new QGridLayout(this);
  grid->addWidget(headings, 0, 0);
  grid->addWidget(visibility, 0, 1);
  grid->addWidget(list_, 1, 0);
  grid->addWidget(boxColumn, 1, 1);
  grid->addLayout(voices, 2, 0);
  auto* edits = new QHBoxLayout;
  edits->addWidget(insertAbove_);
  edits->addWidget(insertBelow_);
  edits->addWidget(remove_);
  // Each list's caption names it, so that its '&' marks the key instead of showing.
  auto* controllingLabel = new QLabel(QStringLiteral("Controlling &System"), this);
  controllingLabel->setBuddy(controlling_);
  auto* applyToLabel = new QLabel(QStringLiteral("A&pply To"), this);
  applyToLabel->setBuddy(applyTo_);
  edits->addWidget(controllingLabel);
  edits->addWidget(controlling_);
  edits->addWidget(applyToLabel);
  edits->addWidget(applyTo_);
  grid->addLayout(edits, 3, 0, 1, 2);
  auto* side = new QVBoxLayout;
  side->addWidget(ok_);
  side->addWidget(cancel);
  side->addWidget(apply_);
  side->addWidget(applyNew_);
  side->addWidget(group);
  side->addStretch(1);
  grid->addLayout(side, 0, 2, 4, 1);
  grid->addWidget(NavigationRow(), 4, 0, 1, 3);

  connect(ok_, &QPushButton::clicked, this, &CSystemManagerDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CSystemManagerDlg::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(false); });
  connect(applyNew_, &QPushButton::clicked, this, [this] { ApplyToNew(); });
  connect(insertAbove_, &QPushButton::clicked, this, [this] { InsertStaff(true); });
  connect(insertBelow_, &QPushButton::clicked, this, [this] { InsertStaff(false); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveStaff(); });
  connect(controlling_, &QComboBox::activated, this, [this](int i) { SetControlling(i); });
  connect(applyTo_, &QComboBox::activated, this, [this](int i) { SetApplyTo(i); });
  // PartNameChoices puts the entry for adding a part at index 0, and only that one acts at once.
  // Any other choice just sits in the editor until it is committed.
  connect(nameEdit_, &QComboBox::activated, this, [this](int i) {
    if (i == 0 && editState_[0] == kName) ChooseNewTemplate();
  });
  // The boxes are not part of the list, so they have to be placed again whenever it scrolls.
  connect(list_, &CColumnListBox::VerticalScroll, this, [this](int, int) { RowCheckBoxes(); });
  connect(list_, &QListWidget::currentRowChanged, this, [this] {
    VoiceCheckBoxes();
    InsertRemoveStates();
  });
  connect(list_, &CColumnListBox::LeftButtonDown, this, [this](QPoint atDialog, Qt::KeyboardModifiers) {
    // If the open editor holds a value that is refused, the click is dropped and the editor stays.
    if (Editing() && !CommitEdit()) return;
    const QPoint inList = list_->viewport()->mapFrom(this, atDialog);
    QListWidgetItem* item = list_->itemAt(inList);
    if (!item) return;
    int state[2] = {0, list_->row(item)};
    QRect cell;
    const int column = HitTestListColumn(list_, kSmdHitStops, state, &cell, true, inList);
    ClickCell(list_->row(item), column);
  });
}

// The list is a child widget and is deleted by the base class, after the members of this class are
// gone. A signal sent during its destruction would otherwise run the lambdas above on dead
// members.
CSystemManagerDlg::~CSystemManagerDlg() { list_->disconnect(this); }

void CSystemManagerDlg::showEvent(QShowEvent* event) {
  CScoreSetupDialog::showEvent(event);
  // Show events come again each time the dialog is shown, so the data is loaded on the first one
  // only.
  if (!initialised_) OnInitDialog();
  RowCheckBoxes();
}

void CSystemManagerDlg::mousePressEvent(QMouseEvent* event) {
  // A press on the dialog's own surface ends an edit by committing it.
  if (Editing()) CommitEdit();
  CScoreSetupDialog::mousePressEvent(event);
}

// The order matters: ResetRowFlags needs the part and staff count from LoadFromScore, and
// BuildRows needs m_nControlling, because Source picks the table to show by it. RefreshRows comes
// last, when rows, flags and categories all exist.
void CSystemManagerDlg::OnInitDialog() {
  initialised_ = true;
  UpdateNavigationButtons(true);
  if (!programs_) {
    CEMFScore* score = doc_.GetScore();
    programs_ = CreateMidiValueEdit(doc_.GetStore(), score ? score->GetHeader() : nullptr, this);
  }
  LoadFromScore(true, true);
  m_nControlling = m_bOpenSuper ? kSuper : kActive;
  m_nApplyTo = kAll;
  controlling_->setCurrentIndex(m_nControlling);
  applyTo_->setCurrentIndex(m_nApplyTo);
  ResetRowFlags();
  BuildRows();
  if (m_nFirstRow < list_->count()) list_->scrollToItem(list_->item(m_nFirstRow), QAbstractItemView::PositionAtTop);
  // Each voice starts as retained; FillRequest inverts these values into the voices to drop.
  for (auto& s : m_Retained) std::fill(std::begin(s), std::end(s), 1);
  std::fill(std::begin(m_Categories), std::end(m_Categories), false);
  RefreshRows();
}

// ---- Working data ----

void CSystemManagerDlg::LoadFromScore(bool full, bool instruments) {
  // The flags full and instruments decide whether the part block and the templates are read again
  // or keep their edits. The system table and the staff kinds are reloaded in either case.
  CEMFScore* score = doc_.GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  const BlockCursor* c = CursorRow(h, 0);
  // With the cursor outside a system there is no staff table to load, so the working data is left
  // untouched.
  if (!c || c->depth < kDepthSystem) return;
  m_nPart = c->part;
  m_nSystem = CursorGetSystemNumber(h);
  if (full) std::memcpy(m_Part.data(), c->partBlock, part_block::kSize);
  if (instruments) std::memcpy(m_Instruments.data(), h->instruments, kInstrumentTableSize);
  std::memcpy(m_SystemTable, c->systemBlock + system_block::kStaffTable, staff_table::kSize);
  std::memcpy(m_Kinds.data(), h->staffKinds, kStaffKindTableSize);
  // The working tables name part staves by their places.
  const uint8_t* scorePart = c->partBlock + part_block::kStaffTable;
  // The lookup uses the score's own part block, which still has the real ids. The working copy
  // gets places as ids two lines further on, and without a full load it may hold them already.
  StaffIdsToPlaces(m_SystemTable, scorePart);
  // The per-staff arrays have kMaxStaves elements, so a larger count must not get through.
  m_nStaffCount = std::clamp(staff_table::Count(SmdPartTable(m_Part)), 0, kMaxStaves);
  for (int i = 0; i < m_nStaffCount; ++i) SmdEntry(SmdPartTable(m_Part), i)[staff_table::kId] = static_cast<uint8_t>(i);
  BuildStaffSettings(m_SystemTable, SmdPartTable(m_Part), m_Settings);
  std::fill(std::begin(m_Shown), std::end(m_Shown), 0);
  std::fill(std::begin(m_Loaded), std::end(m_Loaded), -1);
  for (int i = 0; i < m_nStaffCount; ++i) {
    // A staff is in use if another system has it or, as set further down, if this system shows it.
    // The score knows only its own ids, hence the step back from place to id.
    m_InUse[i] = score->IsStaffUsedElsewhere(StaffIdAtPlace(scorePart, i), m_nSystem) ? 1 : 0;
    // Remembers the place a staff had when it was loaded. Later insertions and removals shift the
    // places, and a staff added in the dialog has -1 here.
    m_Loaded[i] = i;
  }
  for (int i = m_nStaffCount; i < kMaxStaves; ++i) m_InUse[i] = 0;
  for (int k = 0; k < staff_table::Count(m_SystemTable); ++k) {
    const int id = SmdEntry(m_SystemTable, k)[staff_table::kId];
    if (id < kMaxStaves) m_Shown[id] = m_InUse[id] = 1;
  }
  m_bHidden = false;
  m_nModified = 0;
  PartVoiceUse(h, 3, c->part, m_UsedPart);
  SystemVoiceUse(h, 3, c->part, c->page, c->system, m_UsedSystem);
  // The tables by identifier, moved to the places.
  for (VoiceUseTable* used : {&m_UsedPart, &m_UsedSystem}) {
    VoiceUseTable byId;
    // The rows are moved from a copy because moving them in place could overwrite one still
    // needed. With part ids 2, 0 the first step writes row 0, which the second step has yet to
    // read.
    std::memcpy(byId, *used, sizeof byId);
    std::memset(*used, 0, sizeof byId);
    for (int i = 0; i < m_nStaffCount; ++i) {
      const int id = StaffIdAtPlace(scorePart, i);
      if (id >= 0 && id < kMaxStaves) std::memcpy((*used)[i], byId[id], 4);
    }
  }
}

// Cell edits read and write through this pointer, so the controlling mode decides which table they
// change: the part's own entry under "Super", the settings of the current system under "Active".
uint8_t* CSystemManagerDlg::Source(int staff) {
  return m_nControlling == kSuper ? SmdEntry(SmdPartTable(m_Part), staff) : SmdEntry(m_Settings, staff);
}

// Under "Super" a tick means the staff is in use in some system; under "Active" it means the
// current system shows it.
bool CSystemManagerDlg::StaffTicked(int staff) const {
  if (staff < 0 || staff >= m_nStaffCount) return false;
  return (m_nControlling == kSuper ? m_InUse : m_Shown)[staff] != 0;
}

// With m_nFirstRow 5 and three staves, rows 5 to 7 give staves 0 to 2 and row 8 gives -1. A list
// without a selection has row -1, which also gives -1.
int CSystemManagerDlg::ManagedStaffOfRow(int row) const {
  const int staff = row - m_nFirstRow;
  return staff >= 0 && staff < m_nStaffCount ? staff : -1;
}

// The names are read from and written to the part block, not the system's table, so under "Active"
// they are open only for the scopes tested here.
bool CSystemManagerDlg::CanEditNames() const {
  return m_nControlling == kSuper || m_nApplyTo == kScorePart || m_nApplyTo == kSuperSystem || m_nApplyTo == kAll;
}

// ---- Rows ----

QString CSystemManagerDlg::FormatStaffRow(uint8_t* part, int staff, const uint8_t* entry, bool managed, bool super) {
  // The managed part is formatted from the working tables, so uncommitted templates and kinds show
  // up. Rows of other parts use the tables of the score.
  uint8_t* instruments = managed ? m_Instruments.data() : doc_.GetScore()->GetHeader()->instruments;
  // The leading tab leaves column 0 empty for the marker; the name is column 1 and the
  // abbreviation column 2.
  QString text = QStringLiteral("\t%1\t%2").arg(GetInstrumentName(part, staff, instruments),
                                                 GetInstrumentShortName(part, staff, instruments));
  for (int v = 0; v < 4; ++v) {
    // The voice use tables cover the managed part alone, so other parts show no voices. An unused
    // voice still adds its tab, which keeps the spacing in columns 7 and 8.
    const bool used = managed && (super ? m_UsedPart : m_UsedSystem)[staff][v];
    QString name;
    if (used) {
      // The name lists have exactly 128 entries, so the program is forced into their range.
      const int program = std::clamp(VoiceGetProgram(staff, v, instruments, part), 0, 127);
      name = VoiceIsDrum(staff, v, part) ? drumNames_[program] : programNames_[program];
    }
    text += QLatin1Char('\t') + name;
  }
  const uint8_t* kinds = managed ? m_Kinds.data() : doc_.GetScore()->GetHeader()->staffKinds;
  text += QStringLiteral("\t%1\t%2").arg(SmdKindHeight(kinds, entry[staff_table::kKind])).arg(GetU16(entry, staff_table::kDistance));
  return text;
}

QString CSystemManagerDlg::GetItemText(int row) {
  const int staff = ManagedStaffOfRow(row);
  // Rows of other parts are not formatted again; they keep the text they were built with.
  if (staff < 0) return list_->item(row) ? list_->item(row)->text() : QString();
  return FormatStaffRow(m_Part.data(), staff, Source(staff), true, m_nControlling == kSuper);
}

// Rows run through all parts in order. With parts of 2, 3 and 4 staves and m_nPart 1, the first
// managed row is 2 and the row count 9. Entering a part moves cursor row 3, hence the guard.
void CSystemManagerDlg::ResetRowFlags() {
  ScoreHeader* h = doc_.GetScore()->GetHeader();
  m_nFirstRow = 0;
  m_nRowCount = 0;
  CCursorGuard keep(doc_.GetScore(), 3, false);
  for (int p = 0; p < ScoreGetPartCount(h); ++p) {
    if (!CursorEnterPart(h, 3, p)) continue;
    const int n = staff_table::Count(CursorRow(h, 3)->partBlock + part_block::kStaffTable);
    if (p < m_nPart) m_nFirstRow += n;
    m_nRowCount += n;
  }
  m_RowFlags.assign(1152, 0);
  // Everything outside the managed range, rows past the end of the list included, is marked as
  // another part, and RowCheckBoxes disables the boxes of such rows.
  for (int r = 0; r < static_cast<int>(m_RowFlags.size()); ++r)
    if (r < m_nFirstRow || r >= m_nFirstRow + m_nStaffCount) m_RowFlags[static_cast<size_t>(r)] |= kRowOtherPart;
}

// Rows are appended, so a filled list must be emptied first. The parts have to come in the same
// order as in ResetRowFlags, or m_nFirstRow would point at the wrong rows. The managed part comes
// from the working copy and so includes staves that are not in the score yet.
void CSystemManagerDlg::BuildRows() {
  ScoreHeader* h = doc_.GetScore()->GetHeader();
  CCursorGuard keep(doc_.GetScore(), 3, false);
  for (int p = 0; p < ScoreGetPartCount(h); ++p) {
    if (p == m_nPart) {
      for (int s = 0; s < m_nStaffCount; ++s) {
        const int row = list_->AddString(FormatStaffRow(m_Part.data(), s, Source(s), true, m_nControlling == kSuper));
        if (SmdEntry(SmdPartTable(m_Part), s)[staff_table::kFlag]) list_->SetItemColour(row, kSmdDrumRed);
      }
      continue;
    }
    if (!CursorEnterPart(h, 3, p)) continue;
    uint8_t* part = CursorRow(h, 3)->partBlock;
    uint8_t* table = part + part_block::kStaffTable;
    for (int s = 0; s < staff_table::Count(table); ++s) {
      const int row = list_->AddString(FormatStaffRow(part, s, SmdEntry(table, s), false, false));
      if (ColumnListItem* record = list_->Record(row)) record->enabled = 0;
      if (SmdEntry(table, s)[staff_table::kFlag]) list_->SetItemColour(row, kSmdDrumRed);
    }
  }
}

// Brings the managed rows, their ticks and the controls that depend on them up to date without
// rebuilding the list. The number of rows must already be right; after adding or removing a staff,
// BuildRows has to run first.
void CSystemManagerDlg::RefreshRows() {
  for (auto& f : m_RowFlags) f &= static_cast<uint8_t>(~kRowTicked);
  for (int r = 0; r < m_nRowCount && r < static_cast<int>(m_RowFlags.size()); ++r) {
    const int staff = ManagedStaffOfRow(r);
    if (staff < 0 || StaffTicked(staff)) m_RowFlags[static_cast<size_t>(r)] |= kRowTicked;
  }
  // The scroll position and the selection are read before the texts are replaced and put back
  // afterwards, so a refresh does not move the view.
  const int top = list_->indexAt(QPoint(0, 0)).row();
  const int selected = list_->currentRow();
  for (int s = 0; s < m_nStaffCount; ++s) {
    const int row = m_nFirstRow + s;
    list_->ReplaceItemText(row, GetItemText(row));
    if (SmdEntry(SmdPartTable(m_Part), s)[staff_table::kFlag]) list_->SetItemColour(row, kSmdDrumRed);
  }
  if (top >= 0 && top < list_->count()) list_->scrollToItem(list_->item(top), QAbstractItemView::PositionAtTop);
  if (selected >= 0) list_->setCurrentRow(selected);
  Capabilities();
  ApplyCheckBoxes();
}

void CSystemManagerDlg::Capabilities() {
  for (int s = 0; s < m_nStaffCount; ++s) {
    uint8_t& f = m_RowFlags[static_cast<size_t>(m_nFirstRow + s)];
    // kRowFixed is set again on each pass because a change of mode or scope can allow or forbid
    // hiding staves.
    f = static_cast<uint8_t>(CanChangeVisibility() ? f & ~kRowFixed : f | kRowFixed);
  }
  for (int c = 1; c <= 2; ++c) list_->Column(c).enabled = CanEditNames();
  for (int c = 3; c <= 8; ++c) list_->Column(c).enabled = 1;  // voices and spacing: both controlling systems
  list_->viewport()->update();
  RowCheckBoxes();
  InsertRemoveStates();
}

// A category that is not available is cleared as well as greyed, so that FillRequest cannot pass
// on a choice made under another scope. The setChecked calls emit no clicked signal and therefore
// do not re-enter SetCategory.
void CSystemManagerDlg::ApplyCheckBoxes() {
  const bool available[4] = {CanChangeVisibility(), CanEditNames(), true, true};
  for (int c = 0; c < 4; ++c) {
    if (!available[c]) m_Categories[c] = false;
    categoryBoxes_[c]->setEnabled(available[c]);
    categoryBoxes_[c]->setChecked(m_Categories[c]);
  }
  ButtonStates();
}

// OK stays enabled during an edit because accept then serves as the commit. Otherwise there must
// be a category or a modification to apply, and the button for a new score also needs "Active" and
// one of two scopes.
void CSystemManagerDlg::ButtonStates() {
  if (Editing()) {
    apply_->setEnabled(false);
    applyNew_->setEnabled(false);
    ok_->setEnabled(true);
    return;
  }
  const bool any = std::any_of(std::begin(m_Categories), std::end(m_Categories), [](bool b) { return b; }) ||
                   m_nModified != 0;
  apply_->setEnabled(any);
  ok_->setEnabled(any);
  applyNew_->setEnabled(any && (m_nApplyTo == kScorePart || m_nApplyTo == kAll) && m_nControlling == kActive);
}

void CSystemManagerDlg::InsertRemoveStates() {
  const int staff = ManagedStaffOfRow(list_->currentRow());
  const bool can = !Editing() && staff >= 0 && CanInsertOrRemove();
  insertAbove_->setEnabled(can && m_nStaffCount < kMaxStaves);
  insertBelow_->setEnabled(can && m_nStaffCount < kMaxStaves);
  bool otherInUse = false;
  // Looks for another staff that is in use, since removing the selected one must not leave the
  // part with unused staves only.
  for (int s = 0; s < m_nStaffCount; ++s) otherInUse |= s != staff && m_InUse[s];
  remove_->setEnabled(can && m_nStaffCount > 1 && otherInUse);
}

// A fixed set of kRowBoxes boxes is laid over whichever rows are visible, so a box belongs to a
// row only until the next scroll. Boxes past the last row are hidden.
void CSystemManagerDlg::RowCheckBoxes() {
  const int top = std::max(0, list_->indexAt(QPoint(0, 0)).row());
  QWidget* column = rowBoxes_[0]->parentWidget();
  int lastBottom = 0;
  for (int k = 0; k < kRowBoxes; ++k) {
    QCheckBox* box = rowBoxes_[k];
    const int row = top + k;
    if (row >= list_->count()) {
      box->hide();
      continue;
    }
    const QRect item = list_->visualItemRect(list_->item(row));
    // The list's viewport and the box column have different parents, so the position is carried
    // over through global coordinates.
    const QPoint at = column->mapFromGlobal(list_->viewport()->mapToGlobal(item.topLeft()));
    box->move(4, at.y() + (item.height() - box->sizeHint().height()) / 2);
    box->resize(box->sizeHint());
    const int staff = ManagedStaffOfRow(row);
    box->setChecked(staff >= 0 && StaffTicked(staff));
    const uint8_t f = row < static_cast<int>(m_RowFlags.size()) ? m_RowFlags[static_cast<size_t>(row)] : kRowOtherPart;
    box->setEnabled(!(f & (kRowOtherPart | kRowFixed)));
    box->show();
    lastBottom = box->geometry().bottom();
  }
  // The line fills what is left below the last box; the lower bound of 0 avoids a negative height
  // when the boxes reach the bottom.
  line_->setGeometry(12, lastBottom + 4, 2, std::max(0, column->height() - lastBottom - 4));
  VoiceCheckBoxes();
}

// The boxes work only for a staff the current system shows, under "Active". In other cases they
// appear unticked, while the values in m_Retained are kept.
void CSystemManagerDlg::VoiceCheckBoxes() {
  const int staff = ManagedStaffOfRow(list_->currentRow());
  const bool live = staff >= 0 && m_nControlling == kActive && m_Shown[staff] && CanChangeVisibility();
  for (int v = 0; v < 4; ++v) {
    voiceBoxes_[v]->setEnabled(live);
    voiceBoxes_[v]->setChecked(live && m_Retained[staff][v]);
  }
}

// ---- Actions ----

void CSystemManagerDlg::SetControlling(int c) {
  // The commit must come before the mode changes: Source looks at m_nControlling, and a value
  // typed for one table would otherwise land in the other.
  if (Editing()) CommitEdit();
  m_nControlling = std::clamp(c, 0, 1);
  controlling_->setCurrentIndex(m_nControlling);
  RefreshRows();
}

// A new scope can open or close the name columns and the ticks, so the rows and categories are
// refreshed after the pending edit has been stored under the old one.
void CSystemManagerDlg::SetApplyTo(int a) {
  if (Editing()) CommitEdit();
  m_nApplyTo = std::clamp(a, 0, 4);
  applyTo_->setCurrentIndex(m_nApplyTo);
  ButtonStates();
  RefreshRows();
}

void CSystemManagerDlg::SetCategory(int category, bool on) {
  m_Categories[category] = on;
  // Taking over a name can also change the voice instruments, so voices follow this category both
  // on and off. Ticking voices alone does not affect the names.
  if (category == kPartNames) m_Categories[kVoices] = on;
  ApplyCheckBoxes();
  if (Editing()) CommitEdit();
}

// Keeps three things in step: the entry in the system table, m_Shown and m_InUse. Hiding leaves
// the entry in m_Settings, so showing the staff again brings its settings back, as long as
// RebuildSettings has not run in between.
void CSystemManagerDlg::ShowStaff(int staff, bool shown) {
  if (!shown) {
    const int k = StaffTableFindById(m_SystemTable, staff);
    if (k >= 0) StaffTableRemove(m_SystemTable, k);
    m_Shown[staff] = 0;
    m_bHidden = true;
    const BlockCursor* c = CursorRow(doc_.GetScore()->GetHeader(), 0);
    // Once hidden here, the staff is in use only if another system has it. The score is asked by
    // the id from load time; a staff added in the dialog has no such place and counts as unused.
    m_InUse[staff] = m_Loaded[staff] >= 0 && c && c->partBlock &&
                             doc_.GetScore()->IsStaffUsedElsewhere(
                                 StaffIdAtPlace(c->partBlock + part_block::kStaffTable, m_Loaded[staff]), m_nSystem)
                         ? 1
                         : 0;
    return;
  }
  int at = 0;
  while (at < staff_table::Count(m_SystemTable) && SmdEntry(m_SystemTable, at)[staff_table::kId] < staff) ++at;
  // The index found above keeps the table ordered by place: with entries 0, 2, 3, staff 1 goes to
  // index 1.
  PartStaffTableInsertFrom(m_SystemTable, at, SmdPartTable(m_Part), staff);
  SmdEntry(m_SystemTable, at)[staff_table::kId] = static_cast<uint8_t>(staff);
  // The inserted entry comes from the part table, so the settings kept for this system are laid
  // over it.
  SmdCopyEntrySettings(SmdEntry(m_SystemTable, at), SmdEntry(m_Settings, staff));
  m_Shown[staff] = m_InUse[staff] = 1;
}

void CSystemManagerDlg::ToggleRow(int row) {
  if (Editing() && !CommitEdit()) return;
  const int staff = ManagedStaffOfRow(row);
  // Qt has already flipped the clicked box, so a refused toggle must set the boxes back to the
  // real state.
  if (staff < 0 || !CanChangeVisibility()) return RowCheckBoxes();
  ShowStaff(staff, !m_Shown[staff]);
  list_->setCurrentRow(row);
  list_->ReplaceItemText(row, GetItemText(row));
  RefreshRows();
}

void CSystemManagerDlg::SetVoiceRetained(int voice, bool on) {
  const int staff = ManagedStaffOfRow(list_->currentRow());
  if (staff < 0 || voice < 0 || voice > 3) return;
  m_Retained[staff][voice] = on ? 1 : 0;
  // Dropping a voice counts as hiding something, just as hiding a staff does. Ticking the voice
  // again does not reset the mark.
  if (!on) m_bHidden = true;
  if (Editing()) CommitEdit();
  VoiceCheckBoxes();
}

// An editor counts as open unless it was itself hidden. isVisible would also depend on whether the
// dialog is on screen. programs_ may be null.
bool CSystemManagerDlg::Editing() const {
  return !nameEdit_->isHidden() || !abbrEdit_->isHidden() || !valueEdit_->isHidden() ||
         (programs_ && !programs_->isHidden());
}

// The result is the entry for adding a part, then the names used in the part, then the template
// names. The first position is fixed, since the handler of nameEdit_ and ChooseNewTemplate rely on
// index 0.
QStringList PartNameChoices(uint8_t* part, uint8_t* instruments) {
  uint8_t* table = part + part_block::kStaffTable;
  const int count = std::clamp(staff_table::Count(table), 0, 36);
  QStringList choices{LoadResString(kSmdAddNewPart)};
  for (int s = 0; s < count; ++s) {
    bool twin = false;
    const QString name = GetInstrumentName(part, s, instruments);
    // A name is left out only if an earlier staff has the same name, ignoring case, and the same
    // four voice instruments. Two "Violin" staves with 3,3,3,3 give one entry; 3,3,3,3 and 3,3,5,3
    // give two.
    for (int e = 0; e < s && !twin; ++e)
      twin = GetInstrumentName(part, e, instruments).compare(name, Qt::CaseInsensitive) == 0 &&
             std::memcmp(SmdEntry(table, e) + staff_table::kVoiceInstruments,
                         SmdEntry(table, s) + staff_table::kVoiceInstruments, 4) == 0;
    if (!twin) choices << name;
  }
  for (int t = 0; t < instrument_table::Count(instruments); ++t)
    choices << FromCp1252(reinterpret_cast<const char*>(instrument_table::Entry(instruments, t) + instrument_table::kName));
  return choices;
}

void CSystemManagerDlg::ClickCell(int row, int column) {
  const int staff = ManagedStaffOfRow(row);
  // Rows of other parts cannot be edited, nor can a staff the current system hides while "Active"
  // controls.
  if (staff < 0 || (m_nControlling == kActive && !m_Shown[staff])) return;
  int state[2] = {column, row};
  QRect cell;
  // The column is known here, so the call is made for the cell rectangle alone.
  HitTestListColumn(list_, kSmdHitStops, state, &cell, false);
  QWidget* editor = nullptr;
  if ((column == kName || column == kAbbr) && CanEditNames()) {
    if (column == kName) {
      nameEdit_->clear();
      nameEdit_->addItems(PartNameChoices(m_Part.data(), m_Instruments.data()));
      nameEdit_->setCurrentText(GetInstrumentName(m_Part.data(), staff, m_Instruments.data()));
      // The name editor also covers the abbreviation column, which runs from stop 66 to stop 91,
      // and so gains 25 dialog units.
      cell.setWidth(cell.width() + DialogUnitsToPixels(this, 91 - 66));
      editor = nameEdit_;
    } else {
      abbrEdit_->setText(GetInstrumentShortName(m_Part.data(), staff, m_Instruments.data()));
      editor = abbrEdit_;
    }
  } else if (column >= kVoice1 && column < kVoice1 + 4) {
    const int v = column - kVoice1;
    // Matches the row text: a voice that shows no name because it is unused cannot be opened
    // either.
    if (!programs_ || !(m_nControlling == kSuper ? m_UsedPart : m_UsedSystem)[staff][v]) return;
    programs_->clear();
    programs_->addItems(VoiceIsDrum(staff, v, m_Part.data()) ? drumNames_ : programNames_);
    programs_->setCurrentIndex(std::clamp(VoiceGetProgram(staff, v, m_Instruments.data(), m_Part.data()), 0, 127));
    editor = programs_;
  } else if (column == kLineSpacing || column == kStaffSpacing) {
    const uint8_t* e = Source(staff);
    valueEdit_->setText(QString::number(column == kLineSpacing ? SmdKindHeight(m_Kinds.data(), e[staff_table::kKind])
                                                               : GetU16(e, staff_table::kDistance)));
    editor = valueEdit_;
  }
  if (!editor) return;
  // CommitEdit has no other record of which cell the editor belongs to, so column and row are
  // stored before it opens.
  editState_[0] = column;
  editState_[1] = row;
  BeginInPlaceEdit(list_, editor, cell);
  // These come after the editor is opened because both ask Editing().
  ButtonStates();
  InsertRemoveStates();
}

// The text is tried in a fixed order, ignoring case: another staff of the part, then a template,
// then a name of its own. The first match ends the search, so a staff wins over a template of the
// same name.
void ApplyPartNameText(uint8_t* part, int staff, uint8_t* instruments, const QString& text) {
  uint8_t* table = part + part_block::kStaffTable;
  const int count = std::clamp(staff_table::Count(table), 0, 36);
  // Another staff of the part with that name lends its names and voices.
  for (int s = 0; s < count; ++s) {
    if (s == staff || GetInstrumentName(part, s, instruments).compare(text, Qt::CaseInsensitive) != 0) continue;
    std::memcpy(PartStaffDefinition(part, staff), PartStaffDefinition(part, s), kStaffDefinitionSize);
    std::memcpy(SmdEntry(table, staff) + staff_table::kVoiceInstruments, SmdEntry(table, s) + staff_table::kVoiceInstruments, 4);
    CopyStaffVoices(s, staff, part);
    return;
  }
  for (int t = 0; t < instrument_table::Count(instruments); ++t) {
    const QString name = FromCp1252(reinterpret_cast<const char*>(instrument_table::Entry(instruments, t) +
                                                                  instrument_table::kName));
    if (name.compare(text, Qt::CaseInsensitive) != 0) continue;
    StaffLinkTemplate(part, staff, t, instruments);
    // There is one byte per voice, so all four voices get template t.
    std::memset(SmdEntry(table, staff) + staff_table::kVoiceInstruments, t, 4);
    VoiceResetPrograms(staff, kVoiceAll, part);
    return;
  }
  // A new name: its abbreviation is the name, cut to 14 characters and "." when longer than 15.
  const QString abbr = text.size() > 15 ? text.left(14) + QLatin1Char('.') : text;
  // "Contrabass Clarinet" gives "Contrabass Cla.", which is 15 characters and just fits the limit
  // of abbrEdit_.
  PartStaffSetOwnNames(part, staff, instruments, ToCp1252(text).c_str(), ToCp1252(abbr).c_str());
}

// False means that a number was refused and its editor is still open, so a caller must stop there.
// With no edit open the result is true. Each branch writes to the working copies only and marks
// the category it touched.
bool CSystemManagerDlg::CommitEdit() {
  if (!Editing()) return true;
  const int column = editState_[0], row = editState_[1];
  const int staff = ManagedStaffOfRow(row);
  if (staff < 0) {
    CancelEdit();
    return true;
  }
  if (column == kLineSpacing || column == kStaffSpacing) {
    bool ok = false;
    const int value = valueEdit_->text().trimmed().toInt(&ok);
    // Text that is empty or not a whole number fails in toInt and gets the same message as a
    // number out of range.
    if (!ok || value < 1 || value > 5000) {
      ShowMessageBoxCaption(kSmdAppTitle, QStringLiteral("Please enter an integer between 1 and 5000."), 0,
                            MB_ICONEXCLAMATION, nullptr);
      valueEdit_->setFocus();
      return false;
    }
    uint8_t* e = Source(staff);
    if (column == kLineSpacing) {
      const int kind = e[staff_table::kKind];
      // A height belongs to a kind that several staves may share, so the record is not changed. A
      // kind with the same lines and spacing but the new height is found or added: 5 lines and 100
      // becomes 5 lines and 120 for this staff alone. A negative result leaves the old kind.
      const int found = StaffKindTableFindOrAdd(m_Kinds.data(), SmdKindLines(m_Kinds.data(), kind), value,
                                                SmdKindSpacing(m_Kinds.data(), kind));
      if (found >= 0) e[staff_table::kKind] = static_cast<uint8_t>(found);
    } else {
      Put16(e, staff_table::kDistance, static_cast<uint16_t>(value));
    }
    m_Categories[kSpacing] = true;
  } else if (column >= kVoice1 && column < kVoice1 + 4) {
    const int v = column - kVoice1;
    const int program = programs_ ? programs_->currentIndex() : -1;
    // Choosing the program already in force does not tick the voices category.
    if (program >= 0 && program != VoiceGetProgram(staff, v, m_Instruments.data(), m_Part.data())) {
      PartVoiceSetProgram(staff, v, program, m_Part.data());
      m_Categories[kVoices] = true;
    }
  } else if (column == kAbbr) {
    PartStaffSetOwnNames(m_Part.data(), staff, m_Instruments.data(), nullptr,
                         ToCp1252(abbrEdit_->text().trimmed()).c_str());
    m_Categories[kPartNames] = true;
  } else if (column == kName) {
    const QString text = nameEdit_->currentText().trimmed();
    // Empty text and the untouched entry for adding a part leave the names as they were.
    if (!text.isEmpty() && text != LoadResString(kSmdAddNewPart)) ApplyPartNameText(m_Part.data(), staff, m_Instruments.data(), text);
    if (m_Shown[staff]) {
      // The name may have changed the instruments in the part entry. SyncSystemTable copies from
      // m_Settings, so without this step a shown staff would keep its old instruments in the
      // system table.
      std::memcpy(SmdEntry(m_Settings, staff) + staff_table::kVoiceInstruments,
                  SmdEntry(SmdPartTable(m_Part), staff) + staff_table::kVoiceInstruments, 4);
    }
    m_Categories[kPartNames] = m_Categories[kVoices] = true;
  }
  AfterCommit(staff);
  return true;
}

// The editors are hidden first, because the button states updated at the end ask Editing().
// m_nModified is set before ApplyCheckBoxes for the same reason: it enables Apply and OK.
void CSystemManagerDlg::AfterCommit(int staff) {
  QWidget* editors[4] = {nameEdit_, abbrEdit_, valueEdit_, programs_};
  for (QWidget* e : editors)
    if (e) e->hide();
  // Under "Super" the part entry was edited; the settings of a staff the system does not show follow it.
  if (m_nControlling == kSuper && !m_Shown[staff])
    SmdCopyEntrySettings(SmdEntry(m_Settings, staff), SmdEntry(SmdPartTable(m_Part), staff));
  SyncSystemTable();
  const int row = m_nFirstRow + staff;
  // Needs the edited column, so editState_ is cleared only after this call.
  EndInPlaceEdit(list_, programs_, editState_[0], row);
  editState_[0] = editState_[1] = -1;
  list_->setCurrentRow(row);
  m_nModified = 1;
  RowCheckBoxes();
  ApplyCheckBoxes();
  InsertRemoveStates();
}

// Nothing typed has reached the working copies, so hiding the editor and rewriting the row from
// them is enough. EndInPlaceEdit is not called on this path, hence the list is enabled here.
void CSystemManagerDlg::CancelEdit() {
  QWidget* editors[4] = {nameEdit_, abbrEdit_, valueEdit_, programs_};
  for (QWidget* e : editors)
    if (e) e->hide();
  const int row = editState_[1];
  editState_[0] = editState_[1] = -1;
  list_->setEnabled(true);
  if (row >= 0 && row < list_->count()) list_->ReplaceItemText(row, GetItemText(row));
  ButtonStates();
  InsertRemoveStates();
}

// Cell edits under "Active" go to m_Settings; this carries them into the table that FillRequest
// sends. Ids and flags are not touched.
void CSystemManagerDlg::SyncSystemTable() {
  for (int k = 0; k < staff_table::Count(m_SystemTable); ++k) {
    const int id = SmdEntry(m_SystemTable, k)[staff_table::kId];
    if (id < m_nStaffCount) SmdCopyEntrySettings(SmdEntry(m_SystemTable, k), SmdEntry(m_Settings, id));
  }
}

// Needed after staves have moved, since m_Settings is indexed by place. Shown staves keep the
// system's values; hidden ones go back to those of the part.
void CSystemManagerDlg::RebuildSettings() {
  uint8_t fresh[staff_table::kSize];
  BuildStaffSettings(m_SystemTable, SmdPartTable(m_Part), fresh);
  std::memcpy(m_Settings, fresh, sizeof fresh);
}

// The templates dialog works on a copy of the table, so cancelling it changes nothing and leaves
// the name editor open.
void CSystemManagerDlg::ChooseNewTemplate() {
  CInstrumentTemplatesDlg dialog(this);
  dialog.m_Table = m_Instruments;
  dialog.m_bAddOnOpen = true;
  if (RunModal(dialog) != QDialog::Accepted) return;
  // The table is taken over before the commit because ApplyPartNameText has to find the chosen
  // name in it.
  m_Instruments = dialog.m_Table;
  nameEdit_->setItemText(0, dialog.m_strChosenName);
  nameEdit_->setCurrentText(dialog.m_strChosenName);
  CommitEdit();
}

void CSystemManagerDlg::InsertStaff(bool above) {
  if (Editing() && !CommitEdit()) return;
  const int selected = ManagedStaffOfRow(list_->currentRow());
  if (m_nStaffCount >= kMaxStaves || (list_->currentRow() >= 0 && selected < 0)) return;
  // With staff 2 selected, above gives position 2 and below gives 3. Without a selection the new
  // staff goes to the start or the end of the part.
  const int position = selected < 0 ? (above ? 0 : m_nStaffCount) : (above ? selected : selected + 1);
  const int source = selected < 0 ? (above ? 0 : m_nStaffCount - 1) : selected;
  // A copy of the selected staff (never a drum staff) at the position.
  const std::vector<uint8_t> before = m_Part;
  // The source is read from the copy, because the staves in m_Part move while the new one is put
  // in. A failure returns before any count or array has changed.
  if (PartStaffTableCopyStaff(m_Part.data(), position, before.data(), source) < 0) return;
  uint8_t* table = SmdPartTable(m_Part);
  uint8_t* fresh = SmdEntry(table, position);
  // The new staff must be a plain one, so it drops the flag and takes the first template without a
  // flag for all four voices.
  if (fresh[staff_table::kFlag]) {
    fresh[staff_table::kFlag] = 0;
    int plain = 0;
    while (plain < instrument_table::Count(m_Instruments.data()) &&
           instrument_table::Entry(m_Instruments.data(), plain)[instrument_table::kFlag])
      ++plain;
    std::memset(fresh + staff_table::kVoiceInstruments, plain, 4);
  }
  ++m_nStaffCount;
  // Restores the rule that the id of a part entry equals its index.
  for (int i = 0; i < m_nStaffCount; ++i) SmdEntry(table, i)[staff_table::kId] = static_cast<uint8_t>(i);
  // The system's entries must follow the staves that moved down, before RebuildSettings uses their
  // ids as indexes.
  StaffTableRenumber(m_SystemTable, position, true);
  // Works from the end so that no element is overwritten before it has been moved: a, b, c with
  // position 1 becomes a, blank, b, c. The blank is copied as bytes and so must have the element's
  // type.
  auto moveDown = [&](auto& array, auto blank) {
    for (int i = kMaxStaves - 1; i > position; --i) std::memcpy(&array[i], &array[i - 1], sizeof array[0]);
    std::memcpy(&array[position], &blank, sizeof array[0]);
  };
  moveDown(m_Shown, uint8_t{0});
  moveDown(m_InUse, uint8_t{0});
  moveDown(m_Loaded, -1);
  const uint8_t all[4] = {1, 1, 1, 1}, none[4] = {};
  for (int i = kMaxStaves - 1; i > position; --i) {
    std::memcpy(m_Retained[i], m_Retained[i - 1], 4);
    std::memcpy(m_UsedSystem[i], m_UsedSystem[i - 1], 4);
    std::memcpy(m_UsedPart[i], m_UsedPart[i - 1], 4);
  }
  std::memcpy(m_Retained[position], all, 4);
  // The new staff has no voices in use yet, so its voice cells stay blank and closed to editing.
  std::memcpy(m_UsedSystem[position], none, 4);
  std::memcpy(m_UsedPart[position], none, 4);
  RebuildSettings();
  m_Categories[kVoices] = true;
  ++m_nRowCount;
  // The scroll position has to be read before the list is emptied.
  const int top = list_->indexAt(QPoint(0, 0)).row();
  for (int r = static_cast<int>(m_RowFlags.size()) - 1; r > m_nFirstRow + position; --r)
    m_RowFlags[static_cast<size_t>(r)] = m_RowFlags[static_cast<size_t>(r - 1)];
  m_RowFlags[static_cast<size_t>(m_nFirstRow + position)] =
      static_cast<uint8_t>(kRowTicked | (CanChangeVisibility() ? 0 : kRowFixed));
  list_->ResetContent();
  BuildRows();
  const int row = m_nFirstRow + position;
  const int keepTop = std::max(top, 0);
  // If the new row would be visible anyway, the view stays where it was; otherwise it scrolls to
  // that row.
  const bool visible = row >= keepTop && row < keepTop + kRowBoxes;
  list_->scrollToItem(list_->item(visible ? keepTop : row), QAbstractItemView::PositionAtTop);
  if (selected >= 0) list_->setCurrentRow(row);
  m_nModified = 1;
  RefreshRows();
}

// Removes a staff that no system uses; one in use or shown goes to RemoveStaffInUse instead. The
// last staff of a part cannot be removed.
void CSystemManagerDlg::RemoveStaff() {
  if (Editing() && !CommitEdit()) return;
  const int staff = ManagedStaffOfRow(list_->currentRow());
  if (staff < 0 || m_nStaffCount <= 1) return;
  if (m_InUse[staff] || m_Shown[staff]) return RemoveStaffInUse(staff);
  StaffDefinitionsRemoveAt(m_Part.data(), staff);
  --m_nStaffCount;
  --m_nRowCount;
  uint8_t* table = SmdPartTable(m_Part);
  for (int i = 0; i < m_nStaffCount; ++i) SmdEntry(table, i)[staff_table::kId] = static_cast<uint8_t>(i);
  // Closes the gap from the removed staff onwards and clears the last element.
  auto moveUp = [&](auto& array) {
    for (int i = staff; i + 1 < kMaxStaves; ++i) std::memcpy(&array[i], &array[i + 1], sizeof array[0]);
    std::memset(&array[kMaxStaves - 1], 0, sizeof array[0]);
  };
  moveUp(m_Shown);
  moveUp(m_InUse);
  moveUp(m_Loaded);
  // The cleared value 0 would mean a staff loaded from place 0, so the free slot gets -1.
  m_Loaded[kMaxStaves - 1] = -1;
  moveUp(m_Retained);
  moveUp(m_UsedSystem);
  moveUp(m_UsedPart);
  for (int r = m_nFirstRow + staff; r + 1 < static_cast<int>(m_RowFlags.size()); ++r)
    m_RowFlags[static_cast<size_t>(r)] = m_RowFlags[static_cast<size_t>(r + 1)];
  // Later ids in the system table move up with their staves, and only then can the settings be
  // rebuilt from them.
  StaffTableRenumber(m_SystemTable, staff, false);
  RebuildSettings();
  const int top = std::max(0, list_->indexAt(QPoint(0, 0)).row());
  list_->ResetContent();
  BuildRows();
  // The selection stays at the same place, or moves to the new last staff: after removing staff 3
  // of four it is staff 2.
  const int row = m_nFirstRow + std::min(staff, m_nStaffCount - 1);
  list_->scrollToItem(list_->item(row >= top && row < top + kRowBoxes ? top : row), QAbstractItemView::PositionAtTop);
  list_->setCurrentRow(row);
  m_bHidden = true;
  m_nModified = 1;
  RefreshRows();
}

// ---- Ending ----

void CSystemManagerDlg::accept() {
  // With an editor open, OK or Enter only finishes the edit; the dialog closes on a later press.
  if (Editing()) {
    CommitEdit();
    return;
  }
  switch (Apply(true)) {
    // Nothing was applied, so the dialog stays open with its working data.
    case Applied::kNothing: return;
    case Applied::kNewScore: return ApplyToNew();
    case Applied::kApplied: QDialog::accept();
  }
}

// Escape and Cancel first give up an open edit and close the dialog only when there is none.
void CSystemManagerDlg::reject() {
  if (Editing()) return CancelEdit();
  QDialog::reject();
}

// An edit that is refused blocks leaving before the question about unsaved changes is asked.
bool CSystemManagerDlg::CanLeaveCurrent() {
  if (Editing() && !CommitEdit()) return false;
  return AskApplyChanges();
}

// Replaces the working copies with the state of the score but keeps the controlling mode and the
// scope. The list is emptied because BuildRows appends.
void CSystemManagerDlg::ReloadCurrent() {
  LoadFromScore(true, true);
  ResetRowFlags();
  list_->ResetContent();
  BuildRows();
  if (m_nFirstRow < list_->count()) list_->scrollToItem(list_->item(m_nFirstRow), QAbstractItemView::PositionAtTop);
  RefreshRows();
}

// Both staff tables in the request name staves by place, not by score id. The staves array means
// shown staves under "Active" and staves in use under "Super".
void CSystemManagerDlg::FillRequest(SystemManagerRequest& request) const {
  request.staffCount = m_nStaffCount;
  for (int i = 0; i < kMaxStaves; ++i) {
    request.staves[i] = m_nControlling == kActive ? m_Shown[i] : m_InUse[i];
    for (int v = 0; v < 4; ++v) request.voices[i][v] = m_Retained[i][v] ? 0 : 1;  // the voices to drop
  }
  request.staffDefs = m_Categories[kPartNames];
  request.instruments = m_Categories[kVoices];
  request.staffKinds = m_Categories[kSpacing];
  // The part's own staff table is marked for use only with the widest scope, although a copy of it
  // is sent in each case.
  request.partTable = m_nApplyTo == kAll;
  request.staffTable.assign(m_SystemTable, m_SystemTable + staff_table::kSize);
  request.partStaffTable.assign(m_Part.begin() + part_block::kStaffTable, m_Part.begin() + part_block::kHeadingY);
  request.kinds = m_Kinds;
  request.instrumentTable = m_Instruments;
}

// Part names are included whatever the boxes say. The dialog then closes with its own result code,
// by which the caller can tell this from OK and Cancel.
void CSystemManagerDlg::ApplyToNew() {
  if (Editing() && !CommitEdit()) return;
  for (int c = 0; c < 4; ++c) m_Categories[c] = categoryBoxes_[c]->isChecked() || m_Categories[c];
  m_Categories[kPartNames] = true;
  done(kNewScoreResult);
}

// Null before the dialog is first shown, and afterwards too if CreateMidiValueEdit made no list.
QComboBox* CSystemManagerDlg::ProgramList() const { return programs_; }
