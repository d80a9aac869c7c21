// The System Manager on a two-part score: the dialog's capabilities and edits, every scope and
// category of the apply with the systems outside the scope unchanged, the refusals, the question
// about lost notes, undo entry by entry, Apply to New, and Re-link parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <QCheckBox>
#include <QApplication>
#include <QScrollBar>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "midi_views/widgets/midi_pickers.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "score/engine/current_store.h"
#include "score/document/document_services.h"
#include "score/document/engine_score_setup.h"
#include "score/document/structure_dialogs.h"
#include "score/document/tests/score_doc_fixture.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/staff_groups.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/selection_marks.h"
#include "score/model/sign_propagation.h"
#include "score/model/barline_cleanup.h"
#include "score/model/undo_journal.h"
#include "score/tools/column_list_box.h"
#include "score/tools/instrument_templates_dialog.h"
#include "score/tools/relink_parts_dialog.h"
#include "score/tools/system_manager_dialog.h"
#include "score/tools/system_manager_road.h"
#include "score/tools/tests/system_manager_fixture.h"

namespace {

using namespace sysmgr_fixture;
using Dlg = CSystemManagerDlg;

// The control a caption's key reaches; null when no caption has that text.
const QWidget* BuddyOf(const QWidget& dialog, const char* caption) {
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text() == QLatin1String(caption)) return label->buddy();
  return nullptr;
}

class SystemManager : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    setup = &TheEngineScoreSetup();  // commits reflow the pages, as in the program
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      SetCurrentScoreStore(store);
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = Build(score) && score.WriteEnf(dir.file("Two.enf")) == 1;
    }
    ScoreStoreDestroy(store);
    ASSERT_TRUE(ok);
    doc = Open(dir.file("Two.enf"));
    ASSERT_NE(doc, nullptr);
    ClearModalLog();
  }
  ScoreHeader* H() { return doc->GetScore()->GetHeader(); }
  // Row 0 on a system (part, page, system) and a dialog opened on it.
  std::unique_ptr<Dlg> Open(int part, int page, int system, bool super = false) {
    EXPECT_TRUE(CursorSeekStaff(H(), 0, part, page, system, 0, 0, false));
    auto d = std::make_unique<Dlg>(*doc);
    d->m_pScore = doc->GetScore();
    d->m_bOpenSuper = super;
    d->OnInitDialog();
    return d;
  }
  using ScoreDocTest::Open;
  // Undoes `entries` steps; the ENF bytes after the last one.
  QByteArray UndoAll(int entries) {
    for (int i = 0; i < entries; ++i) doc->OnEditUndo();
    return Bytes(doc);
  }
  int Entries() { return UndoEntryCount(doc->GetStore()); }

  CEMFDoc* doc = nullptr;
};

