// Lyrics typed under a staff of six notes: the syllables and link codes each key script leaves in
// the chord columns, and where the editor stands afterwards.
#include <functional>
#include <memory>

#include "enf_fixture.h"
#include "platform/ui/key_state.h"
#include "score/document/score_text_editor.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"

namespace {

// Stands in for the keyboard. SetUp installs LyricHeld as the modifier source, Key sets this value
// for a single key press, and both Key and TearDown put it back to no modifier.
Qt::KeyboardModifiers g_lyricHeld = Qt::NoModifier;
Qt::KeyboardModifiers LyricHeld() { return g_lyricHeld; }

// A syllable as the column holds it: its text and link code on a verse line.
struct Syllable {
  std::string text;
  // The low four bits of the line's style, as At reads them. At returns the default Syllable for a
  // line index past the end, so comparing with {} asserts that the column has no such line.
  int code = 0;  // 0: no such line
  bool operator==(const Syllable& o) const { return text == o.text && code == o.code; }
};
std::ostream& operator<<(std::ostream& out, const Syllable& s) { return out << '"' << s.text << "\"/" << s.code; }

// Each test types into a freshly built score through Begin, Type and Key, then reads the result
// from two sides: At gives what is stored in a column, EditedColumn and Editor() give where the
// editor stands.
class LyricEntry : public EnfFixture {
 public:
  void SetUp() override {
    EnfFixture::SetUp();
    // The modifier source and the palette's mode are global to the program, so their former values
    // are kept here for TearDown to restore.
    previousSource_ = SetModifierSource(LyricHeld);
    savedMode_ = PaletteState().ModeFlags();
    PaletteState().SetModeFlags(palette_tool::kModeMask, palette_tool::kInsert);
    score = std::make_unique<CEMFScore>(store);
    CaseScore spec;
    const CaseChord quarter{{0}, {0}, 3};
    const CaseChord half{{2}, {0}, 2};
    // Four chords in the first measure and two in the second make the six columns: indexes 0 to 3,
    // then 4 and 5.
    spec.measures = {{{quarter, quarter, quarter, quarter}}, {{half, half}}};
    ASSERT_TRUE(BuildCaseScore(*score, spec));
    // TypedScripts runs SetUp again on the same object, so offsets from the previous score must go
    // first.
    columns.clear();
    // Row 0's cursor has to stand on the staff before CursorStream(header, 0) can give that
    // staff's records.
    ASSERT_NE(CursorSeekStaff(score->GetHeader(), 0, 0, 0, 0, 0, 0, false), nullptr);
    ForEachRecord(CursorStream(score->GetHeader(), 0), 0, [&](int at, uint8_t* rec) {
      if (TagIs(rec, "vrte")) columns.push_back(at);
      return true;
    });
    // Begin and At index columns without a range check, so the tests depend on exactly these six.
    ASSERT_EQ(columns.size(), 6u);
  }
  void TearDown() override {
    // The score works on the fixture's store, so it is destroyed before EnfFixture::TearDown runs.
    score.reset();
    PaletteState().SetModeFlags(palette_tool::kModeMask, savedMode_);
    SetModifierSource(previousSource_);
    g_lyricHeld = Qt::NoModifier;
    EnfFixture::TearDown();
  }

  CScoreTextEditor& Editor() { return score->Editor(); }
  // Opens an edit without a click. Lyric mode and the verse line are set before BeginLyricEdit,
  // which is given the text the column holds now. The column must be 0 to 5.
  void Begin(int column, int line = 0) {
    Editor().SetLyricMode(true);
    Editor().SetLine(line);
    CChordCursor cursor(score.get(), 0, columns[static_cast<size_t>(column)]);
    Editor().BeginLyricEdit(score->GetStaffAddress(0), columns[static_cast<size_t>(column)], cursor.GetLyricText());
    score->RepaintEditedText(0, Editor().RecordOffset());
  }
  // Characters as the view gives them: the engine's keys first, then the editor.
  void Type(const std::string& text) {
    // The cast keeps bytes above 127 from turning negative. HandleKey goes first, and the editor
    // sees a character only when HandleKey returns 0; that is how '-', '_' and space can act as
    // commands instead of text.
    for (const char c : text)
      if (!score->HandleKey(0, static_cast<uint8_t>(c), true) && Editor().OnChar(static_cast<uint8_t>(c)))
        score->RepaintEditedText(0, Editor().RecordOffset());
  }
  // Passes false to HandleKey, which marks a key code; Type passes true for a character. The
  // modifier lasts for this one press, so a later plain key in a script is not affected.
  void Key(int key, Qt::KeyboardModifiers held = Qt::NoModifier) {
    g_lyricHeld = held;
    // IsEditing is asked after HandleKey, so a key that has just ended the edit is not handed on
    // to the editor.
    if (!score->HandleKey(0, key, false) && Editor().IsEditing() && Editor().OnKeyDown(key))
      score->RepaintEditedText(0, Editor().RecordOffset());
    g_lyricHeld = Qt::NoModifier;
  }
  // Reads the chord column in the score and not the editor's text, so a match shows that the
  // typing has reached the record. A column without lyrics is read as an empty string.
  Syllable At(int column, int line = 0) {
    CChordCursor cursor(score.get(), 0, columns[static_cast<size_t>(column)]);
    const char* lyric = cursor.GetLyricText();
    CStyledText text;
    text.AssignEncoded(lyric ? lyric : "");
    if (line >= text.GetLineCount()) return {};
    return {text.GetLine(line), text.GetLineStyle(line) & 0x0F};
  }
  // Compares offsets only and does not ask whether an edit is open; callers check that themselves.
  // The result is -1 if the editor's record is none of the six.
  int EditedColumn() {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == Editor().RecordOffset()) return static_cast<int>(i);
    return -1;
  }

