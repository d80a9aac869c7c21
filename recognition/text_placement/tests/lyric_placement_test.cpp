#include <gtest/gtest.h>

#include "recognition/text_placement/lyric_placement.h"
#include "recognition/text_placement/tests/placement_fixture.h"
#include "score/model/record_fields.h"

namespace {

using VerseList = std::vector<std::string>;

}  // namespace

// Two staves (tops 300 and 450); the lyrics stand in the band between them, rows 380-410.
class LyricPlacement : public PlacementFixture {
 protected:
  void SetUp() override {
    PlacementFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Staves(1, 2));
  }
  // The verse lines of the columns of staff 0 as they stand (texts placed before them move them).
  std::vector<VerseList> AllVerses(const std::vector<int>& columns) {
    std::vector<VerseList> out;
    const std::vector<int> now = RecordsOf(0, 0, "vrte");
    EXPECT_EQ(now.size(), columns.size());
    for (int c : now) out.push_back(Verses(0, 0, c));
    return out;
  }
};

// Split words, a hyphen read as a word of its own, a dash drawn between two syllables and an
// extender line over three more columns, with and without Align Lyrics to the Left.
TEST_F(LyricPlacement, SyllablesHyphensAndExtendersTakeTheirColumns) {
  for (const bool left : {false, true}) {
    SCOPED_TRACE(left ? "aligned left" : "centred");
    ASSERT_NO_FATAL_FAILURE(Fresh(1, 2));
    theScoreDocumentSettings.playbackOptions = left ? 0x20 : 0;
    const int b = left ? 16 : 0;
    const auto v = [b](const char* text, int style) { return std::string(text) + "/" + std::to_string(style + b); };
    const std::vector<int> columns =
        Columns(0, 0, {310, 390, 450, 520, 630, 705, 805, 860, 1010, 1100, 1190, 1280, 1370, 1510, 1630});
    image = TestPage(2000, 1200);
    image.Fill(1045, 408, 1300, 410);  // the extender after "Oh"
    image.Fill(1568, 398, 1588, 401);  // the dash between "eve" and "ning"
    Line(380, 410,
         {{"Hal-le-lu-jah", 300, 560}, {"glo-", 620, 680}, {"ry", 700, 740}, {"A", 800, 820}, {"-", 830, 840},
          {"men", 850, 910}, {"Oh", 1000, 1040}, {"now", 1360, 1420}, {"eve", 1500, 1560}, {"ning", 1620, 1700}});
    ASSERT_EQ(Place(), 1);
    EXPECT_EQ(AllVerses(columns),
              (std::vector<VerseList>{{v("Hal", 14)}, {v("le", 14)}, {v("lu", 14)}, {v("jah", 13)}, {v("glo", 14)},
                                   {v("ry", 13)}, {v("A", 14)}, {v("men", 13)}, {v("Oh", 13)}, {v("", 15)},
                                   {v("", 15)}, {v("", 15)}, {v("now", 13)}, {v("eve", 14)}, {v("ning", 13)}}));
    EXPECT_EQ(LyricStyleIndex(0, 0, columns[0]), 1);
    EXPECT_TRUE(RemainingWords().empty()) << "the words of an accepted line leave the recognizer";
    EXPECT_TRUE(RecordsOf(0, 0, "text").empty());
  }
}

TEST_F(LyricPlacement, ASyllableOverTwoColumnsTakesTheCloserUnlessTheNextWordLiesOverIt) {
  const std::vector<int> columns = Columns(0, 0, {290, 340, 710, 1190, 1295});
  // "long" meets the first column at 99 pixels, the second at 0: the second.
  Line(380, 410, {{"long", 300, 400}, {"far", 700, 760}});
  // "wide" likewise, but "er" lies over the closer column, which is left to it.
  Line(420, 440, {{"wide", 1200, 1300}, {"er", 1302, 1360}});
  ASSERT_EQ(Place(), 1);
  EXPECT_EQ(AllVerses(columns),
            (std::vector<VerseList>{{}, {"long/13"}, {"far/13"}, {"/13", "wide/13"}, {"/13", "er/13"}}));
}

