// The program's template and symbol property dialogs behind their seams: each seam answers with
// the user's choice, and on a score made by File > New, Instrument Templates (Ctrl+F) and Stave
// Templates change the score as one undo step and re-render its playback.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstring>
#include <memory>
#include <vector>

#include "app/notation_app.h"
#include "app/services.h"
#include "app/tests/program_dialogs_fixture.h"
#include "app/shell_windows.h"
#include "midi_views/playback_console.h"
#include "platform/bytes.h"
#include "platform/docview/command_target.h"
#include "platform/docview/doc_template.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/emf_score.h"
#include "score/document/structure_dialogs.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/step_drawing_dialog.h"
#include "score/engine/palette_tools.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/staff_definitions.h"
#include "score/engine/arpeggio_prop_dialog.h"
#include "score/tools/column_list_box.h"
#include "score/tools/instrument_templates_dialog.h"
#include "score/tools/new_score_dialog.h"
#include "score/tools/stave_templates_dialog.h"
#include "settings/settings_records.h"

namespace {

// Drives the program's dialogs without a user: each test queues a script with PushModalScript,
// then makes the call that opens the dialog, and the script fills in the widgets and ends it. The
// first test calls the dialog services directly on local tables and values. The TemplateCommands
// tests work on a document that SetUp makes through the new-score dialog, with a counting playback
// service in place of the installed one. They run edit commands on that document, then compare the
// score's tables before the edit, after it and after Undo.
void PressTemplateOk(QDialog& d) { d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }
// The cast is unchecked, so this may be queued only where a QColorDialog opens. The colour has to
// be set before accept(), which takes the current colour as the selected one.
void ChooseColour(QDialog& d, QColor c) {
  static_cast<QColorDialog&>(d).setCurrentColor(c);
  d.accept();
}

using TemplateDialogs = ProgramDialogs;

TEST_F(TemplateDialogs, EachReplacedSeamAnswersWithTheUsersChoice) {
  for (const ServiceState& s : ListServices())
    if (s.name == "SetStructureDialogsService" || s.name == "SetEditDialogsService") {
      SCOPED_TRACE(s.name.toStdString());
      EXPECT_EQ(s.row, ServiceState::Row::kProgram);
      EXPECT_TRUE(s.programObject);
      EXPECT_TRUE(s.note.isEmpty());
    }
  {
    SCOPED_TRACE("Instrument Templates");
    std::vector<uint8_t> table(kInstrumentTableSize, 0);
    // One Add brings the count to 70, so the new template is read back at index 69. The 21 passed
    // below is the row the dialog must open on.
    LoadDefaultInstrumentTable(table.data());
    PushModalScript([](QDialog& d) {
      auto& dialog = static_cast<CInstrumentTemplatesDlg&>(d);
      EXPECT_EQ(dialog.List()->currentRow(), 21);
      dialog.OnAdd();
      dialog.NameEdit()->setText("Theremin");
      PressTemplateOk(d);  // stores the name
      PressTemplateOk(d);  // closes
    });
    ASSERT_TRUE(StructureDialogs().RunInstrumentTemplatesDialog(nullptr, table, 21));
    EXPECT_EQ(instrument_table::Count(table.data()), 70);
    EXPECT_EQ(InstrumentTemplateGetName(table.data(), 69), "Theremin");
  }
  {
    SCOPED_TRACE("Stave Templates");
    // A zeroed table holds no stave kinds, so the one that Add makes is entry 0, and its height
    // starts at 100.
    std::vector<uint8_t> kinds(kStaffKindTableSize, 0);
    PushModalScript([](QDialog& d) {
      static_cast<CStaveTemplatesDlg&>(d).AddButton()->click();
      PressTemplateOk(d);
    });
    ASSERT_TRUE(StructureDialogs().RunStaveTemplatesDialog(kinds));
    EXPECT_EQ(staff_kinds::Count(kinds.data()), 1);
    EXPECT_EQ(staff_kinds::Get(kinds.data(), 0, staff_kinds::kHeight), 100);
  }
  {
    SCOPED_TRACE("the single-colour commands' dialog and the console's");
    COLORREF colour = RGB(1, 1, 1);
    // The three components differ from each other and from the starting 1, 1, 1, so an unchanged
    // colour or swapped red and blue would both show up.
    PushModalScript([](QDialog& d) { ChooseColour(d, QColor(9, 8, 7)); });
    ASSERT_TRUE(EditDialogs().RunColorDialog(&colour));
    EXPECT_EQ(colour, RGB(9, 8, 7));
    uint32_t console = RGB(1, 1, 1);
    PushModalScript([](QDialog& d) { ChooseColour(d, QColor(3, 4, 5)); });
    ASSERT_TRUE(ConsoleColorDialog()(nullptr, &console));
    EXPECT_EQ(console, RGB(3, 4, 5));
  }
  {
    SCOPED_TRACE("the Properties tool's arpeggio");
    ArpeggioDialogValues values;
    // The dialog does not show 50 as given: it reports 64. The 128 set in the script comes back
    // unchanged.
    values.playback = 50;
    PushModalScript([](QDialog& d) {
      auto& dialog = static_cast<CArpeggioPropDlg&>(d);
      EXPECT_EQ(dialog.windowTitle(), "Arpeggio properties");
      EXPECT_EQ(dialog.GetPlayValue(), 64);
      dialog.SetFromPlayValue(128);
      dialog.FutureFiles()->setChecked(true);
      PressTemplateOk(d);
    });
    ASSERT_TRUE(RunArpeggioDialog(&values));
    EXPECT_EQ(values.playback, 128);
    EXPECT_TRUE(values.asDefault);
  }
  {
    SCOPED_TRACE("step drawing");
    // A reference to the program-wide mode bits, not a copy: setting the bit here is what
    // StepDrawingStop sees, and the saved value must go back at the end so that later tests start
    // from the same mode.
    uint32_t& bits = DocumentHost().AppModeBits();
    const uint32_t saved = bits;
    bits |= kAppStepDrawing;
    PushModalScript([](QDialog& d) {
      // The number is padded to four digits, so 44 gives "0044". Rejecting this dialog is what
      // ends step drawing, as the cleared bit shows afterwards.
      EXPECT_EQ(d.windowTitle(), "0044 - clef");
      d.reject();
    });
    StepDrawingStop(44, "clef");
    EXPECT_FALSE(bits & kAppStepDrawing);
    bits = saved;
  }
}

// Counts the whole-score renderings the commands ask for.
class CountingScoreMidi : public ScoreMidiService {
 public:
  // Builds no playback data, so the tests can tell that a rendering was asked for and how often,
  // but not what it would contain.
  void RenderScorePlayback(ScoreHeader*, int, int) override { ++renders; }
  int renders = 0;
};

class TemplateCommands : public TemplateDialogs {
 protected:
  void SetUp() override {
    TemplateDialogs::SetUp();
    app = std::make_unique<CNotationApp>();
    ProgramShellWindows().RegisterDocTemplates(*app);
    // Opening a document with an empty path shows the new-score dialog, so its answer has to be
    // queued first.
    PushModalScript([](QDialog& d) {
      auto& dialog = static_cast<CNewScoreDlg&>(d);
      dialog.SystemTypeList()->setCurrentIndex(1);
      // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the script
      // emits it to make the dialog react to the new system type.
      emit dialog.SystemTypeList()->activated(1);
      PressTemplateOk(d);
    });
    doc = qobject_cast<CEMFDoc*>(app->GetDocTemplate(1)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
    // Installed after the score is made, so renderings during its creation are not counted and
    // each test starts from 0.
    previousMidi = SetScoreMidiService(&midi);
  }
  void TearDown() override {
    // The counter is a member of this fixture, so the service slot must stop pointing at it before
    // the fixture is destroyed.
    SetScoreMidiService(previousMidi);
    if (app) app->Docs().CloseAllDocuments();
    app.reset();
    TemplateDialogs::TearDown();
  }
  ScoreHeader* Header() { return doc->GetScore()->GetHeader(); }
  // Copies the bytes, because the score's tables can be edited in place and a kept pointer would
  // then show the new contents.
  std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

  std::unique_ptr<CNotationApp> app;
  CEMFDoc* doc = nullptr;
  CountingScoreMidi midi;
  ScoreMidiService* previousMidi = nullptr;
};

TEST_F(TemplateCommands, InstrumentTemplatesEditTheScoreAsOneUndoStep) {
  ScoreHeader* h = Header();
  // Puts cursor row 0 on the second staff. The systemBlock and partBlock read from rows[0] are
  // those of the place last sought.
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 1, 0, false));
  uint8_t* entry = staff_table::Entry(h->rows[0].systemBlock + system_block::kStaffTable, 1);
  // The command opens the dialog on the template of the staff's first voice, so this 17 becomes
  // the current row checked in the script.
  entry[staff_table::kVoiceInstruments] = 17;
  const std::vector<uint8_t> before = Bytes(h->instruments, kInstrumentTableSize);
  PushModalScript([](QDialog& d) {
    auto& dialog = static_cast<CInstrumentTemplatesDlg&>(d);
    EXPECT_EQ(dialog.List()->currentRow(), 17) << "voice 1's template";
    const QRect r = dialog.List()->visualItemRect(dialog.List()->item(17));
    // Halfway between two column edges and at the row's centre, so the click lands in the
    // transpose cell of row 17 whatever the font or widths.
    const int x = (dialog.ColumnEdge(3) + dialog.ColumnEdge(4)) / 2;
    dialog.ClickAt(dialog.List()->viewport()->mapTo(&dialog, QPoint(x, r.center().y())));
    EXPECT_EQ(dialog.EditColumn(), CInstrumentTemplatesDlg::kTranspose);
    // The list runs downwards from 24, so the index is 24 minus the transposition: index 17
    // selects +7, the value checked in the table.
    dialog.TransposeList()->setCurrentIndex(24 - 7);
    // With a cell editor open, OK stores its value and leaves the dialog up. The last press in
    // this script closes it.
    PressTemplateOk(d);
    // The colour dialog opens inside the double click below, while this script is still running,
    // so its own script is queued from here.
    PushModalScript([](QDialog& c) { ChooseColour(c, QColor(0x11, 0x22, 0x33)); });
    // The strip is a separate widget beside the list, so the row's height position is carried over
    // through global coordinates.
    const QPoint strip = dialog.Strip()->mapFromGlobal(dialog.List()->viewport()->mapToGlobal(r.center()));
    dialog.StripDoubleClicked(QPoint(8, strip.y()));
    PressTemplateOk(d);
  });
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditInstrumentTemplates));
  h = Header();
  const uint8_t* e = instrument_table::Entry(h->instruments, 17);
  EXPECT_EQ(Get16(e, instrument_table::kTranspose), 7);
  EXPECT_EQ(GetLE32(e, instrument_table::kColour), RGB(0x11, 0x22, 0x33));
  EXPECT_GE(midi.renders, 1) << "playback rendered again";
  // A single Undo has to take back both the transposition and the colour.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(Header()->instruments, kInstrumentTableSize), before) << "one undo step";
}