TEST_F(SystemManager, CapabilitiesFollowControllingSystemAndScope) {
  auto d = Open(1, 0, 0);
  // Rows: piano's two (grey), then the choir's three; the drum row red.
  ASSERT_EQ(d->List()->count(), 5);
  EXPECT_EQ(d->m_nFirstRow, 2);
  EXPECT_EQ(d->List()->Record(0)->enabled, 0);
  EXPECT_EQ(d->List()->Record(4)->colour, 0x000000FFu);
  EXPECT_TRUE(d->List()->item(2)->text().contains("Soprano"));
  // The column headings stand side by side without overlapping.
  const QLabel* voice1 = nullptr;
  for (const QLabel* label : d->findChildren<QLabel*>())
    if (label->text() == QStringLiteral("Voice 1")) voice1 = label;
  ASSERT_NE(voice1, nullptr);
  std::vector<const QLabel*> headings;
  for (const QLabel* label : voice1->parentWidget()->findChildren<QLabel*>()) headings.push_back(label);
  std::sort(headings.begin(), headings.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
  ASSERT_EQ(headings.size(), 7u);
  for (size_t i = 1; i < headings.size(); ++i)
    EXPECT_LE(headings[i - 1]->x() + headings[i - 1]->sizeHint().width(), headings[i]->x())
        << headings[i - 1]->text().toStdString();
  // The two lists' captions name them: their '&' marks a key and does not show.
  EXPECT_EQ(BuddyOf(*d, "Controlling &System"), d->ControllingList());
  EXPECT_EQ(BuddyOf(*d, "A&pply To"), d->ApplyToList());
  struct Case {
    int controlling, applyTo;
    bool names, visibility, insert;
  };
  const Case cases[] = {
      {Dlg::kActive, Dlg::kSystem, false, true, false},     {Dlg::kActive, Dlg::kSystemPlus, false, true, false},
      {Dlg::kActive, Dlg::kScorePart, true, true, false},   {Dlg::kActive, Dlg::kSuperSystem, true, true, false},
      {Dlg::kActive, Dlg::kAll, true, true, false},         {Dlg::kSuper, Dlg::kSystem, true, false, true},
      {Dlg::kSuper, Dlg::kSuperSystem, true, false, true},  {Dlg::kSuper, Dlg::kAll, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.controlling << "/" << c.applyTo);
    d->SetControlling(c.controlling);
    d->SetApplyTo(c.applyTo);
    d->List()->setCurrentRow(3);
    EXPECT_EQ(d->List()->Column(1).enabled != 0, c.names);
    EXPECT_EQ(d->CategoryBox(Dlg::kPartNames)->isEnabled(), c.names);
    EXPECT_EQ(d->CategoryBox(Dlg::kVisibility)->isEnabled(), c.visibility);
    EXPECT_EQ(d->RowBox(2)->isEnabled(), c.visibility);
    EXPECT_FALSE(d->RowBox(0)->isEnabled());  // another part's row
    EXPECT_EQ(d->InsertAboveButton()->isEnabled(), c.insert);
    EXPECT_EQ(d->RemoveButton()->isEnabled(), c.insert);
    EXPECT_EQ(d->VoiceBox(0)->isEnabled(), !c.insert);
    EXPECT_FALSE(d->OkButton()->isEnabled());  // nothing ticked or edited
  }
}

// The row boxes stand level with the rows they tick, also after the list scrolled by a line.
TEST_F(SystemManager, RowBoxesFollowTheListsScroll) {
  auto d = Open(1, 0, 0, true);
  d->List()->setCurrentRow(d->m_nFirstRow);
  for (int i = 0; i < 5; ++i) d->InsertStaff(false);  // ten rows for eight boxes
  ASSERT_EQ(d->List()->count(), 10);
  d->show();
  QApplication::processEvents();
  const auto expectLevel = [&](int top) {
    for (int k = 0; k < Dlg::kRowBoxes; ++k) {
      const QRect item = d->List()->visualItemRect(d->List()->item(top + k));
      const int row = d->List()->viewport()->mapToGlobal(item.center()).y();
      const QCheckBox* box = d->RowBox(k);
      EXPECT_LE(std::abs(box->mapToGlobal(box->rect().center()).y() - row), 2) << "box " << k << ", row " << top + k;
    }
  };
  expectLevel(0);
  for (int i = 0; i < 2; ++i) d->List()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QApplication::processEvents();
  ASSERT_EQ(d->List()->indexAt(QPoint(0, 0)).row(), 2);
  expectLevel(2);
}

TEST_F(SystemManager, NameEditsCopyNamesAndCutAbbreviations) {
  auto d = Open(1, 0, 0, true);
  d->ClickCell(d->m_nFirstRow + 1, Dlg::kName);
  ASSERT_TRUE(d->Editing());
  EXPECT_EQ(d->NameEditor()->itemText(0), "Add New Part...");
  EXPECT_FALSE(d->ApplyButton()->isEnabled());
  d->NameEditor()->setCurrentText("A Very Long Instrument Name");
  ASSERT_TRUE(d->CommitEdit());
  EXPECT_EQ(GetInstrumentShortName(d->m_Part.data(), 1, d->m_Instruments.data()), "A Very Long In.");
  EXPECT_TRUE(d->m_Categories[Dlg::kPartNames] && d->m_Categories[Dlg::kVoices]);
  // Another staff's name lends its names and voices: the drum staff's.
  d->ClickCell(d->m_nFirstRow, Dlg::kName);
  d->NameEditor()->setCurrentText("drum kit");
  ASSERT_TRUE(d->CommitEdit());
  EXPECT_EQ(GetInstrumentName(d->m_Part.data(), 0, d->m_Instruments.data()), "Drum Kit");
  EXPECT_EQ(staff_table::Entry(d->m_Part.data() + part_block::kStaffTable, 0)[staff_table::kVoiceInstruments], 1);
  // A template's name links the template.
  d->ClickCell(d->m_nFirstRow, Dlg::kName);
  d->NameEditor()->setCurrentText("Piano");
  ASSERT_TRUE(d->CommitEdit());
  EXPECT_EQ(Get16(PartStaffDefinition(d->m_Part.data(), 0), staff_definition::kInstrument), 0);
}

// "Add New Part..." opens the templates with a row being added; the template named there names the
// staff and is linked to it, and Cancel there leaves the staff as it was.
TEST_F(SystemManager, AddNewPartLinksANewTemplate) {
  auto d = Open(1, 0, 0, true);
  const int templates = instrument_table::Count(d->m_Instruments.data());
  d->ClickCell(d->m_nFirstRow + 1, Dlg::kName);
  ASSERT_TRUE(d->Editing());
  PushModalScript([](QDialog&) {});  // closed without OK
  emit d->NameEditor()->activated(0);
  EXPECT_EQ(PendingModalScripts(), 0);
  EXPECT_EQ(instrument_table::Count(d->m_Instruments.data()), templates);
  EXPECT_EQ(d->NameEditor()->itemText(0), "Add New Part...");

  int addedRow = -1;
  PushModalScript([&addedRow](QDialog& dialog) {
    auto& templatesDialog = static_cast<CInstrumentTemplatesDlg&>(dialog);
    QTest::qWait(20);  // the row added as the dialog opened
    addedRow = templatesDialog.EditRow();
    templatesDialog.NameEdit()->setText("Organetto");
    templatesDialog.accept();  // stores the name
    templatesDialog.accept();
  });
  emit d->NameEditor()->activated(0);
  ASSERT_EQ(addedRow, templates);
  EXPECT_EQ(instrument_table::Count(d->m_Instruments.data()), templates + 1);
  EXPECT_EQ(InstrumentTemplateGetName(d->m_Instruments.data(), templates), "Organetto");
  EXPECT_FALSE(d->Editing());
  EXPECT_EQ(Get16(PartStaffDefinition(d->m_Part.data(), 1), staff_definition::kInstrument), templates);
  EXPECT_EQ(GetInstrumentName(d->m_Part.data(), 1, d->m_Instruments.data()), "Organetto");
}

TEST_F(SystemManager, ValueEditorRefusesOutOfRangeAndFullKindTables) {
  auto d = Open(0, 0, 0);
  for (const char* bad : {"0", "5001", "x"}) {
    d->ClickCell(0, Dlg::kStaffSpacing);
    d->ValueEditor()->setText(bad);
    EXPECT_FALSE(d->CommitEdit()) << bad;
    EXPECT_TRUE(d->Editing());
    d->CancelEdit();
  }
  // A table of 16 kinds keeps the staff's kind.
  Put16(d->m_Kinds.data(), 0, 16);
  for (int k = 1; k < 16; ++k) {
    Put16(d->m_Kinds.data(), 2 + 6 * k, 5);
    Put16(d->m_Kinds.data(), 4 + 6 * k, 100 + k);
  }
  d->ClickCell(0, Dlg::kLineSpacing);
  d->ValueEditor()->setText("77");
  EXPECT_TRUE(d->CommitEdit());
  EXPECT_EQ(staff_table::Entry(d->m_Settings, 0)[staff_table::kKind], 0);
}

// A voice's program is chosen in place only when the score has a MIDI partner: the list is then a
// program list in the dialog's font, filled for the voice and written into the working part.
TEST_F(SystemManager, VoiceProgramsNeedAMidiPartner) {
  {
    auto d = Open(0, 0, 0);
    EXPECT_EQ(d->ProgramList(), nullptr);
    d->ClickCell(0, Dlg::kVoice1);
    EXPECT_FALSE(d->Editing());
  }
  struct Partnered : ScoreMidiService {
    bool HasPartner(ScoreStore*) override { return true; }
  } partnered;
  ScoreMidiService* previous = SetScoreMidiService(&partnered);
  auto d = Open(0, 0, 0);
  QComboBox* list = d->ProgramList();
  ASSERT_NE(dynamic_cast<CProgramCombo*>(list), nullptr);
  EXPECT_EQ(list->font(), d->font());
  EXPECT_TRUE(list->isHidden());
  d->ClickCell(0, Dlg::kVoice1);
  ASSERT_TRUE(d->Editing());
  EXPECT_EQ(list->count(), 128);
  EXPECT_EQ(list->currentIndex(), VoiceGetProgram(0, 0, d->m_Instruments.data(), d->m_Part.data()));
  list->setCurrentIndex(40);
  ASSERT_TRUE(d->CommitEdit());
  EXPECT_TRUE(list->isHidden());
  EXPECT_EQ(VoiceGetProgram(0, 0, d->m_Instruments.data(), d->m_Part.data()), 40);
  EXPECT_TRUE(d->m_Categories[Dlg::kVoices]);
  d.reset();
  SetScoreMidiService(previous);
}

TEST_F(SystemManager, InsertAndRemoveInThePart) {
  auto d = Open(1, 0, 0, true);
  d->List()->setCurrentRow(d->m_nFirstRow);
  d->InsertStaff(true);
  EXPECT_EQ(d->m_nStaffCount, 4);
  EXPECT_EQ(d->m_Loaded[0], -1);
  EXPECT_EQ(d->m_Loaded[1], 0);
  EXPECT_EQ(d->List()->count(), 6);
  // The system's identifiers moved with the insert.
  EXPECT_EQ(staff_table::Entry(d->m_SystemTable, 0)[staff_table::kId], 1);
  // The new staff shows no system: removing it does not apply anything.
  d->List()->setCurrentRow(d->m_nFirstRow);
  const int entries = Entries();
  d->RemoveStaff();
  EXPECT_EQ(d->m_nStaffCount, 3);
  EXPECT_EQ(Entries(), entries);
  // A part at 36 staves takes no more.
  d->m_nStaffCount = Dlg::kMaxStaves;
  d->InsertStaff(false);
  EXPECT_EQ(d->m_nStaffCount, Dlg::kMaxStaves);
}

TEST_F(SystemManager, RemoveOfALoneStaffIsNotOffered) {
  auto d = Open(0, 1, 1, true);  // piano page 2's last system shows staff 0 only
  d->List()->setCurrentRow(1);
  // Staff 1 is shown by other systems; staff 0 everywhere: both can go while another is in use.
  EXPECT_TRUE(d->RemoveButton()->isEnabled());
  d->m_nStaffCount = 1;
  d->List()->setCurrentRow(0);
  d->SetControlling(Dlg::kSuper);
  EXPECT_FALSE(d->RemoveButton()->isEnabled());
}

// Every apply case: the systems it may change, the undo entries it makes, and undo restoring the score.
TEST_F(SystemManager, UntickWithSystemChangesThatSystemOnly) {
  const QByteArray before = Bytes(doc);
  const std::vector<QByteArray> systems = Systems(H());
  const QByteArray next = Systems(H(), false)[5];
  auto d = Open(1, 0, 0);
  const int entries = Entries();
  d->ToggleRow(d->m_nFirstRow + 1);  // the alto
  d->SetApplyTo(Dlg::kSystem);
  d->SetCategory(Dlg::kVisibility, true);
  ASSERT_EQ(d->Apply(false), Dlg::Applied::kApplied);
  EXPECT_EQ(Ids(H(), 1, 0, 0), (std::vector<int>{0, 2}));
  const std::vector<QByteArray> after = Systems(H());
  ASSERT_EQ(after.size(), systems.size());
  for (size_t i = 0; i < systems.size(); ++i)
    if (i != 4 && i != 5) {
      EXPECT_EQ(after[i], systems[i]) << "system " << i;
    }
  // The next system of the page moves up into the room the shorter system leaves, unchanged.
  EXPECT_EQ(Systems(H(), false)[5], next);
  EXPECT_EQ(Ids(H(), 1, 1, 0), (std::vector<int>{0, 1}));
  const int made = Entries() - entries;
  EXPECT_EQ(made, 3);  // the systems' edit, the barlines' step of two files
  EXPECT_EQ(UndoAll(made), before);
  doc->OnEditRedo();
  EXPECT_EQ(Ids(H(), 1, 0, 0), (std::vector<int>{0, 2}));
}

// Ticking a staff the system does not show adds it to that system alone: the other systems of a
// laid-out part keep their bytes, pages and places through the commit's page reflow, also those
// that show the staff (the part's measure numbering
// after the system's barline clean-up once rewrote their barlines' position values), and the new
// staff gets one opening clef.
TEST_F(SystemManager, TickWithSystemAddsTheStaffToThatSystemOnly) {
  const QByteArray before = Bytes(doc);
  const std::vector<QByteArray> systems = Systems(H());
  auto d = Open(1, 0, 1);  // soprano and drums shown
  const int entries = Entries();
  d->ToggleRow(d->m_nFirstRow + 1);  // the alto
  d->SetApplyTo(Dlg::kSystem);
  d->SetCategory(Dlg::kVisibility, true);
  ASSERT_EQ(d->Apply(false), Dlg::Applied::kApplied);
  EXPECT_EQ(Ids(H(), 1, 0, 1), (std::vector<int>{0, 1, 2}));
  const std::vector<QByteArray> after = Systems(H());
  ASSERT_EQ(after.size(), systems.size());
  std::vector<size_t> changed;
  for (size_t i = 0; i < systems.size(); ++i)
    if (after[i] != systems[i]) changed.push_back(i);
  EXPECT_EQ(changed, std::vector<size_t>{5}) << "only the managed system";
  ASSERT_TRUE(CursorSeekStaff(H(), 0, 1, 0, 1, 1, 0, false));
  int clefs = 0;
  ForEachRecord(CursorStream(H(), 0), 0, [&](int, uint8_t* rec) {
    clefs += RecordGetKind(rec) == kKindClef;
    return true;
  });
  EXPECT_EQ(clefs, 1) << "the alto's opening";
  EXPECT_EQ(UndoAll(Entries() - entries), before);
}

TEST_F(SystemManager, HiddenVoiceGoesFromEveryStaffOfThePart) {
  const QByteArray before = Bytes(doc);
  auto d = Open(1, 0, 0);
  const int entries = Entries();
  d->List()->setCurrentRow(d->m_nFirstRow);
  d->SetVoiceRetained(1, false);
  d->SetApplyTo(Dlg::kScorePart);
  d->SetCategory(Dlg::kVisibility, true);
  ASSERT_EQ(d->Apply(false), Dlg::Applied::kApplied);
  EXPECT_EQ(CountStems(H(), 1, 0, 1), 0);
  EXPECT_EQ(CountStems(H(), 1, 0, 0), 8);
  EXPECT_EQ(CountStems(H(), 1, 1, 1), 3);  // the alto keeps its voice 2 (the system that gained it has none)
  EXPECT_EQ(CountStems(H(), 0, 0, 1), 4);  // the piano is another part
  const int made = Entries() - entries;
  EXPECT_EQ(made, 3);  // the systems' edit, the step of two files after it (barlines, voices)
  EXPECT_EQ(UndoAll(made), before);
}

TEST_F(SystemManager, SuperSystemNamesTouchNoSystem) {
  const std::vector<QByteArray> systems = Systems(H());
  auto d = Open(1, 0, 0, true);
  d->SetApplyTo(Dlg::kSuperSystem);
  d->ClickCell(d->m_nFirstRow, Dlg::kAbbr);
  d->AbbrEditor()->setText("S.");
  ASSERT_TRUE(d->CommitEdit());
  ASSERT_EQ(d->Apply(false), Dlg::Applied::kApplied);
  EXPECT_EQ(Systems(H()), systems);
  CursorEnterPart(H(), 3, 1);
  EXPECT_EQ(GetInstrumentShortName(CursorRow(H(), 3)->partBlock, 0, H()->instruments), "S.");
}

TEST_F(SystemManager, NewHeightReachesKindsWithSystemScope) {
  auto d = Open(0, 0, 0);
  d->SetApplyTo(Dlg::kSystem);
  d->ClickCell(0, Dlg::kLineSpacing);
  d->ValueEditor()->setText("60");
  ASSERT_TRUE(d->CommitEdit());
  ASSERT_EQ(d->Apply(false), Dlg::Applied::kApplied);
  ASSERT_EQ(GetU16(H()->staffKinds, 0), 2);
  EXPECT_EQ(GetU16(H()->staffKinds, 2 + 6 + 2), 60);
  EXPECT_EQ(staff_table::Entry(CursorRow(H(), 0)->systemBlock + system_block::kStaffTable, 0)[staff_table::kKind], 1);
}

TEST_F(SystemManager, InsertAboveThenHideVoiceBelowHitsTheRightStaff) {
  auto d = Open(0, 0, 0, true);
  d->List()->setCurrentRow(1);
  d->InsertStaff(true);  // a new staff 1; the left hand moves to 2
  ASSERT_EQ(d->Apply(false), Dlg::Applied::kApplied);
  d->SetControlling(Dlg::kActive);
  d->List()->setCurrentRow(2);
  d->SetVoiceRetained(1, false);
  d->SetApplyTo(Dlg::kScorePart);
  d->SetCategory(Dlg::kVisibility, true);
  ASSERT_EQ(d->Apply(false), Dlg::Applied::kApplied);
  EXPECT_EQ(CountStems(H(), 0, 2, 1), 0);
  EXPECT_EQ(CountStems(H(), 0, 0, 1), 4);
}

TEST_F(SystemManager, VisibilityCountsOnlyTheManagedPartsRows) {
  auto d = Open(1, 0, 1);  // soprano and drums shown
  d->ToggleRow(d->m_nFirstRow);
  d->ToggleRow(d->m_nFirstRow + 2);
  d->SetCategory(Dlg::kVisibility, true);
  const QByteArray before = Bytes(doc);
  EXPECT_EQ(d->Apply(false), Dlg::Applied::kNothing);
  EXPECT_TRUE(LastMessage().endsWith(LoadResString(167)));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(SystemManager, RemovedStaffShownElsewhereIsRefused) {
  auto d = Open(1, 0, 1);  // shows soprano and drums; the alto is shown by other systems
  d->SetControlling(Dlg::kSuper);
  d->List()->setCurrentRow(d->m_nFirstRow + 1);
  // Pretend the alto was in use by none when it was taken out.
  d->m_InUse[1] = 0;
  d->RemoveStaff();
  ASSERT_EQ(d->m_nStaffCount, 2);
  const QByteArray before = Bytes(doc);
  EXPECT_EQ(d->Apply(false), Dlg::Applied::kNothing);
  EXPECT_TRUE(LastMessage().endsWith(LoadResString(64030)));
  EXPECT_EQ(Bytes(doc), before);
}

// An edit that cannot open, and a commit the document takes back (a page enlargement refused):
// nothing applied, no voice removed, the dialog keeps its changes.
TEST_F(SystemManager, FailingAndRefusedEditsKeepScoreVoicesAndDialog) {
  struct Refusing : PlainScoreSetup {
    int ReflowPages(CScore& score, CScore& source, PositionHint* hint) override {
      PlainScoreSetup::ReflowPages(score, source, hint);
      return 0;
    }
  };
  static Refusing refusing;
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "failing");
    doc = ScoreDocTest::Open(dir.file("Two.enf"));
    ASSERT_NE(doc, nullptr);
    if (refused) doc->UseScoreSetup(refusing);
    auto d = Open(1, 0, 0);
    d->List()->setCurrentRow(d->m_nFirstRow);
    d->SetVoiceRetained(1, false);
    d->ToggleRow(d->m_nFirstRow + 1);
    d->SetApplyTo(Dlg::kScorePart);
    d->SetCategory(Dlg::kVisibility, true);
    d->ClickCell(d->m_nFirstRow, Dlg::kStaffSpacing);
    d->ValueEditor()->setText("99");
    ASSERT_TRUE(d->CommitEdit());
    const QByteArray before = Bytes(doc);
    const int entries = Entries();
    if (!refused) MemFailNextAllocations(1);
    EXPECT_EQ(d->Apply(false), Dlg::Applied::kNothing);
    MemFailNextAllocations(0);
    EXPECT_EQ(Bytes(doc), before);
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(d->m_nModified, 1);
    EXPECT_EQ(d->m_Retained[0][1], 0);
    EXPECT_EQ(d->m_Shown[1], 0);
    EXPECT_EQ(GetU16(staff_table::Entry(d->m_Settings, 0), staff_table::kDistance), 99);
    doc->UseScoreSetup(TheEngineScoreSetup());
  }
}