  std::unique_ptr<CEMFScore> score;
  // Record offsets of the chord columns in staff order. They are taken once in SetUp and still
  // used after typing, so the tests rely on lyric edits leaving them valid.
  std::vector<int> columns;

 private:
  ModifierSource previousSource_ = nullptr;
  uint32_t savedMode_ = 0;
};

TEST_F(LyricEntry, TypedScripts) {
  const struct {
    const char* name;
    std::function<void(LyricEntry&)> script;
    // An entry {} demands that the column has no lyric line, while {"", 13} demands an empty line
    // that exists. Columns beyond the list are not checked.
    std::vector<Syllable> line0;  // columns 0.. as far as given
    // -1: the edit is closed, and verseLine is then not compared.
    int editedColumn;
    int verseLine;
  } cases[] = {
      {"a hyphenated word and a space", [](LyricEntry& t) { t.Type("Hal-le-lu-jah "); },
       {{"Hal", 14}, {"le", 14}, {"lu", 14}, {"jah", 13}}, 4, 0},
      {"underscore after text covers the next note", [](LyricEntry& t) { t.Type("la_"); },
       {{"la", 13}, {"", 15}, {}}, 2, 0},
      {"hyphen on an empty syllable runs the dashes past it", [](LyricEntry& t) { t.Type("Hal--le"); },
       {{"Hal", 13}, {"", 12}, {"le", 13}}, 2, 0},
      {"underscore on the last note extends to the staff's end",
       [](LyricEntry& t) {
         // Moves the edit the loop opened in column 0 to the last note. With no next note to
         // cover, the syllable itself gets 11 and the edit stays, whereas "la_" above leaves 13 on
         // the text and 15 on the following column.
         t.Begin(5);
         t.Type("Amen_");
       },
       {{}, {}, {}, {}, {}, {"Amen", 11}}, 5, 0},
      {"tab and shift+tab move without links",
       [](LyricEntry& t) {
         // The edit goes from column 0 to 1, to 2 and back to 1. Both syllables keep 13, where a
         // hyphen would have left 14 on the first.
         t.Type("a");
         t.Key(vk::kTab);
         t.Type("b");
         t.Key(vk::kTab);
         t.Key(vk::kTab, Qt::ShiftModifier);
       },
       {{"a", 13}, {"b", 13}}, 1, 0},
      {"enter goes to the next note on the next verse line",
       [](LyricEntry& t) {
         t.Type("one");
         t.Key(vk::kReturn);
         t.Type("two");
       },
       {{"one", 13}, {"", 13}}, 1, 1},
      {"down stays on the last verse line, up goes back",
       [](LyricEntry& t) {
         t.Type("x");
         t.Key(vk::kDown);
         t.Key(vk::kUp);
       },
       {{"x", 13}}, 0, 0},
      {"right on an empty syllable moves on, left moves back",
       [](LyricEntry& t) {
         // Column 0 is still empty, so Right leaves it at once and creates no line there; "b" then
         // goes into column 1.
         t.Key(vk::kRight);
         t.Type("b");
         t.Key(vk::kHome);
       },
       {{}, {"b", 13}}, 1, 0},
      {"escape ends the edit", [](LyricEntry& t) {
         // Ending the edit keeps the typed text: column 0 still holds "end" although no editor is
         // open.
         t.Type("end");
         t.Key(vk::kEscape);
       },
       {{"end", 13}}, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so each case first undoes the previous one. The
    // SetUp of the last case is matched by the framework's own TearDown.
    TearDown();
    SetUp();
    Begin(0);
    Editor().SetMoveState(2);
    ASSERT_NO_FATAL_FAILURE(c.script(*this));
    for (size_t i = 0; i < c.line0.size(); ++i) EXPECT_EQ(At(static_cast<int>(i)), c.line0[i]) << "column " << i;
    // The editor may still hold the offset of its last record after closing, so IsOpen decides
    // first.
    EXPECT_EQ(score->textEditor.IsOpen() ? EditedColumn() : -1, c.editedColumn);
    if (c.editedColumn >= 0) {
      EXPECT_EQ(Editor().Line(), c.verseLine);
    }
  }
}

TEST_F(LyricEntry, VerseLinesAreInsertedAndRemovedAfterTheEditedColumn) {
  Begin(0);
  // Leaves "a" and "b" with 14 and "c" with 13 in columns 0 to 2, one verse line each.
  Type("a-b-c");
  Begin(1);
  Key(vk::kReturn, Qt::ShiftModifier);
  EXPECT_EQ(At(0), (Syllable{"a", 14})) << "the edited column and those before keep their lines";
  EXPECT_EQ(At(0, 1), Syllable{});
  EXPECT_EQ(At(2, 1), (Syllable{"", 13})) << "an empty verse line after the current one";
  EXPECT_EQ(At(2, 0), (Syllable{"c", 13}));

  // With 8 verse lines in the staff Shift+Enter does nothing.
  CChordCursor(score.get(), 0, columns[3]).SetLyricText("\x04\x0D" "1\x04\x0D" "2\x04\x0D" "3\x04\x0D" "4\x04\x0D"
                                                        "5\x04\x0D" "6\x04\x0D" "7\x04\x0D" "8");
  Begin(1);
  // Taken before the key press, so the check holds whatever the first insertion left in column 4.
  const Syllable before = At(4, 1);
  Key(vk::kReturn, Qt::ShiftModifier);
  EXPECT_EQ(At(4, 1), before);
  EXPECT_EQ(At(3, 7), (Syllable{"8", 13}));

  // Ctrl+Delete removes the current verse line of the edited column only.
  Begin(3, 1);
  // Line index 1 holds "2". Once it is gone, "3" moves up from index 2 to 1 and "8" from 7 to 6.
  Key(vk::kDelete, Qt::ControlModifier);
  EXPECT_EQ(At(3, 1), (Syllable{"3", 13}));
  EXPECT_EQ(At(3, 6), (Syllable{"8", 13}));
}

TEST_F(LyricEntry, WithASelectionTheEditorTakesTheKeys) {
  Begin(0);
  Type("abc");
  // Selects the "c", so Delete has a selection to remove and "ab" remains.
  Key(vk::kLeft, Qt::ShiftModifier);
  Editor().SetMoveState(2);
  Key(vk::kDelete);
  EXPECT_EQ(EditedColumn(), 0) << "the selection was deleted, not moved from";
  EXPECT_EQ(At(0), (Syllable{"ab", 13}));
}

TEST_F(LyricEntry, NoEditNoKeys) {
  // Begin was not called, so HandleKey must return 0 for a key code and for a character that would
  // link syllables during an edit.
  EXPECT_EQ(score->HandleKey(0, vk::kTab, false), 0);
  EXPECT_EQ(score->HandleKey(0, '-', true), 0);
}

// A click on a syllable of the second verse line edits that line, with the caret at the click;
// a click between the syllables starts on line 0 of the column under it.
TEST_F(LyricEntry, AClickOnTheSecondVerseLineEditsItWithTheCaretAtTheClick) {
  CChordCursor(score.get(), 0, columns[0]).SetLyricText("\x04\x0D" "one\x04\x0D" "second");
  ScoreHeader* header = score->GetHeader();
  const ShortRect* staff = CursorGetStaffRect(header, 0);
  ASSERT_NE(staff, nullptr);
  const ShortRect* e = record::Extent(score->RecordAt(0, columns[0]));
  // Record extents count from the staff's left edge, so that edge is added to get the middle of
  // the column on the page.
  const int x = staff->left + (e->left + e->right) / 2;
  const int staffBottom = staff->bottom, staffLeft = staff->left, staffTop = staff->top;
  auto click = [&](int px, int py) {
    // Row 0 is put back on the first staff before each click, so no click depends on where the one
    // before left the cursor.
    ASSERT_NE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false), nullptr);
    ASSERT_EQ(score->ApplyLyricTool(16530, RECT{px, py, px, py}, nullptr), 3);
  };
  std::vector<int> lines;
  RECT second{};
  // Steps down through the 400 units under the staff and notes each change of verse line, so the
  // lines come out in the order they stand. Clicks that open no edit in column 0 are skipped.
  for (int y = staffBottom; y < staffBottom + 400; y += 2) {
    ASSERT_NO_FATAL_FAILURE(click(x, y));
    if (!Editor().IsEditing() || Editor().RecordOffset() != columns[0]) continue;
    if (lines.empty() || lines.back() != Editor().Line()) lines.push_back(Editor().Line());
    if (Editor().Line() == 1 && IsRectEmpty(second)) second = Editor().TextRect();
  }
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], 0);
  EXPECT_EQ(lines[1], 1) << "line 1 below line 0";
  ASSERT_FALSE(IsRectEmpty(second));
  const int middle = (second.top + second.bottom) / 2;
  ASSERT_NO_FATAL_FAILURE(click(second.left + 1, middle));
  EXPECT_EQ(Editor().Line(), 1);
  // Caret positions on this line begin at 2, so 2 is the left end of the text and
  // GetCaretLineLength its right end.
  EXPECT_EQ(Editor().Column(), 2) << "before the first character";
  ASSERT_NO_FATAL_FAILURE(click(second.right - 1, middle));
  EXPECT_EQ(Editor().Line(), 1);
  EXPECT_EQ(Editor().Column(), Editor().GetCaretLineLength()) << "after the last one";
  EXPECT_EQ(Editor().GetLineText(), "second");
  // Between two columns, under the staff: the column under the point on line 0.
  const ShortRect* next = record::Extent(score->RecordAt(0, columns[1]));
  ASSERT_NO_FATAL_FAILURE(click(staffLeft + (next->left + next->right) / 2, staffTop + 10));
  EXPECT_EQ(Editor().RecordOffset(), columns[1]);
  EXPECT_EQ(Editor().Line(), 0);
}