TEST_F(TemplateCommands, AShrunkTableLeavesNoIndexPastItAndKeepsDrumFlags) {
  ScoreHeader* h = Header();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 1, 0, false));
  uint8_t* entry = staff_table::Entry(h->rows[0].systemBlock + system_block::kStaffTable, 1);
  entry[staff_table::kFlag] = 1;
  // This voice's 60 and the definition's 40 below both lie past the end once the table is cut to
  // three templates.
  entry[staff_table::kVoiceInstruments + 2] = 60;
  Put16(PartStaffDefinition(h->rows[0].partBlock, 1), staff_definition::kInstrument, 40);
  PushModalScript([](QDialog& d) {
    auto& dialog = static_cast<CInstrumentTemplatesDlg&>(d);
    // Shrinks the dialog's working table directly, leaving 0 to 2 as the valid indexes.
    Put16(dialog.m_Table.data(), instrument_table::kCount, 3);
    PressTemplateOk(d);
  });
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditInstrumentTemplates));
  h = Header();
  ASSERT_EQ(instrument_table::Count(h->instruments), 3);
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 1, 0, false));
  const uint8_t* after = staff_table::Entry(h->rows[0].systemBlock + system_block::kStaffTable, 1);
  EXPECT_EQ(after[staff_table::kFlag], 1) << "the drum flag is no index";
  // Checks all four voices, not just the one set to 60.
  for (int v = 0; v < 4; ++v) EXPECT_LT(after[staff_table::kVoiceInstruments + v], 3);
  EXPECT_LT(Get16(PartStaffDefinition(h->rows[0].partBlock, 1), staff_definition::kInstrument), 3);
}

