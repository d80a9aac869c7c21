// The set-up dialogs' column list: texts shortened with "...", the colour of a cell over the flags
// and the row's and column's enabled flags, the records of rows (a row without one cannot be
// deleted), the notices, and the column hit test over dialog units.
#include "score/tools/column_list_box.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/draw_context.h"

namespace {

// Runs a tabbed list box and its free helper functions against tables of cases. The shortening and
// dialog unit tests need only font metrics, while the rest share a fixture that puts three rows of
// three tab-separated columns into a list owned by a dialog. Rows added through AddString carry a
// record, which colouring and deletion depend on. The notice and hit test cases show the dialog
// first, since their points come from the laid-out list and are compared in dialog coordinates.
TEST(FitTextWithEllipsis, LongestFittingPrefixWithThreeDots) {
  const QFontMetrics m(QFont(QStringLiteral("DejaVu Sans"), 10));
  const QString text = QStringLiteral("Contrabass Trombone");
  // Widths come from the same metrics the function receives, so the expected texts hold whichever
  // font Qt substitutes. A width of exactly "Cont..." leaves no room for a fifth letter.
  const int dots = m.horizontalAdvance(QStringLiteral("..."));
  const int prefix4 = m.horizontalAdvance(QStringLiteral("Cont..."));
  const struct {
    const char* what;
    int width, gap;
    QString text, expected;
  } cases[] = {
      {"fits", m.horizontalAdvance(text), 0, text, text},
      {"fits only without the gap", m.horizontalAdvance(text), 6, text, QString()},
      {"four characters and the dots", prefix4, 0, text, QStringLiteral("Cont...")},
      {"the gap counts", prefix4 + 6, 6, text, QStringLiteral("Cont...")},
      {"no character fits", dots, 0, text, QStringLiteral("...")},
      {"narrower than the dots", 1, 0, text, QStringLiteral("...")},
      {"empty", 0, 0, QString(), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString fitted = FitTextWithEllipsis(m, c.width, c.gap, c.text);
    // An empty expectation for a non-empty text means the exact prefix depends on the font. The
    // width there equals the full text and the gap takes 6 pixels of it, so the result must end in
    // dots and measure at most width - 6.
    if (c.expected.isEmpty() && !c.text.isEmpty()) {
      EXPECT_TRUE(fitted.endsWith(QStringLiteral("..."))) << fitted.toStdString();
      EXPECT_LE(m.horizontalAdvance(fitted), c.width - c.gap);
    } else {
      EXPECT_EQ(fitted, c.expected);
    }
  }
}

class ColumnList : public ::testing::Test {
 protected:
  void SetUp() override {
    list = new CColumnListBox(&dialog);
    const int stops[2] = {40, 80};
    ASSERT_EQ(list->SetTabStops(2, stops), 1);
    for (const char* t : {"a\tb\tc", "d\te\tf", "g\th\ti"}) list->AddString(QString::fromLatin1(t));
  }
  QDialog dialog;
  CColumnListBox* list = nullptr;
};

TEST_F(ColumnList, CellColoursOverFlagsAndEnabledRowsAndColumns) {
  const QPalette& p = list->palette();
  const QColor grey = p.color(QPalette::Disabled, QPalette::Text);
  const QColor highlight = p.color(QPalette::HighlightedText);
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  list->Column(1).colour = blue;
  // Without kRowColours the column's blue applies although the record is red. Selection brings the
  // highlight text colour unless kSelectedKeepColour is set or a row colour in use differs from
  // the column's. One disabled side greys a cell by default; with kCellEnabledByEither both must
  // be disabled.
  const struct {
    const char* what;
    int flags;
    int rowEnabled, columnEnabled;
    bool selected;
    QColor expected;
  } cases[] = {
      {"column colour", 0, 1, 1, false, ToQColor(blue)},
      {"row colour", CColumnListBox::kRowColours, 1, 1, false, ToQColor(red)},
      {"selected: highlight text", 0, 1, 1, true, highlight},
      {"selected, colour kept", CColumnListBox::kSelectedKeepColour, 1, 1, true, ToQColor(blue)},
      {"selected: a row colour unlike the column's wins", CColumnListBox::kRowColours, 1, 1, true, ToQColor(red)},
      {"row disabled, both needed", 0, 0, 1, false, grey},
      {"column disabled, both needed", 0, 1, 0, false, grey},
      {"row disabled, either is enough", CColumnListBox::kCellEnabledByEither, 0, 1, false, ToQColor(blue)},
      {"both disabled, either is enough", CColumnListBox::kCellEnabledByEither, 0, 0, false, grey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    list->flags = c.flags;
    ColumnListItem record;
    record.colour = red;
    record.enabled = c.rowEnabled;
    list->Column(1).enabled = c.columnEnabled;
    EXPECT_EQ(list->CellTextColour(record, 1, c.selected), c.expected);
  }
  list->setEnabled(false);
  EXPECT_EQ(list->CellTextColour(ColumnListItem{}, 1, false), grey) << "a disabled list";
}

TEST_F(ColumnList, RowsWithoutARecordAreNotDeleted) {
  // insertItem is QListWidget's own call and bypasses AddString, so the new row 1 has no record
  // and the old rows 1 and 2 move to 2 and 3.
  list->insertItem(1, QStringLiteral("bypassed"));
  EXPECT_EQ(list->Record(1), nullptr);
  EXPECT_EQ(list->DeleteString(1), CColumnListBox::kListError);
  EXPECT_EQ(list->SetItemColour(1, 0), -1);
  EXPECT_EQ(list->count(), 4);
  // The return value is the number of rows left. Row 0 is now the bypassed text and row 1 is
  // "d\te\tf", which has a record, so the colour set below succeeds.
  EXPECT_EQ(list->DeleteString(0), 3);
  EXPECT_EQ(list->DeleteString(7), CColumnListBox::kListError);
  ASSERT_EQ(list->SetItemColour(1, RGB(1, 2, 3)), 1);
  list->setCurrentRow(2);
  EXPECT_EQ(list->ReplaceItemText(1, QStringLiteral("x\ty\tz")), 1);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("x\ty\tz"));
  ASSERT_NE(list->Record(1), nullptr);
  EXPECT_EQ(list->Record(1)->colour, RGB(1, 2, 3)) << "the row keeps its colour";
  EXPECT_EQ(list->currentRow(), 2);
  EXPECT_EQ(list->ReplaceItemText(5, QString()), -1);
  EXPECT_EQ(list->InsertString(9, QString()), CColumnListBox::kListError);
}

TEST_F(ColumnList, NoticesCarryTheScrollCodes) {
  dialog.resize(300, 200);
  list->setGeometry(10, 20, 200, 100);
  dialog.show();
  QSignalSpy scrolls(list, &CColumnListBox::VerticalScroll);
  QSignalSpy presses(list, &CColumnListBox::LeftButtonDown);
  list->setCurrentRow(0);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_End);
  QTest::keyClick(list, Qt::Key_A);
  QList<int> codes;
  for (const QList<QVariant>& s : scrolls) codes << s.at(0).toInt();
  EXPECT_TRUE(codes.contains(scroll_code::kLineDown));
  EXPECT_TRUE(codes.contains(scroll_code::kBottom));
  EXPECT_TRUE(codes.contains(Qt::Key_A)) << "another key: its own code";
  EXPECT_TRUE(codes.contains(scroll_code::kLineUp)) << "a selection change";
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(presses.count(), 1);
  // The press is reported in dialog coordinates, so the list's position and its frame are added to
  // the viewport point 5, 5.
  EXPECT_EQ(presses.at(0).at(0).toPoint(), list->viewport()->mapTo(&dialog, QPoint(5, 5)));
}

TEST_F(ColumnList, HitTestFindsTheColumnByDialogUnits) {
  dialog.resize(400, 200);
  list->setGeometry(0, 0, 380, 150);
  dialog.show();
  list->setCurrentRow(1);
  // HitTestListColumn gets no count of stops, so the array ends with a 0.
  const int stops[3] = {40, 80, 0};
  const int edge1 = DialogUnitsToPixels(&dialog, 40), edge2 = DialogUnitsToPixels(&dialog, 80);
  const int y = list->visualItemRect(list->item(1)).center().y();
  const struct {
    // A column begins on its own edge pixel: edge1 - 1 is still column 0 and edge1 is column 1.
    int x, column;
  } cases[] = {{1, 0}, {edge1 - 1, 0}, {edge1, 1}, {edge2 + 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    int state[2] = {-1, -1};
    QRect cell;
    EXPECT_EQ(HitTestListColumn(list, stops, state, &cell, true, QPoint(c.x, y)), c.column);
    EXPECT_EQ(state[1], 1);
  }
  // Without a point the column comes from state[0]. The rectangle expected below lies on the
  // current row 1, although state[1] is passed as 0.
  int state[2] = {1, 0};
  QRect cell;
  EXPECT_EQ(HitTestListColumn(list, stops, state, &cell, false), 1);
  const QRect item = list->visualItemRect(list->item(1));
  const QPoint origin = list->viewport()->mapTo(&dialog, QPoint(edge1, item.top()));
  // The cell is in dialog coordinates and reaches 2 pixels above and below the row, hence height +
  // 4. It starts 2 pixels left of the column and ends before the next one.
  EXPECT_EQ(cell.left(), origin.x() - 2);
  EXPECT_EQ(cell.top(), origin.y() - 2);
  EXPECT_EQ(cell.height(), item.height() + 4);
  EXPECT_EQ(cell.width(), edge2 - edge1 - 1);
}

TEST(DialogUnits, FollowTheFontsAverageWidth) {
  QWidget w;
  const int base = DialogBaseUnitX(&w);
  EXPECT_GT(base, 0);
  EXPECT_EQ(DialogUnitsToPixels(&w, 4), base);
  // Four units make one base unit, and MulDiv rounds to the nearest pixel: with a base of 7, 85
  // units are 148.75, so 149.
  EXPECT_EQ(DialogUnitsToPixels(&w, 85), MulDiv(85, base, 4));
}

}  // namespace
