/*
 * Checks that measuring a text record replaces its stored rectangle with the size of its string,
 * and that finishing an edit stores the string or removes the record. The tests share one engine
 * and one text record, addressed by its offset in the staff stream. Measuring needs a view, which
 * the fixture leaves unset, so a test that measures sets engine->activeView first. It then
 * prepares the record, measures, and reads the rectangle back. The edit tests fill the engine's
 * text editor instead and let the engine carry the string to the record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "platform/ui/recording_draw_context.h"
#include "score/engine/engine_services.h"
#include "score/engine/staff_context.h"
#include "score/model/record_kind_cursors.h"
#include "score/engine/offscreen_score_view.h"
#include "score/engine/staff_records.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/text_area.h"
#include "score/model/undo_journal.h"

// A text record at (100, -60) - (400, -20) of staff 0 holding "Andante" in the default style.
class TextRemeasure : public EngineFixture {
 protected:
  // The page has to exist before the engine is built on the store, and the text record before
  // SetText writes a string id into it. An ASSERT inside a helper returns from that helper alone,
  // so ASSERT_NO_FATAL_FAILURE is what stops the set-up here.
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    engine = std::make_unique<CScoreEngine>(store, header);
    text = Append(kKindText, text_record::kSize, {100, -60, 400, -20});
    ASSERT_GE(text, 0);
    ASSERT_NO_FATAL_FAILURE(SetText("Andante"));
  }
  // The string goes into the text area of stream 0 and the record keeps its id. The rectangle
  // stays as it was until the next measuring.
  void SetText(const char* s) {
    const int id = StreamTextArea(engine.get(), 0).AddString(s);
    ASSERT_GT(id, 0);
    Put16(Rec(text), text_record::kTextId, id);
  }
  void SetFlags(int flags) { Put16(Rec(text), text_record::kTextFlags, flags); }
  // Returns a copy, so a rectangle taken before a measuring keeps the old numbers.
  ShortRect Extent() { return *record::Extent(Rec(text)); }
  // Fills the editor's fields as an open edit of the record would; record and text area keep the
  // old string until the engine stores the new one.
  void Edit(const char* s) {
    engine->textEditor.textOffset = text;
    engine->textEditor.staffAddress = PackStaffAddress(0, 0, 0, 0);
    engine->textEditor.text = s;
  }

  std::unique_ptr<CScoreEngine> engine;
  OffscreenScoreView view;
  int text = -1;
};

TEST_F(TextRemeasure, NothingIsMeasuredWithoutAnActiveViewOrATextRecord) {
  EXPECT_EQ(engine->RemeasureText(0, text), -1);
  EXPECT_EQ(Extent().right, 400);
  EXPECT_FALSE(EngineScoreLayout().RemeasureText(engine.get(), 0, text));
  // With the view set, the -1 results that follow come from the offset argument: first no record,
  // then a record of another kind.
  engine->activeView = &view;
  EXPECT_EQ(engine->RemeasureText(0, -1), -1);
  const int clef = Append(kKindClef, RecordKindTable[kKindClef].length, {0, 0, 10, 10});
  EXPECT_EQ(engine->RemeasureText(0, clef), -1);
  EXPECT_TRUE(EngineScoreLayout().RemeasureText(engine.get(), 0, text));
}

// The anchor flags decide which edges stay; both are cleared after measuring.
TEST_F(TextRemeasure, RectangleFollowsTheTextFromItsAnchor) {
  engine->activeView = &view;
  struct Case {
    int flags;
    bool topKept, bottomKept;
  };
  // Flags 0 hold the top at -60 and let the bottom move; flags 2 hold the bottom at -20. Rectangle
  // and flags are written anew in each pass, because measuring overwrites the one and clears the
  // other.
  for (const Case& c : {Case{0, true, false}, Case{2, false, true}}) {
    SCOPED_TRACE(c.flags);
    *record::Extent(Rec(text)) = ShortRect{100, -60, 400, -20};
    SetFlags(c.flags);
    ASSERT_EQ(engine->RemeasureText(0, text), text);
    const ShortRect r = Extent();
    EXPECT_EQ(r.left, 100);
    EXPECT_GT(r.right, 110);
    EXPECT_LT(r.right, 400);
    EXPECT_EQ(r.top == -60, c.topKept);
    EXPECT_EQ(r.bottom == -20, c.bottomKept);
    EXPECT_GT(r.bottom - r.top, 5);
    EXPECT_EQ(GetU16(Rec(text), text_record::kTextFlags), 0);
  }
  // A longer text is wider; a baseline at the stored top lies inside the measured rectangle.
  const int width = Extent().right - Extent().left;
  ASSERT_NO_FATAL_FAILURE(SetText("Andante con moto"));
  SetFlags(1);
  *record::Extent(Rec(text)) = ShortRect{100, -40, 400, -20};
  ASSERT_EQ(engine->RemeasureText(0, text), text);
  EXPECT_GT(Extent().right - Extent().left, width);
  // y grows downward, so the part of the text above the baseline puts the top below -40 in value,
  // and the descent puts the bottom above it.
  EXPECT_LT(Extent().top, -40);
  EXPECT_GT(Extent().bottom, -40);
}

// A style whose name has a blank as its eighth character fits its character width to the stored
// rectangle and keeps the fitted width; a width no font can reach still ends.
TEST_F(TextRemeasure, BlankInStyleNameFitsTheWidthToTheStoredRectangle) {
  engine->activeView = &view;
  // The leading blank counts too, so character eight is the second of the two blanks after
  // "Fixed".
  engine->TextStyles().SetName(0, " Fixed  width");
  // The target widths are 200, 60 and 29900, the last one out of reach for a font.
  for (int right : {300, 160, 30000}) {
    SCOPED_TRACE(right);
    // lfWidth follows the four-byte lfHeight in LOGFONT. It is zeroed so that a pass does not
    // begin with the width fitted by the one before.
    std::memset(engine->TextStyles()[0].data() + text_style::kFont + 4, 0, 4);  // lfWidth 0
    *record::Extent(Rec(text)) = ShortRect{100, -40, static_cast<int16_t>(right), -20};
    SetFlags(1);
    ASSERT_EQ(engine->RemeasureText(0, text), text);
    LOGFONT lf;
    std::memcpy(&lf, engine->TextStyles()[0].data() + text_style::kFont, sizeof lf);
    EXPECT_GT(lf.lfWidth, 0);
    // For 30000 it is enough that fitting ends with a positive width; the right edge is compared
    // for the reachable targets.
    if (right < 1000) {
      EXPECT_NEAR(Extent().right, right, 20);
    }
  }
  // Narrower targets give narrower stored widths.
  LOGFONT wide, narrow;
  *record::Extent(Rec(text)) = ShortRect{100, -40, 300, -20};
  // The last measuring cleared the flags, so the baseline flag is set again. lfWidth is not zeroed
  // here: the style still holds the previous fit when measuring begins.
  SetFlags(1);
  engine->RemeasureText(0, text);
  std::memcpy(&wide, engine->TextStyles()[0].data() + text_style::kFont, sizeof wide);
  *record::Extent(Rec(text)) = ShortRect{100, -40, 160, -20};
  SetFlags(1);
  engine->RemeasureText(0, text);
  std::memcpy(&narrow, engine->TextStyles()[0].data() + text_style::kFont, sizeof narrow);
  EXPECT_LT(narrow.lfWidth, wide.lfWidth);
}

TEST_F(TextRemeasure, TextUnderEditIsStoredAndSetsTheEditorRectangles) {
  engine->activeView = &view;
  Edit("Presto");
  ASSERT_EQ(engine->RemeasureText(0, text), text);
  EXPECT_STREQ(StreamTextArea(engine.get(), 0).GetString(GetU16(Rec(text), text_record::kTextId)), "Presto");
  const ShortRect r = Extent();
  // Staff origin (200, 300).
  EXPECT_EQ(engine->textEditor.textRect.left, r.left + 200);
  EXPECT_EQ(engine->textEditor.textRect.bottom, r.bottom + 300);
  // The stored left edge 100 plus the staff origin's 200. The old right edge lies likewise at 400
  // + 200 = 600.
  EXPECT_EQ(engine->textEditor.repaintRect.left, 300);
  EXPECT_GT(engine->textEditor.repaintRect.right, 600);  // the old right edge and a tenth more
}

TEST_F(TextRemeasure, FinishingAnEditStoresTheTextOrUndoablyRemovesTheRecord) {
  ASSERT_EQ(UndoStartHistory(store), 1);
  const int entries = UndoEntryCount(store);
  // No edit is open yet, so there is nothing to finish.
  EXPECT_EQ(engine->FinishTextEdit(), 0);

  engine->BeginUndoStep(512);
  Edit("Lento");
  EXPECT_EQ(engine->FinishTextEdit(), 1);
  EXPECT_FALSE(engine->textEditor.IsOpen());
  EXPECT_STREQ(StreamTextArea(engine.get(), 0).GetString(GetU16(Rec(text), text_record::kTextId)), "Lento");
  EXPECT_EQ(UndoEntryCount(store), entries + 3) << "a committed staff step";

  engine->BeginUndoStep(512);
  // An empty string takes the record out of the stream, after which its old offset no longer holds
  // a text tag.
  Edit("");
  EXPECT_EQ(engine->FinishTextEdit(), 1);
  EXPECT_FALSE(RecordHasTag(Rec(text), "text"));
  EXPECT_EQ(UndoEntryCount(store), entries + 6) << "two committed staff steps";
  // One undo puts the record back at its old offset with "Lento", the text it had before the
  // removal.
  ASSERT_EQ(UndoStep(store, nullptr), kUndoStaff);
  ASSERT_TRUE(RecordHasTag(Rec(text), "text"));
  EXPECT_STREQ(StreamTextArea(engine.get(), 0).GetString(GetU16(Rec(text), text_record::kTextId)), "Lento");
}

TEST_F(TextRemeasure, AllTextsOfEveryStaffAreMeasured) {
  EXPECT_EQ(engine->RemeasureAllTexts(), 0);
  engine->activeView = &view;
  // The cursor is put on a known staff so that its position after the walk can be checked. The
  // page holds one text, hence the 1.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(engine->RemeasureAllTexts(), 1);
  EXPECT_LT(Extent().right, 400);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 0);
}

TEST_F(TextRemeasure, FinishingALyricEditStoresItOnTheColumnAndCommits) {
  ASSERT_EQ(UndoStartHistory(store), 1);
  const int entries = UndoEntryCount(store);
  // The variable may share its name with the namespace: a name before :: is looked up without
  // regard to variables, so column::kSize still resolves.
  const int column = Append(kKindVrte, column::kSize, {300, 0, 320, 40});
  ASSERT_GE(column, 0);
  engine->BeginUndoStep(512);
  engine->textEditor.textOffset = column;
  // With this flag the string's id goes to the column's kLyric field instead of a text record's
  // kTextId.
  engine->textEditor.lyric = true;
  engine->textEditor.text = "la";
  EXPECT_EQ(engine->FinishTextEdit(), 1);
  EXPECT_FALSE(engine->textEditor.IsOpen());
  EXPECT_STREQ(StreamTextArea(engine.get(), 0).GetString(GetU16(Rec(column), column::kLyric)), "la");
  EXPECT_EQ(UndoEntryCount(store), entries + 3) << "a committed staff step";
}

namespace {

struct AndanteText : ScoreDrawServices {
  std::string RecordText(CScoreEngine&, int, int) override { return "Andante"; }
};

}  // namespace

// A text paints in its own style's font at every zoom, as wide as its measuring says (at 100 % the
// character height -125 is drawn as measured, not as -124).
TEST_F(TextRemeasure, TextsPaintInTheirStylesFont) {
  AndanteText texts;
  ScopedService<ScoreDrawServices> textsInstalled{SetScoreDrawServices, &texts};
  CTextStyleList& styles = engine->TextStyles();
  TextStyleRecord arial = styles[0];
  LOGFONT lf;
  std::memcpy(&lf, arial.data() + text_style::kFont, sizeof lf);
  lf.lfHeight = -40;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
  std::memcpy(arial.data() + text_style::kFont, &lf, sizeof lf);
  arial[text_style::kColor] = 0x40;
  ASSERT_EQ(styles.Add(arial), 5);
  CTextCursor(engine.get(), 0, text).SetStyleIndex(5);

  engine->activeView = &view;
  ASSERT_EQ(engine->RemeasureText(0, text), text);
  // The rectangle is one unit wider than the text itself, hence the -1. The 100 % pass compares
  // this number with the drawn font.
  const int measured = Extent().right - Extent().left - 1;

  int heights[3] = {};
  const int zooms[3] = {50, 100, 200};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(zooms[i]);
    const CScaleRatio zoom{zooms[i], 100};
    CStaffContext ctx;
    ASSERT_TRUE(ctx.Setup(header, 0, &zoom));
    RecordingDrawContext dc(2000, 1000);
    engine->DrawText(0, &dc, text, ctx, nullptr);
    const auto calls = dc.CallsOf("TextOut");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].face, "Arial");
    EXPECT_EQ(calls[0].text, "Andante ");
    EXPECT_EQ(calls[0].color, 0x40u) << "the style's colour";
    heights[i] = calls[0].fontHeight;
    if (zooms[i] == 100) {
      DcFont font;
      LOGFONT drawn = lf;
      drawn.lfHeight = calls[0].fontHeight;
      ASSERT_TRUE(font.CreateFontIndirect(drawn));
      dc.SelectFont(&font);
      EXPECT_EQ(dc.GetTextExtent("Andante ").cx, measured);
    }
  }
  EXPECT_LT(heights[1], -40) << "a page of more dots per inch than the screen";
  // One unit is left for rounding: with -125 at 100 %, half is -62.5, and -62 or -63 doubled gives
  // -124 or -126.
  EXPECT_NEAR(heights[0] * 2, heights[1], 1);
  EXPECT_NEAR(heights[2], heights[1] * 2, 1);
}
