/*
 * Checks the text helpers and the program's resource tables. Text passes between QString and
 * single-byte Windows-1252, through fixed-size character fields, and through a printf-like
 * formatter that checks its arguments. The resource tests tie string and record numbers to known
 * contents, and the last test runs the formatter on patterns loaded from the string table.
 */
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "platform/text.h"

TEST(Text, Cp1252RoundTrip) {
  const std::string bytes = "A\x80\x93\xE9\xFF\x9F";
  QString s = FromCp1252(bytes);
  EXPECT_EQ(s, QString::fromUtf8("A€“éÿŸ"));
  EXPECT_EQ(ToCp1252(s), bytes);
  EXPECT_EQ(ToCp1252(QString::fromUtf8("\u4e00")), "?");
  const std::string undefined = "\x81\x8D";
  EXPECT_EQ(ToCp1252(FromCp1252(undefined)), undefined) << "undefined bytes survive a round trip";
}

TEST(Text, FixedFields) {
  char field[6];
  // Six bytes hold five characters and the terminator, so "Trumpet" loses its last two letters.
  CopyToField(field, sizeof field, "Trumpet");
  EXPECT_EQ(FieldText(field, sizeof field), "Trump");
  EXPECT_EQ(field[5], 0);
  const char full[3] = {'a', 'b', 'c'};
  // The field has no terminator; the length passed in is what ends the read.
  EXPECT_EQ(FieldText(full, 3), "abc");
}

TEST(Resources, FilesAreSound) {
  EXPECT_TRUE(ResourceProblems().isEmpty()) << ResourceProblems().join('\n').toStdString();
}

TEST(Resources, StringsAndRecords) {
  EXPECT_EQ(LoadResString(57344), QStringLiteral("Orvanta 3.4 Vellora Edition"));
  EXPECT_EQ(LoadResString(2), QStringLiteral("Settings\nINIVersion\n0"));
  EXPECT_EQ(LoadResString(184), QStringLiteral("ControlBars\\DefaultToolBar"));
  EXPECT_TRUE(LoadResString(9).isEmpty());
  // LoadResString gives an empty text for a missing number, so only this call tells missing from
  // empty.
  EXPECT_FALSE(HasResString(9));
  RcData d = LoadRcData(10);
  ASSERT_TRUE(d);
  ASSERT_EQ(d.size, 28u);
  EXPECT_EQ(d.data[0], 0xB7);
  EXPECT_EQ(d.data[3], 0x06);
  EXPECT_FALSE(LoadRcData(9));
}

TEST(Text, FormatPatternTakesOnlyWhatFits) {
  struct Case {
    const char* pattern;
    std::initializer_list<FormatArg> args;
    const char* expected;
  };
  const Case cases[] = {
      {"%s - Part %d", {"Sonata", 2}, "Sonata - Part 2"},
      {"Track %2u", {7u}, "Track  7"},
      {"%05d|%-4s|%x|%c|%%", {-42, "ab", 255, 'Q'}, "-0042|ab  |ff|Q|%"},
      {"%.2s|%3s", {"abcdef", "z"}, "ab|  z"},
      // Conversions an edit of the pattern may bring: never read past or beside the arguments.
      {"Part %d - %s", {"Sonata", 2}, "Part %d - Sonata"},
      {"%s %s %s %d", {"one"}, "one %s %s %d"},
      {"%n%p%f%*d%99999d", {1}, "%n%p%f%*d%99999d"},
      {"%ld and %hhu", {5, 6}, "5 and 6"},
      {"50%", {}, "50%"},
  };
  // A conversion that does not fit the next argument stays in the text and does not use the
  // argument up: in "Part %d - %s" the %d is kept and "Sonata" goes to the %s. An unsupported
  // conversion or an excessive width such as 99999 is kept the same way, even when an integer is
  // waiting.
  for (const Case& c : cases) EXPECT_EQ(FormatPattern(c.pattern, c.args), c.expected) << c.pattern;
}

TEST(Text, FormatPatternOverTheTablesPatterns) {
  // The string table's own patterns as the page heading and the track names use them.
  EXPECT_EQ(FormatPattern(LoadResString8(24710), {"Sonata", 3}), "Sonata - Part 3");
  EXPECT_EQ(FormatPattern(LoadResString8(24709), {12u}), "Track 12");
}
