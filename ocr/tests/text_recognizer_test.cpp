// The text recognizer's word builder, fed the library's events by the test, and its list
// operations and entry points.
#include "ocr/text_recognizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/image_list.h"
#include "image/image_record.h"
#include "image/invert.h"
#include "ocr/image_list.h"
#include "ocr/word_dictionary.h"
#include "ocr/zone_ocr.h"
#include "platform/testing/scoped_service.h"
#include "report_capture.h"

using namespace ocr;

namespace {

// A recognizer over a blank page whose word builder the test feeds.
class RecognizerFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateImage(&page_, 100, 100, IMAGE_BILEVEL), 0);
    ASSERT_EQ(BeginTextRecognition(r_, page_.dib, -1, nullptr), 1);
    r_.ResetWordBuilder();
  }
  void TearDown() override {
    EndTextRecognition(r_);
    FreeImageData(&page_);
  }

  // A word of characters 10 pixels wide and 20 high, 2 apart, from (x, y).
  void Word(const std::string& text, int32_t x, int32_t y, int32_t confidence = 95, int32_t height = 20) {
    for (size_t i = 0; i < text.size(); ++i)
      r_.OnCharacter(static_cast<uint8_t>(text[i]), confidence, x + static_cast<int32_t>(i) * 12, y, 10, height);
  }
  void Space() { r_.OnEvent(kOutChar, ' '); }
  void LineEnd() { r_.OnEvent(kOutLineEnd, 1); }

  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const RecognizedWord& w : r_.Words()) out.push_back(w.text);
    return out;
  }
  std::vector<uint16_t> Marks() {
    std::vector<uint16_t> out;
    for (const RecognizedWord& w : r_.Words()) out.push_back(w.lineMarks);
    return out;
  }

  ImageRecord page_{};
  CTextRecognizer r_;
};

using RecognizerWords = RecognizerFeed;

TEST_F(RecognizerWords, ConfidenceAndBaselineFollowTheLettersOfTheWord) {
  struct Case {
    const char* text;
    int32_t confidence;
    bool kept;
    int16_t baseline;  // box 100 .. 130
  };
  const Case cases[] = {
      {"g", 95, true, 115},     // descender only: the middle
      {"Ag", 95, true, 120},    // both: two thirds down
      {"ace", 95, true, 130},   // neither: the bottom
      {"word", 50, false, 0},   // every character below 60: at most 50
      {"~~~~", 95, false, 0},   // no letters: (0 + 95) / 2
      // Accented letters (Windows-1252) are letters: at 70 a word counted half letters is dropped.
      {"c\xE9", 70, true, 130},           // "cé"
      {"\xC9t\xE9", 70, true, 130},       // "Été"
      {"\x9C" "uf", 70, true, 130},       // "œuf"
      {"\xD7\xF7", 95, false, 0},         // "×÷" are no letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    r_.ResetWordBuilder();
    r_.Words().clear();
    Word(c.text, 10, 100, c.confidence, 30);
    LineEnd();
    ASSERT_EQ(r_.Words().size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    const RecognizedWord& w = r_.Words().front();
    EXPECT_EQ(w.text, c.text);
    EXPECT_EQ(w.baseline, c.baseline);
    EXPECT_EQ(w.confidence, (100 + c.confidence) / 2);
    EXPECT_EQ(w.lineMarks, kLineStart | kLineEnd);
  }
}

TEST_F(RecognizerWords, EventsSetStyleSizeAndWordBoundaries) {
  r_.OnEvent(kOutFontSize, 12);
  Word("plain", 10, 100);
  Space();
  r_.OnEvent(kOutItalic, 1);
  r_.OnEvent(kOutUnderline, 1);
  Word("styled", 100, 100);
  r_.OnEvent(kOutUnderline, 0);
  r_.OnEvent(kOutItalic, 0);
  LineEnd();
  ASSERT_EQ(Texts(), (std::vector<std::string>{"plain", "styled"}));
  const RecognizedWord& first = r_.Words().front();
  const RecognizedWord& second = r_.Words().back();
  EXPECT_EQ(first.style, 0);
  EXPECT_EQ(second.style, kWordItalic | kWordUnderline);
  EXPECT_EQ(first.pointSize, 12);
  EXPECT_EQ(first.rect, MakeRect(10, 100, 68, 120));
  EXPECT_EQ(Marks(), (std::vector<uint16_t>{kLineStart, kLineEnd}));
}

TEST_F(RecognizerWords, ALineBreakBeforeACharacterLeftOfTheWordKeepsTheBlankAndEndsTheLine) {
  Word("ab", 200, 100);
  Space();
  Word("c", 10, 130);
  LineEnd();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"ab ", "c"}));
  EXPECT_EQ(Marks(), (std::vector<uint16_t>{kLineStart | kLineEnd, kLineStart | kLineEnd}));
}

