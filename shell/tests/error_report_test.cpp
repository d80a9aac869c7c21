/*
 * Tests the error report dialog's listing and the table of error texts behind it. A test fills
 * g_stack, and Listed runs a dialog that fetches each entry through ReadEntry and returns the text
 * of its log. The last test looks codes up in the table directly.
 */
#include "shell/error_report_dialog.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <cstring>
#include <vector>

#include "shell/image_error_texts.h"
#include "platform/ui/modal.h"

namespace {

struct StackEntry {
  int code;
  const char* name;
  int line;
  long value1, value2;
};
// ReadEntry has no context argument, so the entries reach it through this variable.
std::vector<StackEntry> g_stack;

void ReadEntry(int index, int* code, char* name, int nameSize, int* line, long* value1, long* value2) {
  // `at` throws if the dialog asks for an index beyond the entries of the test.
  const StackEntry& e = g_stack.at(static_cast<size_t>(index));
  *code = e.code;
  std::strncpy(name, e.name, static_cast<size_t>(nameSize));
  *line = e.line;
  *value1 = e.value1;
  *value2 = e.value2;
}

QString Listed(int count) {
  ErrorReportDialog dialog(ReadEntry);
  dialog.Run(count);
  return dialog.Log()->toPlainText();
}

}  // namespace

TEST(ErrorReport, EachEntryIsListedWithTheTextOfItsCode) {
  // Entry 1 covers two edge cases. Its empty name leaves two spaces in "[1]  (0)", and code 7 has
  // no text, so "Undefined Error" appears without the "Error-" prefix.
  g_stack = {{-5001, "IG_load_file", 120, 3, -4}, {7, "", 0, 0, 0}, {-2600, "alpha", 9, 0, 0}, {0, "ok", 1, 0, 0}};
  EXPECT_EQ(Listed(4),
            "[0] IG_load_file (120) Code=-5001 (3, -4)\nError-XRX Pointer is NULL\n\n"
            "[1]  (0) Code=7 (0, 0)\nUndefined Error\n\n"
            "[2] alpha (9) Code=-2600 (0, 0)\nError-Alpha channel is not present\n\n"
            "[3] ok (1) Code=0 (0, 0)\nError-Success\n\n");
  EXPECT_EQ(Listed(-1), "") << "a negative count lists nothing";
}

TEST(ErrorReport, LinesAreCutAt255CharactersAndTheLogButtonsStayDisabled) {
  const std::string longName(400, 'f');
  // The entry stores only a pointer, so longName must live until the listing is done.
  g_stack = {{-1, longName.c_str(), 1, 0, 0}};
  const QString text = Listed(1);
  EXPECT_EQ(text.size(), 256) << "the line cut at 255 characters, then the empty line's break";
  EXPECT_TRUE(text.startsWith("[0] fff"));
  ErrorReportDialog dialog(ReadEntry);
  for (int id : {ErrorReportDialog::IDC_SAVE_LOG, ErrorReportDialog::IDC_TO_CLIPBOARD, ErrorReportDialog::IDC_CLEAR_LOG}) {
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("id%1").arg(id));
    // Stops the test before a missing button is dereferenced below.
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
  }
}

TEST(ErrorReport, TheTableHasItsRowsTheFirstOfACodeWinsAndTheEndMarkerIsNotAText) {
  EXPECT_EQ(ImageErrorTexts[kImageErrorTextCount - 1].code, kImageErrorTextEnd);
  EXPECT_STREQ(FindImageErrorText(-2600), "Alpha channel is not present");
  // A code whose text is empty still counts as found and gives "", while an absent code gives
  // nullptr.
  EXPECT_STREQ(FindImageErrorText(-4707), "");
  EXPECT_STREQ(FindImageErrorText(-1), "Failure");
  // The marker's row is part of the array, but a lookup must not return it.
  EXPECT_EQ(FindImageErrorText(kImageErrorTextEnd), nullptr);
  EXPECT_EQ(FindImageErrorText(-5002 + 100000), nullptr);
}