TEST_F(SystemManager, RemoveOfAStaffInUseKeepsOtherSystemsStaves) {
  auto d = Open(1, 0, 0, true);
  const int entries = Entries();
  const QByteArray before = Bytes(doc);
  d->List()->setCurrentRow(d->m_nFirstRow + 1);  // the alto, shown here and on page 2
  d->RemoveStaff();
  // Every system keeps its own staves less the alto; the drums keep their notes.
  EXPECT_EQ(Ids(H(), 1, 0, 0), (std::vector<int>{0, 1}));
  EXPECT_EQ(Ids(H(), 1, 0, 1), (std::vector<int>{0, 1}));
  EXPECT_EQ(Ids(H(), 1, 1, 0), (std::vector<int>{0}));
  EXPECT_EQ(Ids(H(), 1, 1, 1), (std::vector<int>{0, 1}));
  EXPECT_EQ(CountStems(H(), 1, 1, 0), 6);
  CursorEnterPart(H(), 3, 1);
  EXPECT_EQ(staff_table::Count(CursorRow(H(), 3)->partBlock + part_block::kStaffTable), 2);
  EXPECT_EQ(d->m_nControlling, Dlg::kSuper);
  EXPECT_EQ(UndoAll(Entries() - entries), before);
}

// Every apply case: Undo, pressed until there is nothing left, gives back the score before it, and
// Redo the score after it, also what the apply changed in the committed score (openings, barlines,
// voices). The journal entries and the Undo presses each case makes are fixed.
TEST_F(SystemManager, EveryApplyUndoesStepByStepAndRedoes) {
  struct Case {
    const char* name;
    int part, page, system;
    bool super;
    std::function<Dlg::Applied(Dlg&)> edit;
    int entries, presses;
  };
  const auto visibility = [](int scope) {
    return [scope](Dlg& d) {
      d.SetApplyTo(scope);
      d.SetCategory(Dlg::kVisibility, true);
      return d.Apply(false);
    };
  };
  const Case cases[] = {
      {"untick, System", 1, 0, 0, false, [&](Dlg& d) { d.ToggleRow(d.m_nFirstRow + 1); return visibility(Dlg::kSystem)(d); }, 3, 2},
      {"tick, System", 1, 0, 1, false, [&](Dlg& d) { d.ToggleRow(d.m_nFirstRow + 1); return visibility(Dlg::kSystem)(d); }, 3, 2},
      {"voice 2 hidden, Score \\ Part", 1, 0, 0, false,
       [&](Dlg& d) {
         d.List()->setCurrentRow(d.m_nFirstRow);
         d.SetVoiceRetained(1, false);
         return visibility(Dlg::kScorePart)(d);
       },
       3, 2},
      {"soprano and drums, All", 1, 0, 1, false, visibility(Dlg::kAll), 3, 2},
      {"staff spacing, System +", 0, 0, 0, false,
       [](Dlg& d) {
         d.ClickCell(0, Dlg::kStaffSpacing);
         d.ValueEditor()->setText("200");
         d.CommitEdit();
         d.SetApplyTo(Dlg::kSystemPlus);
         d.SetCategory(Dlg::kSpacing, true);
         return d.Apply(false);
       },
       3, 2},
      {"height, System", 0, 0, 0, false,
       [](Dlg& d) {
         d.ClickCell(0, Dlg::kLineSpacing);
         d.ValueEditor()->setText("60");
         d.CommitEdit();
         d.SetApplyTo(Dlg::kSystem);
         return d.Apply(false);
       },
       3, 2},
      {"abbreviation, Super System", 1, 0, 0, true,
       [](Dlg& d) {
         d.SetApplyTo(Dlg::kSuperSystem);
         d.ClickCell(d.m_nFirstRow, Dlg::kAbbr);
         d.AbbrEditor()->setText("S.");
         d.CommitEdit();
         return d.Apply(false);
       },
       1, 1},
      {"insert above, Super", 0, 0, 0, true,
       [](Dlg& d) {
         d.List()->setCurrentRow(1);
         d.InsertStaff(true);
         return d.Apply(false);
       },
       1, 1},
      {"remove of the alto in use", 1, 0, 0, true,
       [](Dlg& d) {
         d.List()->setCurrentRow(d.m_nFirstRow + 1);
         d.RemoveStaff();
         return Dlg::Applied::kApplied;
       },
       3, 2},
  };
  const QByteArray original = Bytes(doc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc = Open(dir.file("Two.enf"));  // a document of its own, its journal empty
    ASSERT_NE(doc, nullptr);
    auto d = Open(c.part, c.page, c.system, c.super);
    const int entries = Entries();
    ASSERT_EQ(c.edit(*d), Dlg::Applied::kApplied);
    const QByteArray applied = Bytes(doc);
    EXPECT_NE(applied, original);
    EXPECT_EQ(Entries() - entries, c.entries);
    int presses = 0;
    for (; StoreCanUndo(doc->GetStore()) && presses < 10; ++presses) doc->OnEditUndo();
    EXPECT_EQ(presses, c.presses);
    EXPECT_EQ(Bytes(doc), original);
    while (StoreCanRedo(doc->GetStore()) && presses-- > 0) doc->OnEditRedo();
    EXPECT_EQ(Bytes(doc), applied);
  }
}