// After a blank, an italic word whose first letter reaches back under the last word (the hook of an
// f) is a word of its own.
TEST_F(RecognizerWords, AWordReachingBackUnderTheLastAfterABlankIsAWordOfItsOwn) {
  Word("admit", 10, 100);
  Space();
  r_.OnCharacter('f', 95, 62, 100, 14, 24);
  Word("ather,", 78, 100);
  LineEnd();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"admit", "father,"}));
}

// After a blank (a zone's end), a word right of the last one starts a line of its own when it lies
// below it (a measure number, then the lyrics under the staff) and continues the line beside it.
TEST_F(RecognizerWords, AWordBelowTheLastAfterABlankStartsALine) {
  struct Case {
    int32_t y;
    std::vector<uint16_t> marks;
  };
  const Case cases[] = {
      {300, {kLineStart | kLineEnd, kLineStart | kLineEnd}},
      {102, {kLineStart, kLineEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    r_.Words().clear();
    r_.ResetWordBuilder();
    Word("9", 10, 100);
    r_.OnEvent(kOutBlockEnd, 0);
    Word("gen", 150, c.y);
    LineEnd();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"9", "gen"}));
    EXPECT_EQ(Marks(), c.marks);
  }
}

TEST_F(RecognizerWords, LinesAreOrderedTopToBottomAndContinuedLinesJoined) {
  // A second line above the first moves before it.
  Word("lower", 10, 200);
  LineEnd();
  Word("upper", 10, 50);
  LineEnd();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"upper", "lower"}));
  // A line starting right of the last word at an overlapping height joins it.
  r_.Words().clear();
  r_.ResetWordBuilder();
  Word("left", 10, 100);
  LineEnd();
  Word("right", 300, 105);
  LineEnd();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"left", "right"}));
  EXPECT_EQ(Marks(), (std::vector<uint16_t>{kLineStart, kLineEnd}));
}

TEST_F(RecognizerWords, ADroppedLastWordClosesItsLineForOrdering) {
  // Line 1 at centre 110 ends in a dropped word; line 2 at centre 160 must stay after it, which a
  // centre left as the sum of two words (220) would not allow.
  Word("one", 10, 100);
  Space();
  Word("two", 60, 100);
  Space();
  Word("xx", 110, 100, 10);
  LineEnd();
  Word("next", 10, 150);
  LineEnd();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"one", "two", "next"}));
  EXPECT_EQ(Marks(), (std::vector<uint16_t>{kLineStart, kLineEnd, kLineStart | kLineEnd}));
}

TEST_F(RecognizerWords, AWordDroppedAtALineStartPassesTheMarkOn) {
  Word("zz", 10, 100, 10);
  Space();
  Word("kept", 60, 100);
  LineEnd();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(Marks(), (std::vector<uint16_t>{kLineStart | kLineEnd}));
}

