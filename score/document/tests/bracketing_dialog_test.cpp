// The Bracketing Options dialog on a hand-made staff table: the group buttons with the repair and
// the barline fills, the buttons' enabling, OK on an inconsistent table, and a row's bands drawn.
#include <QCheckBox>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include "score/document/bracketing_dialog.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/engine/tests/staff_group_tables.h"
#include "score_doc_fixture.h"

namespace {

std::vector<int> GroupsOf(const CBracketingDlg& dialog) { return ::GroupsOf(dialog.Table()); }

void Select(CBracketingDlg& dialog, std::vector<int> rows) {
  dialog.List()->clearSelection();
  for (int r : rows) dialog.List()->item(r)->setSelected(true);
}

class BracketingDialog : public ScoreDocTest {};

TEST_F(BracketingDialog, SetSelectionWithCorrectionAndBarlineFills) {
  const std::vector<uint8_t> table = GroupTableOf({0, 0, 0, 0});
  CBracketingDlg dialog(nullptr, 0, table.data());
  EXPECT_TRUE(dialog.CorrectionBox()->isChecked());
  ASSERT_EQ(dialog.List()->count(), 4);
  // Staves 1 and 3 without the correction: a group over the gap; with it two groups of one.
  dialog.CorrectionBox()->setChecked(false);
  Select(dialog, {0, 2});
  dialog.Button(CBracketingDlg::IDC_BRACKET_SET)->click();
  EXPECT_EQ(GroupsOf(dialog), (std::vector<int>{0x30, 0, 0x50, 0}));
  dialog.CorrectionBox()->click();
  EXPECT_EQ(GroupsOf(dialog), (std::vector<int>{0x70, 0, 0x70, 0}));
  // A barline group of one: the fill puts the other staves into groups around it.
  Select(dialog, {2});
  dialog.Button(CBracketingDlg::IDC_BARLINE_SET)->click();
  EXPECT_EQ(GroupsOf(dialog), (std::vector<int>{0x73, 0x05, 0x77, 0x07}));
  dialog.Button(CBracketingDlg::IDC_BARLINE_CLEAR_ALL)->click();
  EXPECT_EQ(GroupsOf(dialog), (std::vector<int>{0x70, 0, 0x70, 0}));
  // A brace over staves 2-4 is cut by the bracket of staff 3; barlines broken by brackets then
  // follow the runs of bracket and brace membership.
  Select(dialog, {1, 2, 3});
  dialog.Button(CBracketingDlg::IDC_BRACE_SET)->click();
  EXPECT_EQ(GroupsOf(dialog), (std::vector<int>{0x70, 0x700, 0x770, 0x700}));
  dialog.BreakBox()->click();
  EXPECT_EQ(GroupsOf(dialog), (std::vector<int>{0x77, 0x707, 0x777, 0x707}));
  Select(dialog, {0, 1});
  dialog.Button(CBracketingDlg::IDC_CLEAR_SELECTED)->click();
  EXPECT_EQ(GroupsOf(dialog), (std::vector<int>{0x3, 0x5, 0x777, 0x707}));
}

TEST_F(BracketingDialog, ButtonsFollowTheSelectionAndTheBreakBox) {
  const std::vector<uint8_t> table = GroupTableOf({0x246, 0x111});
  CBracketingDlg dialog(nullptr, 0, table.data());
  EXPECT_EQ(GroupsOf(dialog), (std::vector<int>{0, 0x111})) << "marks without their in bit are dropped";
  const struct {
    std::vector<int> rows;
    bool breakBox;
    bool set, barlineSet, clearAll;
  } cases[] = {{{}, false, false, false, true}, {{1}, false, true, true, true}, {{1}, true, true, false, false}};
  for (const auto& c : cases) {
    if (dialog.BreakBox()->isChecked() != c.breakBox) dialog.BreakBox()->click();
    Select(dialog, c.rows);
    for (int id : {CBracketingDlg::IDC_BRACKET_SET, CBracketingDlg::IDC_BRACE_SET, CBracketingDlg::IDC_BRACKET_CLEAR,
                   CBracketingDlg::IDC_BRACE_CLEAR, CBracketingDlg::IDC_CLEAR_SELECTED})
      EXPECT_EQ(dialog.Button(id)->isEnabled(), c.set) << id;
    EXPECT_EQ(dialog.Button(CBracketingDlg::IDC_BARLINE_SET)->isEnabled(), c.barlineSet);
    EXPECT_EQ(dialog.Button(CBracketingDlg::IDC_BARLINE_CLEAR_ALL)->isEnabled(), c.clearAll);
  }
}

TEST_F(BracketingDialog, OkOnAnInconsistentTableAsksRetryOrCancel) {
  // A bracket left open at the last staff.
  const std::vector<uint8_t> table = GroupTableOf({0, 0x30, 0x10});
  for (const int button : {0, 1}) {
    SCOPED_TRACE(button ? "Cancel" : "Retry");
    CBracketingDlg dialog(nullptr, 0, table.data());
    dialog.show();
    AnswerBox(button);
    ClearModalLog();
    dialog.accept();
    EXPECT_EQ(LastMessage(), LoadResString(57344) + ": Error at part 3 (\"\")");
    EXPECT_EQ(dialog.isVisible(), button == 0) << "Retry keeps the dialog open";
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_EQ(dialog.List()->selectedItems().size(), 1);
    EXPECT_EQ(dialog.List()->row(dialog.List()->selectedItems().front()), 2) << "the wrong staff alone selected";
  }
  const std::vector<uint8_t> sound = GroupTableOf({0x33, 0x55, 0x07});
  CBracketingDlg dialog(nullptr, 0, sound.data());
  dialog.BreakBox()->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.BreakBarlines());
}

