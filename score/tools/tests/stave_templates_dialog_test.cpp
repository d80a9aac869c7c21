// The Stave Templates dialog: values clamped by column, a kind without line distance editable in
// its height only, sixteen kinds at most, text that is no number keeping the edit open.
#include "score/tools/stave_templates_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/bytes.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/score_blocks.h"
#include "score/tools/column_list_box.h"
#include "score/tools/tests/dialog_test.h"

namespace {

// Edits stave kinds through the dialog's own cells and checks the table behind them. The fixture
// puts two kinds into the dialog's table and shows the window; OpenCell then turns a row and
// column into a point, as a mouse press would give. Each edit goes from the cell editor through
// accept into the table and back into the list text. The window must be exposed before cells are
// opened, because their positions come from the laid-out list.
class StaveTemplates : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    StaffKindTableAddDefault(dialog.m_Kinds.data());
    StaffKindTableFindOrAdd(dialog.m_Kinds.data(), 1, 40, 0);  // a kind without line distance
    dialog.resize(500, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  }
  // Opens the cell of a row and column (0-3) at the middle of its tab columns.
  void OpenCell(int row, int column) {
    CColumnListBox* list = dialog.List();
    const std::vector<int>& stops = list->TabStops();
    const int left = column == 0 ? 0 : stops[static_cast<size_t>(column - 1)];
    // The last column has no tab stop on its right, so a width of 20 is assumed and the point lies
    // 10 pixels inside it.
    const int right = column == 3 ? left + 20 : stops[static_cast<size_t>(column)];
    dialog.OpenCellAt(QPoint((left + right) / 2, list->visualItemRect(list->item(row)).center().y()));
  }
  // Reads the stored table rather than the list text, so a check sees what was really kept.
  int Kind(int k, int field) { return staff_kinds::Get(dialog.m_Kinds.data(), k, field); }
  CStaveTemplatesDlg dialog;
};

TEST_F(StaveTemplates, ValuesAreClampedByColumn) {
  EXPECT_EQ(dialog.List()->item(0)->text(), "1\t100\t5\t25");
  const struct {
    int column;
    const char* typed;
    int field, stored;
  } cases[] = {
      {CStaveTemplatesDlg::kHeight, "500", staff_kinds::kHeight, 300},
      {CStaveTemplatesDlg::kHeight, "0", staff_kinds::kHeight, 1},
      {CStaveTemplatesDlg::kLines, "0", staff_kinds::kLines, 1},
      {CStaveTemplatesDlg::kLines, "9", staff_kinds::kLines, 8},
      {CStaveTemplatesDlg::kLineDistance, "250", staff_kinds::kSpacing, 100},
      {CStaveTemplatesDlg::kLineDistance, "30", staff_kinds::kSpacing, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << " " << c.typed);
    OpenCell(0, c.column);
    ASSERT_TRUE(dialog.Editing());
    dialog.Editor()->setText(QString::fromLatin1(c.typed));
    // While a cell is being edited, accept only takes over the value and closes the editor; the
    // dialog itself stays open.
    dialog.accept();
    EXPECT_FALSE(dialog.Editing());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Kind(0, c.field), c.stored);
  }
  // All rows edit kind 0, so the last value of each column remains: height 1, 8 lines, distance
  // 30.
  EXPECT_EQ(dialog.List()->item(0)->text(), "1\t1\t8\t30");
  OpenCell(0, CStaveTemplatesDlg::kStaveId);
  EXPECT_FALSE(dialog.Editing()) << "the identifier is not edited";
  OpenCell(0, CStaveTemplatesDlg::kHeight);
  dialog.Editor()->setText("abc");
  dialog.accept();
  EXPECT_TRUE(dialog.Editing()) << "no number: the message and the edit stays";
  EXPECT_EQ(ModalLog().size(), 1);
  dialog.reject();
  EXPECT_EQ(Kind(0, staff_kinds::kHeight), 1);
}

TEST_F(StaveTemplates, AKindWithoutLineDistanceEditsItsHeightOnly) {
  OpenCell(1, CStaveTemplatesDlg::kLines);
  EXPECT_FALSE(dialog.Editing());
  OpenCell(1, CStaveTemplatesDlg::kLineDistance);
  EXPECT_FALSE(dialog.Editing());
  OpenCell(1, CStaveTemplatesDlg::kHeight);
  ASSERT_TRUE(dialog.Editing());
  EXPECT_EQ(dialog.Editor()->text(), "40");
}

TEST_F(StaveTemplates, SixteenKindsAtMost) {
  // The fixture already holds two kinds, so 14 more fill the table to 16. The button is checked
  // before each click, thus still enabled at 15.
  for (int i = 0; i < 14; ++i) {
    EXPECT_TRUE(dialog.AddButton()->isEnabled());
    dialog.AddButton()->click();
  }
  EXPECT_EQ(staff_kinds::Count(dialog.m_Kinds.data()), 16);
  EXPECT_EQ(dialog.List()->count(), 16);
  EXPECT_EQ(dialog.List()->item(15)->text(), "16\t100\t5\t25");
  EXPECT_FALSE(dialog.AddButton()->isEnabled());
  // Calls the handler past the disabled button: the limit is kept there as well.
  dialog.OnAdd();
  EXPECT_EQ(staff_kinds::Count(dialog.m_Kinds.data()), 16);
}

}  // namespace