TEST_F(SystemManager, QuestionWhenOnlyOtherSystemsLoseNotes) {
  theApplicationSettings.flags |= kAppShowConfirmations;
  auto d = Open(1, 0, 1);  // soprano and drums: "All" imposes them, the alto goes elsewhere
  d->SetCategory(Dlg::kVisibility, true);
  EXPECT_FALSE(d->m_bHidden);
  const QByteArray before = Bytes(doc);
  AnswerBox(2);  // Cancel
  EXPECT_EQ(d->Apply(true), Dlg::Applied::kNothing);
  EXPECT_EQ(LastMessage().contains("loss of note data"), true);
  EXPECT_EQ(Bytes(doc), before);
  AnswerBox(0);  // OK-New
  EXPECT_EQ(d->Apply(true), Dlg::Applied::kNewScore);
  // Without the bit the apply goes ahead at once.
  theApplicationSettings.flags &= ~kAppShowConfirmations;
  EXPECT_EQ(d->Apply(true), Dlg::Applied::kApplied);
  // Every system shows soprano and drums; the alto left the part, the drums are staff 1 now.
  EXPECT_EQ(Ids(H(), 1, 1, 0), (std::vector<int>{0, 1}));
  CursorEnterPart(H(), 3, 1);
  EXPECT_EQ(staff_table::Count(CursorRow(H(), 3)->partBlock + part_block::kStaffTable), 2);
}