// The dialog of the Bracketing command, answered in place: both rows into a bracket group, OK.
class BracketBothRows : public EditDialogsService {
 public:
  bool RunBracketing(BracketingRequest& request) override {
    CBracketingDlg dialog(request.score, 0, request.staffTable);
    for (int i = 0; i < dialog.List()->count(); ++i) {
      shownGroups.push_back(dialog.List()->item(i)->data(BracketRowDelegate::kGroupsRole).toInt());
      shownOrdinals.push_back(dialog.List()->item(i)->data(Qt::UserRole).toInt());
    }
    Select(dialog, {0, 1});
    dialog.Button(CBracketingDlg::IDC_BRACKET_SET)->click();
    dialog.accept();
    if (dialog.result() != QDialog::Accepted) return false;
    std::copy_n(dialog.Table(), staff_table::kSize, request.staffTable);
    return true;
  }
  std::vector<int> shownGroups, shownOrdinals;
};

// The fixture score marks its brace by its ends alone (0x200, 0x400) on staves numbered 1 and 2:
// the dialog shows the brace on staves 1 and 2, a bracket over both keeps it, every system gets
// the part's groups, and Undo brings the score back.
TEST_F(BracketingDialog, TheFixturesBraceStaysAndUndoTakesTheBracketBack) {
  BracketBothRows answers;
  ScopedService<EditDialogsService> installed{SetEditDialogsService, &answers};
  CEMFDoc* doc = Open(WriteFixture());
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = doc->GetScore()->GetHeader();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  const QByteArray before = Bytes(doc);
  doc->OnBracketing(false);
  EXPECT_EQ(answers.shownGroups, (std::vector<int>{0x300, 0x500}));
  EXPECT_EQ(answers.shownOrdinals, (std::vector<int>{0, 1}));
  const std::vector<int> groups{0x330, 0x550};
  EXPECT_EQ(::GroupsOf(doc->GetScore()->GetPartStaffTable(0)), groups);
  h = doc->GetScore()->GetHeader();  // the edit's version
  for (int system = 0; system < 2; ++system) {
    ASSERT_TRUE(CursorSeekStaff(h, 1, 0, 0, system, 0, 0, false));
    EXPECT_EQ(::GroupsOf(CursorRow(h, 1)->systemBlock + system_block::kStaffTable), groups) << "system " << system;
  }
  EXPECT_TRUE(doc->IsModified());
  ASSERT_TRUE(StoreCanUndo(doc->GetStore()));
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(Bytes(doc), before);
}

TEST(BracketRow, BandsAreNestedInTheRow) {
  QImage image(300, 24, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPalette palette;
  palette.setColor(QPalette::Base, QColor(10, 20, 30));
  palette.setColor(QPalette::Text, Qt::black);
  QPainter painter(&image);
  // An inner bracket staff, the first of a brace, a barline group of one.
  BracketRowDelegate::PaintRow(&painter, QRect(0, 0, 300, 24), false, palette, 0x317, 4, QString());
  painter.end();
  const struct {
    int x, y;
    QColor color;
  } pixels[] = {
      {4, 12, QColor(10, 20, 30)},    // the row's background left of the bands
      {10, 1, QColor(255, 255, 0)},   // the inner bracket band reaches the row's top
      {10, 23, QColor(255, 255, 0)},  // and its bottom
      {200, 3, QColor(255, 255, 0)},  // the brace starts below the bracket band's top
      {200, 12, QColor(0, 255, 0)},   // the brace band inside
      {200, 23, QColor(0, 255, 0)},   // open at the bottom: it goes on in the next row
      {292, 12, QColor(255, 255, 255)},  // the barline strip
      {291, 12, QColor(0, 0, 0)},        // framed
      {288, 12, QColor(10, 20, 30)},     // between the bracket band and the strip
  };
  for (const auto& p : pixels) EXPECT_EQ(image.pixelColor(p.x, p.y), p.color) << p.x << "," << p.y;
}

}  // namespace