TEST_F(TemplateCommands, StaveTemplatesClampAndCancelLeavesTheScore) {
  ScoreHeader* h = Header();
  const std::vector<uint8_t> kinds = Bytes(h->staffKinds, kStaffKindTableSize);
  PushModalScript([](QDialog& d) {
    auto& dialog = static_cast<CStaveTemplatesDlg&>(d);
    dialog.AddButton()->click();
    d.reject();
  });
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  // With true this opens Stave Templates; with false the same method opens the System Manager.
  doc->OnEditSystemManager(true);
  EXPECT_EQ(Bytes(Header()->staffKinds, kStaffKindTableSize), kinds) << "Cancel";
  EXPECT_EQ(midi.renders, 0);
  PushModalScript([](QDialog& d) {
    auto& dialog = static_cast<CStaveTemplatesDlg&>(d);
    CColumnListBox* list = dialog.List();
    // The middle of the column between the first two tab stops, which holds the height.
    const int x = (list->TabStops()[0] + list->TabStops()[1]) / 2;
    dialog.OpenCellAt(QPoint(x, list->visualItemRect(list->item(0)).center().y()));
    dialog.Editor()->setText("500");
    // The first OK stores the edited cell and the second closes the dialog. The typed 500 reaches
    // the score as 300, the upper limit.
    PressTemplateOk(d);
    PressTemplateOk(d);
  });
  doc->OnEditSystemManager(true);
  EXPECT_EQ(staff_kinds::Get(Header()->staffKinds, 0, staff_kinds::kHeight), 300);
  // Still counts from the start of the test, so the cancelled run added nothing and the accepted
  // one rendered once.
  EXPECT_EQ(midi.renders, 1);
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(Header()->staffKinds, kStaffKindTableSize), kinds);
}

}  // namespace