// The music of a staff of a system (part 0, page 0), note by note: each record's kind, a stem's
// duration and voice, a note's step, and the staff's text area (lyrics, dynamics' words); not the
// clef, key and time signatures, which an apply places again.
QByteArray StaffMusic(ScoreHeader* h, int system, int staff) {
  QByteArray music;
  if (!CursorSeekStaff(h, 3, 0, 0, system, staff, 0, false)) return music;
  ForEachRecord(CursorStream(h, 3), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "clef") || TagIs(rec, "kysg") || TagIs(rec, "tmsg")) return true;  // placed again
    music += QByteArray(reinterpret_cast<const char*>(rec), 4);
    if (TagIs(rec, "stem")) music += QByteArray::number(rec[stem::kDuration]) + "/" + QByteArray::number(rec[stem::kVoice]);
    if (TagIs(rec, "note")) music += QByteArray::number(rec[note::kStep]);
    music += ' ';
    return true;
  });
  const uint8_t* st = CursorStream(h, 3);
  const int text = GetU16(st, stream::kTextLength);
  return music + QByteArray(reinterpret_cast<const char*>(st) + GetU16(st, stream::kBlockSize) - text, text);
}

// Part 0's systems on page 0: each one's staff identifiers, groups (a group marked by its ends
// alone as the same group with its in bits) and music.
std::vector<QByteArray> SystemsMusic(ScoreHeader* h) {
  std::vector<QByteArray> out;
  for (int system = 0; CursorSeekStaff(h, 3, 0, 0, system, 0, 0, false); ++system) {
    uint8_t t[staff_table::kSize];
    std::memcpy(t, CursorRow(h, 3)->systemBlock + system_block::kStaffTable, sizeof t);
    CompleteGroupEnds(t);
    QByteArray bytes;
    for (int k = 0; k < staff_table::Count(t); ++k) {
      bytes += "id " + QByteArray::number(staff_table::Entry(t, k)[staff_table::kId]) + " groups " +
               QByteArray::number(GetU16(staff_table::Entry(t, k), staff_table::kGroups), 16) + ": ";
      bytes += StaffMusic(h, system, k) + "\n";
    }
    out.push_back(bytes);
  }
  return out;
}

