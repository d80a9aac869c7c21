// Hand-built scores for the text placement: staves of height 40 at x 200-1800 (EngineFixture),
// chord columns made through the model, words handed to a text recognizer without reading a page,
// and a small drawn page for the hyphens and extender lines.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ocr/text_recognizer.h"
#include "platform/text.h"
#include "recognition/page/tests/test_page.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/text_placement/text_placement.h"
#include "score/document/styled_text.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_kind_cursors.h"
#include "settings/settings_records.h"

// One word of a text line: its text and its left and right edges.
struct LineWord {
  const char* text;
  int left, right;
  uint16_t style = 0;  // style flags besides the line's
};

class PlacementFixture : public EditingFixture {
 protected:
  void SetUp() override {
    EditingFixture::SetUp();
    savedDocument_ = theScoreDocumentSettings;
    savedView_ = theScoreViewSettings;
    theScoreDocumentSettings.recognitionFlags = 0;
    theScoreDocumentSettings.playbackOptions = 0;
    session.options.lyricColor = 0xFF0000;
  }
  void TearDown() override {
    EndTextRecognition(session.Text());
    page.FreeBuffers();
    theScoreDocumentSettings = savedDocument_;
    theScoreViewSettings = savedView_;
    EditingFixture::TearDown();
  }

  // `systems` x `staves` staves (tops 300 + 400 s + 150 i) with a score engine over them.
  void Staves(int systems, int staves) {
    ASSERT_NO_FATAL_FAILURE(BuildPage(systems, staves));
    StartEngine();
  }
  // A new score of its own for one case of a table.
  void Fresh(int systems, int staves) {
    engine.reset();
    EndTextRecognition(session.Text());
    Restart();
    ASSERT_NO_FATAL_FAILURE(Staves(systems, staves));
  }
  // Row 0 onto a staff.
  void OnStaff(int system, int staff) { EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false)); }
  // A one-note chord column whose stem spans page x 200 + x .. 211 + x; its offset.
  int Column(int x) {
    const int column = Append(kKindVrte, 24, {x, -10, x + 12, 26});
    Rec(column)[16] = 1;
    const int s = Append(kKindStem, 36, {x, -30, x + 11, 25});
    Rec(s)[16] = 4;
    Rec(s)[18] = 0x18;
    Rec(Append(kKindNote, 18))[9] = 130;
    return column;
  }
  // Columns at page x (left edges) on a staff.
  std::vector<int> Columns(int system, int staff, std::initializer_list<int> pageX) {
    OnStaff(system, staff);
    std::vector<int> offsets;
    for (int x : pageX) offsets.push_back(Column(x - 200));
    return offsets;
  }

  // The recognizer of the page, initialised on first use, empty.
  CTextRecognizer& Recognizer() {
    if (!session.Text().IsInitialised()) session.Text().Initialise();
    return session.Text();
  }
  // One text line of words between top and bottom, first and last marked.
  void Line(int top, int bottom, const std::vector<LineWord>& words, int confidence = 90, int size = 12,
            uint16_t style = 0) {
    CTextRecognizer& r = Recognizer();
    const size_t first = r.Words().size();
    for (const LineWord& w : words) {
      RecognizedWord word;
      word.text = w.text;
      word.rect = RECT{w.left, top, w.right, bottom};
      word.pointSize = static_cast<int16_t>(size);
      word.baseline = static_cast<int16_t>(bottom);
      word.confidence = static_cast<int16_t>(confidence);
      word.style = static_cast<uint16_t>(style | w.style);
      r.Words().push_back(word);
    }
    auto it = std::next(r.Words().begin(), static_cast<long>(first));
    it->lineMarks |= ocr::kLineStart;
    r.Words().back().lineMarks |= ocr::kLineEnd;
  }
  std::vector<std::string> RemainingWords() {
    std::vector<std::string> texts;
    for (const RecognizedWord& w : Recognizer().Words()) texts.push_back(w.text);
    return texts;
  }

  // Encodes the drawn page and places the words.
  int Place() {
    EXPECT_TRUE(image.Encode(page));
    return PlaceRecognizedText(header, 0, page, session);
  }

  // The verse lines of a column of a staff as "text/style" items.
  std::vector<std::string> Verses(int system, int staff, int column) {
    OnStaff(system, staff);
    std::vector<std::string> out;
    CChordCursor c(engine.get(), 0, column);
    const char* stored = c.GetLyricText();
    if (!stored) return out;
    CStyledText text;
    text.Assign(stored);
    for (int i = 0; i < text.GetLineCount(); ++i)
      out.push_back(text.GetLine(i) + "/" + std::to_string(text.GetLineStyle(i)));
    return out;
  }
  int LyricStyleIndex(int system, int staff, int column) {
    OnStaff(system, staff);
    return CChordCursor(engine.get(), 0, column).GetLyricStyleIndex();
  }

  // The records of a kind on a staff.
  std::vector<int> RecordsOf(int system, int staff, const char* tag) {
    OnStaff(system, staff);
    std::vector<int> found;
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, tag)) found.push_back(at);
      return true;
    });
    return found;
  }
  // The first line of a text record (row 0 on its staff).
  std::string TextOf(int offset) {
    CTextCursor t(engine.get(), 0, offset);
    CStyledText text;
    text.Assign(t.GetString());
    return text.GetLine(0);
  }
  int StyleOf(int offset) { return CTextCursor(engine.get(), 0, offset).GetStyleIndex(false); }
  LOGFONT FontOf(int style) {
    LOGFONT f;
    std::memcpy(&f, engine->TextStyles()[style].data() + text_style::kFont, sizeof f);
    return f;
  }

  TestPage image{2000, 1200};
  RecognitionPage page;
  RecognitionContext session;  // its text recognizer, options and localizer

 private:
  ScoreDocumentSettings savedDocument_{};
  ScoreViewSettings savedView_{};
};