// A click in the lyric band under a note that has no syllable yet starts its syllable, on the
// verse line the click is on; far below the staff it starts nothing.
TEST_F(LyricEntry, AClickInTheLyricBandUnderANoteStartsItsSyllable) {
  CChordCursor(score.get(), 0, columns[0]).SetLyricText("\x04\x0D" "one\x04\x0D" "second");
  ScoreHeader* header = score->GetHeader();
  const ShortRect staff = *CursorGetStaffRect(header, 0);
  // Looks the record up on every call, so the position is current even after earlier clicks have
  // started edits.
  auto middleOf = [&](int column) {
    const ShortRect* e = record::Extent(score->RecordAt(0, columns[static_cast<size_t>(column)]));
    return staff.left + (e->left + e->right) / 2;
  };
  auto click = [&](int px, int py) {
    ASSERT_NE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false), nullptr);
    score->ApplyLyricTool(16530, RECT{px, py, px, py}, nullptr);
  };
  // Where the first column's verse lines stand.
  RECT first{}, second{};
  for (int y = staff.bottom; y < staff.bottom + 400 && IsRectEmpty(second); y += 2) {
    ASSERT_NO_FATAL_FAILURE(click(middleOf(0), y));
    if (!Editor().IsEditing() || Editor().RecordOffset() != columns[0]) continue;
    if (Editor().Line() == 0 && IsRectEmpty(first)) first = Editor().TextRect();
    if (Editor().Line() == 1) second = Editor().TextRect();
  }
  ASSERT_FALSE(IsRectEmpty(first));
  ASSERT_FALSE(IsRectEmpty(second));
  const struct {
    const char* name;
    int column, y;
    int edited, line;  // -1: no edit
  } cases[] = {
      {"under the third note, first verse line", 2, (first.top + first.bottom) / 2, 2, 0},
      {"under the fourth note, second verse line", 3, (second.top + second.bottom) / 2, 3, 1},
      {"between the staff and the first verse line", 4, staff.bottom + 4, 4, 0},
      {"far below the staff", 2, staff.bottom + 8 * (staff.bottom - staff.top), -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the last case, which expects no edit, would find the one the case before opened
    // in column 4.
    if (score->textEditor.IsOpen()) score->FinishTextEdit();
    ASSERT_NO_FATAL_FAILURE(click(middleOf(c.column), c.y));
    EXPECT_EQ(score->textEditor.IsOpen() ? EditedColumn() : -1, c.edited);
    if (c.edited < 0) continue;
    EXPECT_EQ(Editor().Line(), c.line);
  }
  // What is typed there becomes the note's syllable.
  if (score->textEditor.IsOpen()) score->FinishTextEdit();
  ASSERT_NO_FATAL_FAILURE(click(middleOf(2), (first.top + first.bottom) / 2));
  Editor().SetMoveState(2);
  Type("la");
  EXPECT_EQ(At(2), (Syllable{"la", 13}));
}

}  // namespace
