/*
 * Pins down the byte form of a styled text, in which a line opens with the byte 4 and a style
 * byte, followed by its characters. The tests load a text either with Assign, which translates
 * short markers into such pairs, or with AssignEncoded, which is given the pairs ready made. They
 * then query or edit it and compare the returned number and the encoded bytes. Lines count from 0,
 * eight at most, and a missing style reads as the default, 13 unless the settings change it.
 */
#include "score/document/styled_text.h"

#include <gtest/gtest.h>

#include "settings/settings_records.h"
#include "platform/bytes.h"

namespace {

// Bytes given as numbers keep a control byte apart from a following letter; in one literal, \x01
// and b would run together into a single hex escape.
std::string S(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(StyledText, AssignAndLineQueries) {
  CStyledText empty;
  empty.Assign(nullptr);
  EXPECT_EQ(empty.Encoded(), S({4, 13}));
  EXPECT_EQ(empty.GetLineCount(), 0);

  // A marker at position 0 switches the translation on: 1 becomes 4, 13 and 2 becomes 4, 14, so
  // the text grows by one byte per marker.
  CStyledText marked(S({1, 'H', 'e', 'l', 2, 'l', 'o'}).c_str());
  EXPECT_EQ(marked.Encoded(), S({4, 13, 'H', 'e', 'l', 4, 14, 'l', 'o'}));
  EXPECT_EQ(marked.GetLineCount(), 2);
  EXPECT_EQ(marked.GetLine(0), "Hel");
  EXPECT_EQ(marked.GetLine(1), "lo");
  EXPECT_EQ(marked.GetLineStyle(1), 14);
  EXPECT_EQ(marked.GetLineStart(1), 5);
  EXPECT_EQ(marked.GetLineLength(0), 5);
  EXPECT_EQ(marked.GetLineLength(7), 2) << "a missing line";
  EXPECT_EQ(marked.GetLineStyle(5), 13) << "a missing line has the default style";
  EXPECT_EQ(marked.GetLine(3), "");

  CStyledText plain("Hello");
  EXPECT_EQ(plain.Encoded(), "Hello") << "no marker at position 0: kept as it is";
  CStyledText late("a\x01" "b");
  EXPECT_EQ(late.Encoded(), "a\x01" "b");

  uint8_t style = 0;
  // Starting at 1 skips the pair at 0. The search finds the pair at 5 and leaves the position
  // behind it, at 7, so the same call can be repeated until it gives -1.
  int position = 1;
  EXPECT_EQ(marked.FindLineStart(&style, &position), 5);
  EXPECT_EQ(style, 14);
  EXPECT_EQ(position, 7);
  EXPECT_EQ(marked.FindLineStart(&style, &position), -1);
}

TEST(StyledText, StyleAtOutsideTheTextIsTheDefault) {
  CStyledText text;
  // The last byte is a marker without its style byte, so position 3 has to give the default rather
  // than a byte from beyond the text.
  text.AssignEncoded(S({4, 14, 'a', 4}));
  const struct {
    int position;
    int style;
  } cases[] = {{0, 14}, {-1, 13}, {3, 13}, {4, 13}, {40, 13}};
  for (const auto& c : cases) EXPECT_EQ(text.GetStyleAt(c.position), c.style) << "position " << c.position;
}

TEST(StyledText, Edits) {
  const uint8_t hyphen = 14;
  const struct {
    const char* name;
    std::string start;
    std::function<int(CStyledText&)> edit;
    // The meaning depends on the edit: AppendLine gives the index of the line it filled, so 0 is a
    // success there, while SetLine gives 1 for done and 0 for refused.
    int result;
    std::string expected;
  } cases[] = {
      {"set line past the end pads with default lines", S({4, 13, 'a'}),
       [](CStyledText& t) { return t.SetLine(3, "la", nullptr); }, 1, S({4, 13, 'a', 4, 13, 4, 13, 4, 13, 'l', 'a'})},
      {"line 8 is refused", S({4, 13, 'a'}), [](CStyledText& t) { return t.SetLine(8, "x", nullptr); }, 0,
       S({4, 13, 'a'})},
      {"set replaces a line without keeping its style", S({4, 14, 'a', 4, 13, 'b'}),
       [](CStyledText& t) { return t.SetLine(0, "xy", nullptr); }, 1, S({4, 13, 'x', 'y', 4, 13, 'b'})},
      {"null characters remove the line", S({4, 14, 'a', 4, 13, 'b'}),
       [](CStyledText& t) { return t.SetLine(0, nullptr, nullptr); }, 1, S({4, 13, 'b'})},
      {"line style", S({4, 13, 'a', 4, 13, 'b'}), [&](CStyledText& t) { return t.SetLineStyle(1, hyphen); }, 1,
       S({4, 13, 'a', 4, 14, 'b'})},
      {"trim keeps line 0", S({4, 13, 'a', 4, 13, 4, 13}),
       [](CStyledText& t) {
         t.TrimEmptyLines();
         return 1;
       },
       1, S({4, 13, 'a'})},
      {"trim stops at another style", S({4, 13, 'a', 4, 15, 4, 13}),
       [](CStyledText& t) {
         t.TrimEmptyLines();
         return 1;
       },
       1, S({4, 13, 'a', 4, 15})},
      {"append after trimming", S({4, 13, 'a', 4, 13}), [](CStyledText& t) { return t.AppendLine("b", 14); }, 1,
       S({4, 13, 'a', 4, 14, 'b'})},
      {"append to the empty text fills line 0", S({4, 13}), [](CStyledText& t) { return t.AppendLine("b", 13); },
       0, S({4, 13, 'b'})},
      {"insert pushes lines down", S({4, 13, 'a', 4, 14, 'b'}),
       [](CStyledText& t) { return t.InsertEmptyLine(1, false, nullptr); }, 1, S({4, 13, 'a', 4, 13, 4, 14, 'b'})},
      {"remove", S({4, 13, 'a', 4, 14, 'b', 4, 13, 'c'}), [](CStyledText& t) { return t.RemoveLine(1); }, 1,
       S({4, 13, 'a', 4, 13, 'c'})},
      {"remove a missing line", S({4, 13, 'a'}), [](CStyledText& t) { return t.RemoveLine(3); }, 0, S({4, 13, 'a'})},
  };
  for (const auto& c : cases) {
    CStyledText t;
    t.AssignEncoded(c.start);
    EXPECT_EQ(c.edit(t), c.result) << c.name;
    EXPECT_EQ(t.Encoded(), c.expected) << c.name;
  }
}

TEST(StyledText, EightLinesAtMost) {
  CStyledText t;
  t.Assign(nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t.AppendLine("x", 14), i);
  EXPECT_EQ(t.AppendLine("y", 14), -1);
  EXPECT_EQ(t.InsertEmptyLine(0, false, nullptr), 0);
  EXPECT_EQ(t.InsertEmptyLine(0, true, nullptr), 1) << "line 7 is dropped";
  EXPECT_EQ(t.GetLineCount(), 8);
  EXPECT_EQ(t.GetLine(0), "");
}

TEST(StyledText, DisplayTextAndDefaultStyle) {
  CStyledText t;
  t.AssignEncoded(S({4, 14, 'H', 'e', 'l', 4, 13, 'l', 'o', 4, 15, 'x', 4, 12}));
  // 0x19 separates the lines. Style 14 adds nothing after its text and style 13 adds a space,
  // while the lines of styles 15 and 12 show an underscore in place of their text, so the x is
  // absent.
  EXPECT_EQ(t.GetDisplayText(), S({'H', 'e', 'l', 0x19, 'l', 'o', ' ', 0x19, '_', 0x19, '_'}));

  // The settings are global, so they are put back for the tests that follow. EXPECT does not leave
  // the function, so the restore is reached even after a failed check.
  const ScoreDocumentSettings saved = theScoreDocumentSettings;
  PutLE16(&theScoreDocumentSettings, 44, 0x20);
  t.Assign(nullptr);
  EXPECT_EQ(t.Encoded(), S({4, 29}));
  theScoreDocumentSettings = saved;
  // Only the low part of the style changes; the 16 that turned 13 into 29 above is kept.
  EXPECT_EQ(StyleAsHyphen(0x1D), 0x1E);
  EXPECT_EQ(StyleAsWordEnd(0x1E), 0x1D);
  EXPECT_EQ(StyleAsWordEnd(0x1F), 0x1D);
}

}  // namespace