TEST_F(RecognizerWords, PositionsSlotsAndRemovalKeepLineMarks) {
  Word("a1", 10, 100);
  Space();
  Word("a2", 60, 100);
  Space();
  Word("a3", 110, 100);
  LineEnd();
  Word("b1", 10, 150);
  Space();
  Word("b2", 60, 150);
  LineEnd();
  CTextRecognizer& r = r_;
  ASSERT_TRUE(r.First());
  EXPECT_EQ(r.SavePosition(4), 0);
  EXPECT_EQ(r.RestorePosition(4), 0);
  EXPECT_EQ(r.SavePosition(3), 1);
  EXPECT_EQ(r.Next(true).text, "a1");
  EXPECT_EQ(r.CurrentWord().text, "a2");
  EXPECT_EQ(r.RestorePosition(3), 1);
  EXPECT_EQ(r.CurrentWord().text, "a1");
  // Removing a line's first word passes its start on.
  r.RemoveWord(r.GetPosition());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a2", "a3", "b1", "b2"}));
  EXPECT_EQ(Marks().front(), kLineStart);
  EXPECT_EQ(r.CurrentWord().text, "a2");
  // The word Next returned last going forward.
  r.Next(true);
  r.Next(true);
  EXPECT_EQ(r.RemoveLastReturned(), 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a2", "b1", "b2"}));
  EXPECT_EQ(Marks(), (std::vector<uint16_t>{kLineStart | kLineEnd, kLineStart, kLineEnd}));
  // The last line, from the end.
  r.SetPosition(r.Words().end());
  EXPECT_EQ(r.RemoveLastLine(), 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a2"}));
  EXPECT_FALSE(r.HasCurrent());
  EXPECT_TRUE(r.Step(false, true));
  EXPECT_EQ(r.CurrentWord().text, "a2");
  EXPECT_EQ(r.RemoveWords(true, 2), 0);
  EXPECT_TRUE(r.Words().empty());
  EXPECT_EQ(r.RemoveLastReturned(), 0);
  EXPECT_EQ(r.RemoveLastLine(), 0);
}

TEST_F(RecognizerWords, TextInRectGivesTheFirstLongestWordAndRespectsTheBuffer) {
  Word("abc", 10, 100);
  Space();
  Word("xyz", 100, 100);
  Space();
  Word("q", 200, 100);
  LineEnd();
  const RECT all = MakeRect(0, 0, 300, 300);
  RECT found{};
  char buffer[20];
  EXPECT_TRUE(GetTextInRect(r_, &all, &found, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(found, MakeRect(10, 100, 44, 120));
  EXPECT_FALSE(r_.HasCurrent());
  // Short buffers: nothing before the buffer is written, the rectangle is still given.
  struct Case {
    int length;
    const char* expected;
  };
  for (const Case& c : {Case{0, "##"}, Case{1, ""}, Case{3, "ab"}}) {
    SCOPED_TRACE(c.length);
    char guarded[8];
    std::memset(guarded, '#', sizeof guarded);
    found = RECT{};
    EXPECT_TRUE(GetTextInRect(r_, &all, &found, guarded + 2, c.length));
    EXPECT_EQ(guarded[0], '#');
    EXPECT_EQ(guarded[1], '#');
    EXPECT_EQ(std::string(guarded + 2, std::strlen(c.expected)), c.expected);
    if (c.length > 0) {
      EXPECT_EQ(guarded[2 + c.length - 1], '\0');
    }
    EXPECT_EQ(found, MakeRect(10, 100, 44, 120));
  }
  const RECT empty = MakeRect(0, 0, 5, 5);
  EXPECT_FALSE(GetTextInRect(r_, &empty, nullptr, nullptr, 0));
}

class MarkRecorder final : public TextAreaMarker {
 public:
  void MarkTextArea(int kind, const ShortRect& rect) override { marks.push_back({kind, rect}); }
  std::vector<std::pair<int, ShortRect>> marks;
};

TEST(TextRecognizerEntry, ABlankPageGivesNoWordsAndMarksNothing) {
  ImageRecord page{};
  ASSERT_EQ(CreateImage(&page, 300, 400, IMAGE_BILEVEL), 0);
  MarkRecorder recorder;
  ScopedService<TextRecognizerService> library(SetTextRecognizer, &TheOcrTextRecognizer());
  CTextRecognizer r;
  r.SetDictionaryFolder(ORVANTA_DICTIONARY_DIR);
  EXPECT_EQ(MarkRecognizedTextAreas(r, recorder), 0);  // no page yet
  ASSERT_EQ(BeginTextRecognition(r, page.dib, 1, nullptr), 1);
  EXPECT_TRUE(r.IsInitialised());
  EXPECT_EQ(r.GetLanguage(), 1);
  EXPECT_EQ(MarkRecognizedTextAreas(r, recorder), 1);
  EXPECT_TRUE(r.Words().empty());
  EXPECT_TRUE(recorder.marks.empty());
  const RECT all = MakeRect(0, 0, 400, 300);
  EXPECT_FALSE(GetTextInRect(r, &all, nullptr, nullptr, 0));
  {
    // The recognizer's reading holds the word builder while it reads, and the thread's own
    // reading never does.
    const ReadingScope reading(r.Reading());
    const CharBoxCallback builder = SetCharBoxCallback(nullptr);
    EXPECT_NE(builder, nullptr);
    SetCharBoxCallback(builder);
  }
  EXPECT_EQ(SetCharBoxCallback(nullptr), nullptr);
  EndTextRecognition(r);
  {
    // The word builder leaves with the reading, so a later zone reading cannot feed the
    // recognizer's word list.
    const ReadingScope reading(r.Reading());
    EXPECT_EQ(SetCharBoxCallback(nullptr), nullptr);
  }
  EndTextRecognition(r);
  FreeImageData(&page);
}

// Reads the zone fixture as a page, as the page recognition does, and returns its words.
std::vector<std::string> ReadPage(ImageRecord* page, const RECT* area, std::vector<std::pair<int, ShortRect>>* marks) {
  MarkRecorder recorder;
  ScopedService<TextRecognizerService> library(SetTextRecognizer, &TheOcrTextRecognizer());
  CTextRecognizer r;
  r.SetDictionaryFolder(ORVANTA_DICTIONARY_DIR);
  std::vector<std::string> words;
  if (BeginTextRecognition(r, page->dib, kEnglish, area) == 1 && MarkRecognizedTextAreas(r, recorder) == 1)
    for (const RecognizedWord& w : r.Words()) words.push_back(w.text);
  EndTextRecognition(r);
  if (marks) *marks = recorder.marks;
  return words;
}

TEST(TextRecognizerEntry, APageIsReadToItsLastWordWhicheverColourComesFirst) {
  uint16_t compression = 0;
  ItemList* list = ReadImageFilePages(ORVANTA_ZONE_DIR "/english_300.tif", &compression, nullptr);
  ASSERT_NE(list, nullptr);
  ImageRecord* page = GetListItem(list, 0);
  const std::vector<std::string> expected = {"The", "garden", "was", "full", "of", "small", "flowers,",
                                             "and", "the", "modern", "house", "stood", "behind", "them."};
  std::vector<std::pair<int, ShortRect>> marks;
  EXPECT_EQ(ReadPage(page, nullptr, &marks), expected);
  ASSERT_EQ(marks.size(), expected.size());
  EXPECT_EQ(marks.front().first, -1);
  // The same page stored with black as palette entry 0 reads the same and is given back as it was.
  RgbQuad* palette = GetImagePalette(page);
  std::swap(palette[0], palette[1]);
  ImgInvert(page);
  const std::vector<uint8_t> before(page->bits, page->bits + GetImageStride(page) * GetImageHeight(page));
  EXPECT_EQ(ReadPage(page, nullptr, nullptr), expected);
  EXPECT_EQ(std::vector<uint8_t>(page->bits, page->bits + GetImageStride(page) * GetImageHeight(page)), before);
  // An area holding the second line only.
  std::swap(palette[0], palette[1]);
  ImgInvert(page);
  const RECT lower = MakeRect(0, GetImageHeight(page) / 2, GetImageWidth(page), GetImageHeight(page));
  EXPECT_EQ(ReadPage(page, &lower, &marks),
            (std::vector<std::string>{"and", "the", "modern", "house", "stood", "behind", "them."}));
  // Its words stand where they are on the page.
  ASSERT_FALSE(marks.empty());
  EXPECT_GE(marks.front().second.top, lower.top);
  FreeImageList(list);
}

TEST(TextRecognizerEntry, AMissingDictionaryIsReportedOnceAndThePageStillRead) {
  uint16_t compression = 0;
  ItemList* list = ReadImageFilePages(ORVANTA_ZONE_DIR "/english_300.tif", &compression, nullptr);
  ASSERT_NE(list, nullptr);
  ScopedService<TextRecognizerService> library(SetTextRecognizer, &TheOcrTextRecognizer());
  ReportCapture capture;
  // One recognizer (a session's) over two pages.
  CTextRecognizer r;
  r.SetDictionaryFolder("/nonexistent/dictionaries");
  for (int pass = 0; pass < 2; ++pass) {
    MarkRecorder recorder;
    ASSERT_EQ(BeginTextRecognition(r, GetListItem(list, 0)->dib, kFrench, nullptr), 1);
    EXPECT_EQ(MarkRecognizedTextAreas(r, recorder), 1);
    EXPECT_GE(r.Words().size(), 10u);
    EndTextRecognition(r);
  }
  int reports = 0;
  for (const std::string& m : ReportCapture::messages())
    reports += m.find("/nonexistent/dictionaries/french.wdc") != std::string::npos;
  EXPECT_EQ(reports, 1);
  FreeImageList(list);
}

TEST(TextRecognizerEntry, RectanglesBecomeShortRects) {
  ShortRect r{};
  RectToShortRect(&r, MakeRect(1, 2, 30000, 4));
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 30000);
  EXPECT_EQ(r.bottom, 4);
}

}  // namespace
