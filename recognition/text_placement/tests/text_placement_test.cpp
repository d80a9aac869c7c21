#include <gtest/gtest.h>

#include <algorithm>

#include "recognition/text_placement/tests/placement_fixture.h"
#include "platform/memory.h"
#include "score/model/record_fields.h"

// One staff at (200, 300) - (1800, 340); the page above it is the band of its texts.
class TextPlacement : public PlacementFixture {
 protected:
  void SetUp() override {
    PlacementFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Staves(1, 1));
  }
  // The texts of a staff as "text|style name", sorted.
  std::vector<std::string> Texts(int system, int staff) {
    std::vector<std::string> out;
    for (int t : RecordsOf(system, staff, "text"))
      out.push_back(TextOf(t) + "|" + engine->TextStyles().GetName(StyleOf(t)));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The text record of staff 0 holding a text; -1 when none.
  int TextRecord(const std::string& text) {
    for (int t : RecordsOf(0, 0, "text"))
      if (TextOf(t) == text) return t;
    return -1;
  }
};

TEST_F(TextPlacement, NoRecognizerNoWork) {
  EXPECT_EQ(Place(), 0);
  Recognizer().Release();
  EXPECT_EQ(Place(), 0) << "a recognizer that is not initialised";
  EndTextRecognition(Recognizer());
  Recognizer();
  EXPECT_EQ(Place(), 1) << "no words: nothing to do";
}

// Titles take a style of their font, made once; a wide text a fixed-width style of its character
// width; one-letter words, unsure texts, texts in a bar region or on the staff stay words.
TEST_F(TextPlacement, TextsTakeMatchingOrNewStyles) {
  Line(100, 132, {{"Evening", 800, 950}, {"Song", 970, 1060}}, 90, 24);
  Line(150, 182, {{"Second", 800, 930}, {"Title", 950, 1040}}, 90, 24);
  Line(200, 220, {{"A line of twenty-five ch.", 300, 550}});   // 25 characters, 10 wide
  Line(200, 220, {{"and twenty six characters", 1000, 1261}});  // the same width
  Line(230, 250, {{"Short", 300, 360}});                        // the same font, not wide
  Line(230, 250, {{"x", 500, 512}});
  Line(230, 250, {{"Unsure", 700, 780}}, 59);
  Line(230, 250, {{"Region", 1400, 1480}});
  Line(280, 301, {{"Touching", 900, 1000}});
  session.Localizer().leftoverList.AppendItem(0, RECT{1400, 230, 1500, 260});
  ASSERT_EQ(Place(), 1);
  EXPECT_EQ(Texts(0, 0), (std::vector<std::string>{"A line of twenty-five ch.|Style04 ", "Evening Song|Style03",
                                                  "Second Title|Style03", "Short|Style05",
                                                  "and twenty six characters|Style04 "}));
  ASSERT_EQ(engine->TextStyles().GetSize(), 8);
  const LOGFONT titleFont = FontOf(5);
  EXPECT_EQ(titleFont.lfHeight, -32);
  EXPECT_EQ(titleFont.lfWeight, FW_NORMAL);
  EXPECT_EQ(FieldText(titleFont.lfFaceName, sizeof titleFont.lfFaceName), "Arial");
  EXPECT_EQ(FontOf(6).lfWidth, 10) << "the fixed-width style keeps the text's character width";
  EXPECT_EQ(FontOf(6).lfHeight, -16);
  EXPECT_EQ(RemainingWords(), (std::vector<std::string>{"x", "Unsure", "Region", "Touching"}));

  // A text record holds its baseline until it is measured.
  const int title = TextRecord("Evening Song");
  ASSERT_GE(title, 0);
  const uint8_t* title0 = Rec(title);
  EXPECT_EQ(ExtentOf(title0), (std::vector<int>{600, 132 - 300, 860, 132 - 300}));
  EXPECT_EQ(Get16(title0, text_record::kTextFlags), 1);
}

TEST_F(TextPlacement, CharactersOfTheCodePageArePrintable) {
  Line(200, 230, {{"Ch\xE8re", 300, 400}, {"c\x9Cur", 410, 500}, {"\xE9t\xE9", 510, 580}});
  ASSERT_EQ(Place(), 1);
  ASSERT_EQ(RecordsOf(0, 0, "text").size(), 1u);
  EXPECT_EQ(TextOf(RecordsOf(0, 0, "text")[0]), "Ch\xE8re c\x9Cur \xE9t\xE9");
}

// A tempo word above the staff becomes its symbol; one the staff cannot take (its stream full and
// no memory to grow it) stays a word and is placed as a text instead.
TEST_F(TextPlacement, TempoWordsBecomeSymbolsOrElseTexts) {
  Line(200, 230, {{"Allegro", 600, 720}});
  ASSERT_EQ(Place(), 1);
  EXPECT_EQ(RecordsOf(0, 0, "temp").size(), 1u);
  EXPECT_TRUE(Texts(0, 0).empty());

  ASSERT_NO_FATAL_FAILURE(Fresh(1, 1));
  OnStaff(0, 0);
  while (GetU16(CursorStream(header, 0), stream::kFree) >= 300) Column(1500);
  Line(200, 230, {{"Andante", 600, 720}});
  ASSERT_TRUE(image.Encode(page));
  MemFailNextAllocations(1);
  ASSERT_EQ(PlaceRecognizedText(header, 0, page, session), 1);
  EXPECT_TRUE(RecordsOf(0, 0, "temp").empty());
  EXPECT_EQ(Texts(0, 0), (std::vector<std::string>{"Andante|Style03"}));
}

// Between two staves the upper half belongs to the upper staff, the lower half to the lower one;
// "To Coda" in the upper half goes to the lower staff.
TEST_F(TextPlacement, WordsBetweenStavesGoToTheNearerStaff) {
  ASSERT_NO_FATAL_FAILURE(Fresh(1, 2));
  Line(350, 375, {{"To", 900, 940}, {"Coda", 950, 1040}}, 80);
  Line(350, 375, {{"upper", 1300, 1400}});
  Line(410, 440, {{"lower", 300, 400}});
  ASSERT_EQ(Place(), 1);
  EXPECT_EQ(Texts(0, 0), (std::vector<std::string>{"upper|Style03"}));
  EXPECT_EQ(Texts(0, 1), (std::vector<std::string>{"lower|Style03"}));
  EXPECT_EQ(RecordsOf(0, 1, "repe").size(), 1u);
  EXPECT_TRUE(RecordsOf(0, 0, "repe").empty());
}

// Staves whose rectangles touch have no band between them: the next band starts under the lower.
TEST_F(TextPlacement, TouchingStavesHaveNoBand) {
  ASSERT_NO_FATAL_FAILURE(Fresh(1, 3));
  OnStaff(0, 1);
  CursorGetStaffRect(header, 0)->Assign(200, 340, 1800, 380);
  Line(400, 430, {{"under", 300, 400}, {"both", 420, 500}});
  ASSERT_EQ(Place(), 1);
  EXPECT_TRUE(Texts(0, 0).empty());
  EXPECT_EQ(Texts(0, 1), (std::vector<std::string>{"under both|Style03"}));
}