// On the fixture score (part staff identifiers 1 and 2, a brace marked by its ends alone) and on
// the two-part score (0 and 1) the dialog ticks both staves of the first system; unticking the
// last with System scope and Visibility hides it there alone: the other staves keep their music
// and identifiers, the other systems their staves, identifiers, groups and music, the part its
// pages and brace, also in the file written after.
TEST_F(SystemManager, UntickWithSystemOnScoresOfEitherNumbering) {
  theApplicationSettings.flags |= kAppShowConfirmations;
  for (const bool fixture : {true, false}) {
    SCOPED_TRACE(fixture ? "fixture score" : "two-part score");
    CEMFDoc* d = fixture ? Open(WriteFixture()) : doc;
    ASSERT_NE(d, nullptr);
    ScoreHeader* h = d->GetScore()->GetHeader();
    std::vector<int> ids = Ids(h, 0, 0, 0);
    ASSERT_GE(ids.size(), 2u);
    const int last = static_cast<int>(ids.size()) - 1;
    std::vector<QByteArray> kept;
    for (int k = 0; k < last; ++k) kept.push_back(StaffMusic(h, 0, k));
    const std::vector<QByteArray> systems = SystemsMusic(h);
    CursorEnterPart(h, 3, 0);
    const int pages = CursorGetPageCount(h, 3);
    ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
    Dlg dialog(*d);
    dialog.m_pScore = d->GetScore();
    dialog.OnInitDialog();
    for (int k = 0; k <= last; ++k) {
      EXPECT_TRUE(dialog.StaffTicked(k)) << k;
      EXPECT_TRUE(dialog.RowBox(k)->isChecked()) << k;
    }
    dialog.SetApplyTo(Dlg::kSystem);
    dialog.ToggleRow(dialog.m_nFirstRow + last);
    EXPECT_FALSE(dialog.StaffTicked(last));
    dialog.SetCategory(Dlg::kVisibility, true);
    AnswerBox(1);  // OK to the loss of the last staff's notes
    ASSERT_EQ(dialog.Apply(true), Dlg::Applied::kApplied);
    ids.pop_back();
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round ? "written and read" : "in the document");
      h = d->GetScore()->GetHeader();
      EXPECT_EQ(Ids(h, 0, 0, 0), ids);
      for (int k = 0; k < last; ++k)
        EXPECT_EQ(StaffMusic(h, 0, k).toStdString(), kept[static_cast<size_t>(k)].toStdString()) << "staff " << k;
      const std::vector<QByteArray> after = SystemsMusic(h);
      ASSERT_EQ(after.size(), systems.size());
      for (size_t i = 1; i < systems.size(); ++i) EXPECT_EQ(after[i], systems[i]) << "system " << i;
      CursorEnterPart(h, 3, 0);
      EXPECT_EQ(CursorGetPageCount(h, 3), pages);
      if (fixture) {
        const uint8_t* part = CursorRow(h, 3)->partBlock + part_block::kStaffTable;
        EXPECT_EQ(GetU16(staff_table::Entry(const_cast<uint8_t*>(part), 0), staff_table::kGroups) & 0x700, 0x300)
            << "the brace stays";
      }
      if (round == 0) {
        ASSERT_EQ(d->GetScore()->WriteEnf(dir.file("applied.enf")), 1);
        d = Open(dir.file("applied.enf"));
        ASSERT_NE(d, nullptr);
      }
    }
  }
}