TEST_F(LyricPlacement, ASecondTextLineTakesTheNextVerseOnlyAfterAnAcceptedOne) {
  // Accepted: "one two", then "three four" as verse 1.
  std::vector<int> columns = Columns(0, 0, {310, 420});
  Line(370, 395, {{"one", 300, 380}, {"two", 400, 480}});
  Line(410, 440, {{"three", 300, 380}, {"four", 400, 480}});
  ASSERT_EQ(Place(), 1);
  EXPECT_EQ(AllVerses(columns), (std::vector<VerseList>{{"one/13", "three/13"}, {"two/13", "four/13"}}));

  // Refused: ten long words of which two lie over columns (L = 2 is not above O / 3 = 8 / 3), so
  // the next line is verse 0 and the ten words become a text.
  ASSERT_NO_FATAL_FAILURE(Fresh(1, 2));
  columns = Columns(0, 0, {310, 420});
  const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"};
  std::vector<LineWord> line;
  for (int k = 0; k < 10; ++k) line.push_back(LineWord{words[k], 300 + 110 * k, 400 + 110 * k});
  Line(370, 395, line);
  Line(410, 440, {{"kilo", 300, 380}, {"lima", 400, 480}});
  ASSERT_EQ(Place(), 1);
  EXPECT_EQ(AllVerses(columns), (std::vector<VerseList>{{"kilo/13"}, {"lima/13"}}));
  const std::vector<int> texts = RecordsOf(0, 0, "text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(TextOf(texts[0]), "alpha bravo charlie delta echo foxtrot golf hotel india juliet");
}

TEST_F(LyricPlacement, AVerseOfOneLongSyllableIsRemoved) {
  const std::vector<int> columns = Columns(0, 0, {310, 410, 510});
  Line(380, 410, {{"I", 300, 320}, {"a", 400, 420}, {"long", 500, 580}});
  ASSERT_EQ(Place(), 1);
  EXPECT_EQ(AllVerses(columns), (std::vector<VerseList>{{}, {}, {}}));
}

// One staff: its lyrics stand in the final band, read only with Lyrics Under Last Staff of
// Systems; without it the words become a text.
TEST_F(LyricPlacement, LyricsUnderTheLastStaffOnlyWithTheOption) {
  for (const bool option : {false, true}) {
    SCOPED_TRACE(option ? "option on" : "option off");
    ASSERT_NO_FATAL_FAILURE(Fresh(1, 1));
    session.options.flags = option ? recognition_flag::kLyricsUnderLastStaff : 0;
    const std::vector<int> columns = Columns(0, 0, {310, 375, 410});
    Line(360, 385, {{"sing", 300, 360}, {"a", 372, 387}, {"song", 400, 470}});
    ASSERT_EQ(Place(), 1);
    if (option) {
      EXPECT_EQ(AllVerses(columns), (std::vector<VerseList>{{"sing/13"}, {"a/13"}, {"song/13"}}));
      EXPECT_TRUE(RecordsOf(0, 0, "text").empty());
    } else {
      EXPECT_EQ(AllVerses(columns), (std::vector<VerseList>{{}, {}, {}}));
      const std::vector<int> texts = RecordsOf(0, 0, "text");
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(TextOf(texts[0]), "sing a song");
    }
  }
}

// The lyric style follows the majority of the lyrics' flags, 10 points in the lyric colour.
TEST_F(LyricPlacement, TheLyricStyleFollowsTheLyricsPlaced) {
  const std::vector<int> columns = Columns(0, 0, {310, 410, 510, 610});
  TextStyleRecord before = engine->TextStyles()[1];
  Line(380, 410,
       {{"one", 300, 360, ocr::kWordItalic}, {"two", 400, 460, ocr::kWordItalic}, {"three", 500, 560, ocr::kWordItalic},
        {"four", 600, 660, ocr::kWordSerif | ocr::kWordBold}});
  session.options.lyricColor = 0x123456;
  ASSERT_EQ(Place(), 1);
  ASSERT_EQ(Verses(0, 0, columns[3]), (VerseList{"four/13"}));
  const TextStyleRecord& lyric = engine->TextStyles()[1];
  EXPECT_EQ(GetLE32(lyric.data(), text_style::kColor), 0x123456u);
  const LOGFONT f = FontOf(1);
  EXPECT_EQ(f.lfHeight, -13);
  EXPECT_EQ(f.lfItalic, 1) << "three of four syllables were italic";
  EXPECT_EQ(f.lfWeight, FW_NORMAL);
  EXPECT_EQ(f.lfUnderline, 0);
  EXPECT_EQ(FieldText(f.lfFaceName, sizeof f.lfFaceName), "Arial");
  EXPECT_NE(lyric, before);

  // A page without lyrics leaves the style alone.
  ASSERT_NO_FATAL_FAILURE(Fresh(1, 2));
  before = engine->TextStyles()[1];
  Line(100, 130, {{"Title", 800, 900}}, 90, 24);
  ASSERT_EQ(Place(), 1);
  EXPECT_EQ(engine->TextStyles()[1], before);
}

// Voice staves alone, four verses under each: the last system's verses are found as deep below it
// as the other systems' were, and a verse is judged before the verses under it are read (their
// long words had counted against it, so the last system lost all its lyrics).
TEST_F(LyricPlacement, FourVersesUnderTheLastSystemAsUnderTheOthers) {
  ASSERT_NO_FATAL_FAILURE(Fresh(2, 1));
  session.options.flags = recognition_flag::kLyricsUnderLastStaff;
  const std::vector<int> upper = Columns(0, 0, {310, 460, 610, 760});
  const std::vector<int> lower = Columns(1, 0, {310, 460, 610, 760});
  const char* const verses[4][4] = {{"to", "morning", "river", "golden"},
                                    {"we", "silver", "valley", "gentle"},
                                    {"of", "happy", "hearts", "flows"},
                                    {"on", "mountain", "birds", "dreaming"}};
  for (const int staffBottom : {340, 740})
    for (int v = 0; v < 4; ++v) {
      const int top = staffBottom + 20 + 40 * v;
      Line(top, top + 30,
           {{verses[v][0], 300, 330}, {verses[v][1], 440, 540}, {verses[v][2], 590, 680}, {verses[v][3], 740, 840}});
    }
  ASSERT_EQ(Place(), 1);
  for (const auto* columns : {&upper, &lower}) {
    const int system = columns == &upper ? 0 : 1;
    SCOPED_TRACE(system);
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(Verses(system, 0, (*columns)[static_cast<size_t>(c)]),
                (VerseList{std::string(verses[0][c]) + "/13", std::string(verses[1][c]) + "/13",
                           std::string(verses[2][c]) + "/13", std::string(verses[3][c]) + "/13"}));
  }
  EXPECT_TRUE(RemainingWords().empty());
}

// Two syllables set close without their hyphen, read as one word over two columns, each centred
// under its column: the word is cut at the gap between them, as if the hyphen stood there. A
// syllable set from its column's left over the next column (a melisma) stays whole.
TEST_F(LyricPlacement, SyllablesReadAsOneWordAreCutUnderTheirColumns) {
  const std::vector<int> columns = Columns(0, 0, {417, 471, 600, 644});
  // "moun" and "tain": letters 10 wide 2 apart, 8 between the syllables; "light" from its column.
  for (int k = 0; k < 8; ++k) {
    const int left = 400 + 12 * k + (k >= 4 ? 6 : 0);
    image.Fill(left, 385, left + 10, 410);
  }
  for (int k = 0; k < 5; ++k) image.Fill(598 + 12 * k, 385, 608 + 12 * k, 410);
  Line(380, 410, {{"mountain", 400, 500}, {"light", 598, 656}});
  ASSERT_EQ(Place(), 1);
  EXPECT_EQ(AllVerses(columns), (std::vector<VerseList>{{"moun/14"}, {"tain/13"}, {"light/13"}, {}}));
}