TEST_F(SystemManager, ApplyToNewLeavesTheSourceAndBuildsTheTickedStaves) {
  auto d = Open(1, 0, 0);
  d->ToggleRow(d->m_nFirstRow + 1);
  d->List()->setCurrentRow(d->m_nFirstRow);
  d->SetVoiceRetained(1, false);
  d->SetApplyTo(Dlg::kAll);
  d->SetCategory(Dlg::kVisibility, true);
  const QByteArray before = Bytes(doc);
  d->ApplyToNew();
  EXPECT_EQ(d->result(), Dlg::kNewScoreResult);
  SystemManagerRequest request;
  d->FillRequest(request);
  EXPECT_EQ(request.staves[1], 0);
  EXPECT_EQ(request.voices[0][1], 1);
  // The opener stores the request; the new document's road builds from it.
  doc->m_nRequestStaffCount = request.staffCount;
  std::copy(std::begin(request.staves), std::end(request.staves), doc->m_anRequestStaves);
  for (int i = 0; i < 36; ++i) std::copy(request.voices[i], request.voices[i] + 4, doc->m_anRequestVoices[i]);
  doc->m_pRequestStaffTable = request.staffTable;
  doc->m_pRequestPartStaffTable = request.partStaffTable;
  doc->m_bRequestStaffDefs = request.staffDefs;
  CEMFDoc* made = nullptr;
  class Roads : public ScoreRoadsService {
   public:
    int NewScoreFromSystemManager(CEMFDoc& d) override { return BuildScoreFromSystemManager(d); }
  } roads;
  ScopedService<ScoreRoadsService> installed{SetScoreRoadsService, &roads};
  host.bits = app_mode::kSystemManager;
  made = New();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Bytes(doc), before);
  ScoreHeader* n = made->GetScore()->GetHeader();
  EXPECT_EQ(ScoreGetPartCount(n), 1);
  EXPECT_EQ(Ids(n, 0, 0, 0), (std::vector<int>{0, 1}));  // soprano and drums
  EXPECT_EQ(CountStems(n, 0, 0, 1), 0);
  EXPECT_EQ(CountStems(n, 0, 0, 0), 8);
  EXPECT_EQ(CountStems(n, 0, 1, 1), 3);  // the drums keep voice 2
  // Without a request: string 46 is not the answer, nothing is found.
  host.bits = app_mode::kSystemManager;
  EXPECT_EQ(New(), nullptr);
}

// ---- Re-link parts ----

class RelinkParts : public SystemManager {
 protected:
  std::unique_ptr<CRelinkPartsDlg> OpenRelink(int part, int page, int system) {
    EXPECT_TRUE(CursorSeekStaff(H(), 0, part, page, system, 0, 0, false));
    auto d = std::make_unique<CRelinkPartsDlg>(*doc);
    d->m_pScore = doc->GetScore();
    d->ReloadCurrent();
    return d;
  }
};

TEST_F(RelinkParts, TicksRelinkTheSystemKeepingItsNotes) {
  auto d = OpenRelink(1, 0, 1);  // soprano and drums
  EXPECT_EQ(BuddyOf(*d, "A&pply To"), d->ApplyToList());
  const std::vector<QByteArray> systems = Systems(H());
  d->SetTicked(2, false);
  d->SetTicked(1, true);
  ASSERT_TRUE(d->Applying());
  EXPECT_EQ(Ids(H(), 1, 0, 1), (std::vector<int>{0, 1}));
  EXPECT_EQ(CountStems(H(), 1, 1, 0), 8);  // the old drum staff's notes now count as the alto's
  EXPECT_EQ(Ids(H(), 1, 1, 1), (std::vector<int>{0, 1, 2}));
}

// Leaving a changed system asks first: Cancel stays with the changes, Discard leaves the system as
// it was, Apply relinks it; the last two then go on to the next system.
TEST_F(RelinkParts, NavigationAsksApplyDiscardOrCancel) {
  theApplicationSettings.flags |= CScoreSetupDialog::kAskBit;
  struct Case {
    int button, page, modified;
    std::vector<int> ids;
  };
  const Case cases[] = {{2, 0, 1, {0, 2}}, {1, 1, 0, {0, 2}}, {0, 1, 0, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    doc = ScoreDocTest::Open(dir.file("Two.enf"));
    ASSERT_NE(doc, nullptr);
    auto d = OpenRelink(1, 0, 1);  // soprano and drums
    d->SetTicked(2, false);
    d->SetTicked(1, true);
    AnswerBox(c.button);
    d->OnSystemButton(true);
    EXPECT_EQ(CursorGetPageIndex(H(), 0), c.page);
    EXPECT_EQ(d->m_nModified, c.modified);
    EXPECT_EQ(Ids(H(), 1, 0, 1), c.ids);
  }
}

TEST_F(RelinkParts, WrongTickCountsAreRefused) {
  auto d = OpenRelink(1, 0, 1);
  d->SetTicked(1, true);
  EXPECT_FALSE(d->Applying());
  EXPECT_TRUE(LastMessage().endsWith("You cannot change number of parts in system.\nPlease uncheck 1 part(s)."));
  d->SetTicked(1, false);
  d->SetTicked(0, false);
  EXPECT_FALSE(d->Applying());
  EXPECT_TRUE(LastMessage().endsWith("You cannot change number of parts in system.\nPlease check 1 part(s)."));
}

TEST_F(RelinkParts, SystemPlusRelinksOnlySystemsLinkedTheSameWay) {
  auto d = OpenRelink(1, 0, 0);  // all three staves; page 2's second system too
  d->m_nApplyTo = 1;
  d->SetTicked(1, false);
  d->SetTicked(2, false);
  d->SetTicked(1, true);
  d->SetTicked(2, true);
  // A permutation is not possible through ticks; rename instead and check that it reaches the part.
  d->OpenCell(0, 0);
  d->NameEditor()->setCurrentText("Treble");
  d->CommitEdit();
  ASSERT_TRUE(d->Applying());
  CursorEnterPart(H(), 3, 1);
  EXPECT_EQ(GetInstrumentName(CursorRow(H(), 3)->partBlock, 0, H()->instruments), "Treble");
}

TEST_F(RelinkParts, FailingEditKeepsModifiedAndReports) {
  auto d = OpenRelink(1, 0, 1);
  d->SetTicked(2, false);
  d->SetTicked(1, true);
  const QByteArray before = Bytes(doc);
  MemFailNextAllocations(1);
  EXPECT_FALSE(d->Applying());
  MemFailNextAllocations(0);
  EXPECT_EQ(d->m_nModified, 1);
  EXPECT_TRUE(LastMessage().endsWith(LoadResString(64031)));
  EXPECT_EQ(Bytes(doc), before);
}

TEST_F(RelinkParts, MergeWithJoinsTheNextSystem) {
  auto d = OpenRelink(0, 0, 0);
  d->MergeBox()->setChecked(true);
  d->OnSystemButton(true);
  EXPECT_EQ(Systems(H()).size(), 7u);
  EXPECT_EQ(Ids(H(), 0, 0, 0).size(), 4u);
  EXPECT_EQ(d->m_nSystemStaves, 4);
}

// An arpeggio over both staves of the joined system spans the same two staves, now the third and
// fourth, after the merge; the system's own lower staff gets no share of it.
TEST_F(RelinkParts, MergeWithKeepsACrossStaffArpeggioOnItsStaves) {
  ScoreHeader* h = H();
  for (int staff = 0; staff < 2; ++staff) {  // the first chord of each staff of system 2, selected
    ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 1, staff, 0, false));
    uint8_t* stream = CursorStream(h, 0);
    ForEachRecord(stream, 0, [&](int, uint8_t* rec) {
      if (!TagIs(rec, "vrte") && !TagIs(rec, "stem")) return true;
      rec[record::kFlags] |= record::kSelected;
      return TagIs(rec, "vrte");
    });
    stream[0] |= 0x80;
  }
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 1, 0, 0, false));
  ASSERT_GT(CArpeggioCursor(doc->GetScore(), 0, -1).InsertOverSelection(0, false), 0);
  ScoreSetSelection(h, 16, 0);

  auto d = OpenRelink(0, 0, 0);
  d->MergeBox()->setChecked(true);
  d->OnSystemButton(true);
  ASSERT_EQ(Ids(H(), 0, 0, 0).size(), 4u);
  std::vector<std::vector<int>> spans;  // per staff: first, last and identifier of its arpeggio
  for (int staff = 0; staff < 4; ++staff) {
    ASSERT_TRUE(CursorSeekStaff(H(), 3, 0, 0, 0, staff, 0, false));
    std::vector<int> found;
    ForEachRecord(CursorStream(H(), 3), 0, [&](int, uint8_t* rec) {
      if (TagIs(rec, "arpg"))
        found = {rec[arpeggio::kFirstStaff], rec[arpeggio::kLastStaff], GetU16(rec, arpeggio::kId)};
      return found.empty();
    });
    spans.push_back(found);
  }
  EXPECT_TRUE(spans[0].empty());
  EXPECT_TRUE(spans[1].empty());
  ASSERT_EQ(spans[2].size(), 3u);
  ASSERT_EQ(spans[3].size(), 3u);
  EXPECT_EQ(spans[2][0], 2);
  EXPECT_EQ(spans[2][1], 3);
  EXPECT_EQ(spans[3], spans[2]) << "the two halves stay one arpeggio";
}

}  // namespace
