// The event list's columns: names, texts, values, parsing, setting, editors and velocity texts.
#include <gtest/gtest.h>

#include <QProcess>

#include "midi/model/event_columns.h"
#include "midi/model/song_edit_services.h"
#include "midi/model/song_time.h"
#include "midi/model/tests/midi_test_support.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"

namespace {

// Fixture with a 5000-tick song whose end event is already in the track, so the tests can place
// events at times below that. Its helpers return the events as they stand in the track, which is
// what the column calls need for undo and reordering.
class EventColumnsTest : public MidiDocTest {
 protected:
  EventColumnsTest() {
    doc.songLength = 5000;
    AddEnd(track, 5000);
  }
  // The delta field carries the absolute time while the event is merged. The result is looked up
  // by the list position that the merge returns, so callers hold the track's event and not the
  // temporary passed in.
  CMidiEvent* Merge(CMidiEvent&& e, int32_t time) {
    e.set_delta(time);
    MidiMergeRecord m;
    m.track = track;
    return track->GetEventAt(e.MergeIntoTrack(m));
  }
  // The length is taken from the data, so a test can build metas with no, few or odd bytes by
  // changing the list alone.
  CMidiEvent* MetaOf(int type, std::vector<uint8_t> data, int32_t time = 0) {
    return Merge(CMetaEvent(type, static_cast<uint32_t>(data.size()), data.data()), time);
  }
};

TEST_F(EventColumnsTest, KindNamesAndTexts) {
  const uint8_t tempo[] = {0x07, 0xA1, 0x20};
  // Texts differ from the stored bytes in several rows: channel 4 shows as 5, program 4 as 5, bend
  // bytes 0 and 64 as 0 + 64 * 128 = 8192. In the time signature the 3 is a power of two, so it
  // reads 6/8. Key byte 0xFD is -3 as a signed value, hence three flats. In a lyric, byte 0x19
  // parts the verses, which fill the columns from 5 on.
  struct Case {
    CMidiEvent* e;
    int column;
    const char* want;
  } cases[] = {
      {Merge(CControlChangeEvent(0, 7, 100), 0), 0, "@ Volume"},
      {Merge(CControlChangeEvent(0, 3, 5), 0), 0, "@ Undefined"},
      {Merge(CControlChangeEvent(0, 123, 0), 0), 0, "~ All Notes Off"},
      {Merge(CControlChangeEvent(4, 101, 9), 0), 1, " 5"},
      {Merge(CControlChangeEvent(4, 101, 9), 0), 5, "   9"},
      {Merge(CChannelPressureEvent(0, 12), 0), 0, "Channel Presure"},
      {Merge(CPitchBendEvent(0, 0, 64), 0), 5, "8192"},
      {Merge(CProgramChangeEvent(0, 4), 0), 5, "5"},  // the null names: the program from 1
      {Merge(CPolyPressureEvent(0, 60, 3), 0), 4, "C-5"},
      {MetaOf(0x21, {1}), 0, "# Undefined"},
      {MetaOf(0x7F, {1, 2}), 0, "# Sequencer Specyfic"},
      {MetaOf(kMetaTimeSignature, {6, 3, 24, 8}), 5, "6/8   24   8"},
      {MetaOf(kMetaTimeSignature, {6, 3, 24, 8}), 6, "8"},
      {MetaOf(kMetaKeySignature, {0xFD, 1}), 5, "3 b  Minor"},
      {MetaOf(kMetaKeySignature, {0xFD, 1}), 6, "minor"},
      {MetaOf(kMetaTempo, {tempo[0], tempo[1], tempo[2]}), 5, "500000"},
      {MetaOf(kMetaLyric, {'l', 'a', 0x19, 'l', 'i'}), 6, "li"},
      {MetaOf(kMetaLyric, {'l', 'a', 0x19, 'l', 'i'}), 7, ""},
      {MetaOf(kMetaSmpteOffset, {1, 2, 3, 4, 5}), 5, " 1  2  3  4  5"},
      {Merge(CSysExEvent(0xF0), 0), 0, "System Exclusive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ASSERT_NE(c.e, nullptr);
    EXPECT_EQ(c.e->GetColumnText(c.column), c.want);
  }
  // Index 8 is the poly pressure row, so a row added above it in the table means changing this
  // number.
  CMidiEvent* poly = cases[8].e;
  EXPECT_EQ(poly->GetColumnTitle(4), "Pitch");
  EXPECT_EQ(poly->GetColumnTitle(5), "Pressure");
  // Column 9 still has a numbered title, and the next one gives an empty text.
  EXPECT_EQ(cases[0].e->GetColumnTitle(9), "P6");
  EXPECT_EQ(cases[0].e->GetColumnTitle(10), "");
}

TEST_F(EventColumnsTest, ColumnCountsAndValues) {
  // One verse is enough for a lyric to have eight columns, which leaves empty cells where further
  // verses can be typed.
  CMidiEvent* lyric = MetaOf(kMetaLyric, {'a'});
  CMidiEvent* seqSpecific = MetaOf(0x7F, {1, 2, 3});
  CMidiEvent* tempo = MetaOf(kMetaTempo, {0x07, 0xA1, 0x20});
  // A tempo of 0 has no beats per minute, since that would divide by zero, so the column reports
  // that it has no value.
  CMidiEvent* zeroTempo = MetaOf(kMetaTempo, {0, 0, 0}, 10);  // a damaged file's
  CMidiEvent* key = MetaOf(kMetaKeySignature, {0xFE, 0});
  CMidiEvent* bend = Merge(CPitchBendEvent(2, 5, 3), 0);
  EXPECT_EQ(lyric->GetColumnCount(), 8);
  // The count is also the index of the last column holding a value: here the three data bytes sit
  // in columns 5 to 7, and column 8 has none. Tempo and bend follow the same pattern with 5.
  EXPECT_EQ(seqSpecific->GetColumnCount(), 7);
  EXPECT_EQ(tempo->GetColumnCount(), 5);
  EXPECT_EQ(bend->GetColumnCount(), 5);
  EXPECT_EQ(lyric->GetColumnValue(7), CMidiEvent::kColumnText);
  EXPECT_EQ(seqSpecific->GetColumnValue(7), 3);
  EXPECT_EQ(seqSpecific->GetColumnValue(8), CMidiEvent::kColumnNoValue);
  // The value is in beats per minute, 60000000 / 500000 = 120, although the text of the same
  // column shows the microseconds.
  EXPECT_EQ(tempo->GetColumnValue(5), 120);
  EXPECT_EQ(zeroTempo->GetColumnValue(5), CMidiEvent::kColumnNoValue);
  // 0xFE read as a signed byte is -2, meaning two flats.
  EXPECT_EQ(key->GetColumnValue(5), -2);
  EXPECT_EQ(bend->GetColumnValue(5), 5 + 3 * 128);
  // The value keeps the channel counted from 0, while the column's text counts from 1.
  EXPECT_EQ(bend->GetColumnValue(1), 2);
  EXPECT_EQ(bend->GetColumnValue(4), CMidiEvent::kColumnNoValue);
}

TEST_F(EventColumnsTest, ParsingAndSetting) {
  CMidiEvent* cc = Merge(CControlChangeEvent(3, 7, 100), 10);
  // These bytes are 1000000 microseconds, 60 beats a minute, so the 120 typed below is a real
  // change.
  CMidiEvent* tempo = MetaOf(kMetaTempo, {0x0F, 0x42, 0x40});
  CMidiEvent* bend = Merge(CPitchBendEvent(0, 0, 0), 20);
  // The rows run in order on the same three events, and a code of 0 means the event was left
  // alone. Channels are typed as 1 to 16, so 0 and 17 are refused. A controller value takes no
  // trailing blank, a tempo must lie within 1 to 600, and a bend stops at 16383, the largest
  // 14-bit number.
  struct Case {
    CMidiEvent* e;
    int column;
    const char* text;
    int wantCode;
  } cases[] = {
      {cc, 1, "17", 0}, {cc, 1, "0", 0},  {cc, 1, "x1", 0}, {cc, 1, "1", kUpdateEventsChanged},
      {cc, 5, "128", 0}, {cc, 5, "12 ", 0}, {cc, 5, "64", kUpdateEventsChanged},
      {tempo, 5, "0", 0}, {tempo, 5, "601", 0}, {tempo, 5, "120", kUpdateEventsChanged},
      {bend, 5, "16384", 0}, {bend, 5, "8192", kUpdateEventsChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + c.text);
    EXPECT_EQ(c.e->SetColumnFromText(c.column, c.text), c.wantCode);
  }
  // The typed channel 1 is stored as 0.
  EXPECT_EQ(cc->GetChannel(), 0);
  EXPECT_EQ(static_cast<CChannelEvent*>(cc)->data2(), 64);
  uint32_t microseconds = 0;
  // Asks the sequence and not the event, so the edit must also have reached the song's tempo
  // lookup.
  doc.sequence.GetTempoAt(&microseconds, 0);
  EXPECT_EQ(microseconds, 500000u);
  // 8192 splits into 64 * 128 + 0: the low seven bits go to the first data byte, the high seven to
  // the second.
  EXPECT_EQ(static_cast<CChannelEvent*>(bend)->data1(), 0);
  EXPECT_EQ(static_cast<CChannelEvent*>(bend)->data2(), 64);
  // Each change is one undoable step.
  doc.sequence.undo().ApplyGroup(nullptr);
  // The bend was the last row to change something, so one undo group brings back just that edit.
  EXPECT_EQ(static_cast<CChannelEvent*>(bend)->data2(), 0);
}

// An editor without a window: it keeps what it is given, so a test can play the user by setting
// the text or channel before the event stores it.
struct FakeEditor : MidiColumnEditor {
  std::string text;
  int channel = -1;
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  int Channel() const override { return channel; }
  void SetChannel(int c) override { channel = c; }
};

// Hands out a new editor per call and counts them, which shows whether an event asked for one at
// all. The editors are given back through DestroyColumnEditor.
struct FakeEditorFactory : ColumnEditorFactory {
  int made = 0;
  MidiColumnEditor* Create(int, bool, void*, void*, CMidiEvent&, int) override {
    ++made;
    return new FakeEditor;
  }
};

TEST_F(EventColumnsTest, EditorStoresTimeInOrderInOneGroup) {
  CMidiEvent* a = Merge(CControlChangeEvent(0, 1, 1), 100);
  CMidiEvent* b = Merge(CControlChangeEvent(0, 1, 2), 200);
  EXPECT_EQ(a->CreateColumnEditor(2, nullptr, nullptr), nullptr);  // the null factory: no editor
  FakeEditorFactory factory;
  // Installs the factory for this scope; it is declared after the factory, so it is destroyed
  // first and the factory outlives its registration.
  ScopedService scoped(SetColumnEditorFactory, &factory);
  EXPECT_EQ(a->CreateColumnEditor(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(a->CreateColumnEditor(4, nullptr, nullptr), nullptr);  // no value in that column
  MidiColumnEditor* editor = a->CreateColumnEditor(2, nullptr, nullptr);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Text(), a->GetTimeText());
  // The display format is a global setting, so it is saved here and put back after each use.
  const int format = MidiTimeDisplayFormat();
  SetMidiTimeDisplayFormat(kTimeTicks);
  editor->SetText("300");
  SetMidiTimeDisplayFormat(format);
  const int records = doc.sequence.undo().GetCount();
  BeginMidiUndoGroup(nullptr, 0);
  // The typed \"300\" is read in the format in force when it is stored, so ticks must be set
  // around this call.
  SetMidiTimeDisplayFormat(kTimeTicks);
  // The store runs between the begin and end of an undo group, so the new time and the new place
  // in the list are undone together.
  EXPECT_EQ(a->StoreColumnEditor(2, *editor), kUpdateEventsMoved);
  SetMidiTimeDisplayFormat(format);
  EndMidiUndoGroup(nullptr, 0);
  ASSERT_EQ(a->GetTime(), 300);
  a->DestroyColumnEditor(editor);
  EXPECT_EQ(a->GetTime(), 300);
  // Moving the first event from 100 to 300 puts it behind the one at 200; the list must stay in
  // time order.
  EXPECT_EQ(track->events().NextIndex(b->list_position()), a->list_position());
  EXPECT_GT(doc.sequence.undo().GetCount(), records);
  doc.sequence.undo().ApplyGroup(nullptr);
  EXPECT_EQ(a->GetTime(), 100);
  // Undo has to restore the place in the list as well as the time.
  EXPECT_EQ(track->events().NextIndex(a->list_position()), b->list_position());

  MidiColumnEditor* picker = a->CreateColumnEditor(1, nullptr, nullptr);
  ASSERT_NE(picker, nullptr);
  // A channel set through the editor counts from 0, unlike typed text, and is stored as it is.
  picker->SetChannel(5);
  EXPECT_EQ(a->StoreColumnEditor(1, *picker), kUpdateEventsChanged);
  a->DestroyColumnEditor(picker);
  EXPECT_EQ(a->GetChannel(), 5);
  // Two editors in all: the refused columns 0 and 4 never reached the factory.
  EXPECT_EQ(factory.made, 2);
}

// After Undo, leaving an in-place editor without a change (an empty undo group) keeps Redo; a real
// edit ends it.
TEST_F(EventColumnsTest, AnUnchangedEditorKeepsRedo) {
  CMidiEvent* a = Merge(CControlChangeEvent(0, 7, 10), 100);
  FakeEditorFactory factory;
  ScopedService scoped(SetColumnEditorFactory, &factory);
  BeginMidiUndoGroup(nullptr, 0);
  // Makes a change from 10 to 20 that the next undo moves to the redo list, giving the test
  // something to lose.
  ASSERT_EQ(a->SetColumnValue(5, 20), kUpdateEventsChanged);
  EndMidiUndoGroup(nullptr, 0);
  doc.sequence.undo().ApplyGroup(&doc.sequence.redo());
  ASSERT_EQ(a->GetColumnValue(5), 10);
  ASSERT_FALSE(doc.sequence.redo().IsEmpty());
  MidiColumnEditor* editor = a->CreateColumnEditor(5, nullptr, nullptr);
  ASSERT_NE(editor, nullptr);
  BeginMidiUndoGroup(nullptr, 0);
  // The editor still holds the value it was opened with, so storing it returns 0 and the group
  // around it stays empty.
  EXPECT_EQ(a->StoreColumnEditor(5, *editor), 0);
  EndMidiUndoGroup(nullptr, 0);
  a->DestroyColumnEditor(editor);
  EXPECT_FALSE(doc.sequence.redo().IsEmpty()) << "Redo stays possible";
  // Swapping the two lists replays the change and records its reverse. The undo that follows fills
  // Redo again, so the edit to 30 has something to clear.
  doc.sequence.redo().ApplyGroup(&doc.sequence.undo());
  EXPECT_EQ(a->GetColumnValue(5), 20);
  doc.sequence.undo().ApplyGroup(&doc.sequence.redo());
  BeginMidiUndoGroup(nullptr, 0);
  ASSERT_EQ(a->SetColumnValue(5, 30), kUpdateEventsChanged);
  EndMidiUndoGroup(nullptr, 0);
  EXPECT_TRUE(doc.sequence.redo().IsEmpty()) << "a new edit ends Redo";
}

// Note rows: duration, pitch and velocity with their titles, checks and parsing; setting a column
// moves or changes both halves of the note, tied notes first made one.
TEST_F(EventColumnsTest, NoteColumns) {
  // Both display settings are global and affect the texts below. The time format is restored at
  // the end of the test.
  const int format = MidiTimeDisplayFormat();
  SetMidiTimeDisplayFormat(kTimeTicks);
  SetVelocityDisplayMode(0);
  // The note runs from tick 100 to 292, which is where the duration of 192 comes from.
  CNoteEvent* on = AddNote(track, 60, 100, 292);
  ASSERT_NE(on, nullptr);
  CNoteEvent* off = AsNoteEvent(on->GetPartner());
  ASSERT_NE(off, nullptr);
  on->SetVelocity(90);
  off->SetVelocity(90);
  struct Text {
    int column;
    const char* title;
    const char* text;
    int32_t value;
  } texts[] = {{3, "Duration", "192", 192}, {4, "Pitch", "C-5", 60}, {5, "Velocity", "90", 90}};
  for (const Text& t : texts) {
    SCOPED_TRACE(t.title);
    EXPECT_EQ(on->GetColumnTitle(t.column), t.title);
    EXPECT_EQ(on->GetColumnText(t.column), t.text);
    EXPECT_EQ(on->GetColumnValue(t.column), t.value);
  }
  EXPECT_EQ(on->GetColumnText(0), "Note On");
  EXPECT_EQ(off->GetColumnText(0), "Note Off");
  // Duration 0 parses, but velocity 0 does not, because a note-on with velocity 0 means a
  // note-off. Pitch and velocity end at 127.
  struct Parse {
    int column;
    const char* text;
    bool ok;
    int32_t value;
  } parses[] = {{3, "96", true, 96},  {3, "x", false, 0},   {3, "0", true, 0},    {5, "64", true, 64},
                {5, "0", false, 0},   {5, "200", false, 0}, {4, "61", true, 61},  {4, "128", false, 0}};
  for (const Parse& p : parses) {
    SCOPED_TRACE(p.text);
    // Compared only where parsing succeeds, so the test promises nothing about the output after a
    // refusal.
    int32_t v = -1;
    EXPECT_EQ(on->ParseColumnText(p.column, p.text, &v), p.ok) << p.column;
    if (p.ok) {
      EXPECT_EQ(v, p.value);
    }
  }
  // The note starts at 100, so adding a duration of INT_MAX would overflow a 32-bit time.
  EXPECT_FALSE(on->IsValidColumnValue(3, INT_MAX));
  EXPECT_FALSE(on->IsValidColumnValue(3, -1));
  // Pitch and velocity change both halves; time moves the pair; duration moves the note-off.
  EXPECT_EQ(on->SetColumnValue(4, 64), kUpdateEventsChanged);
  EXPECT_EQ(off->GetPitch(), 64);
  EXPECT_EQ(on->SetColumnValue(4, 64), 0) << "unchanged";
  // Set from the note-off's row this time, to show that the change runs from either half to the
  // other.
  EXPECT_EQ(off->SetColumnValue(5, 70), kUpdateEventsChanged);
  EXPECT_EQ(on->GetVelocity(), 70);
  EXPECT_EQ(on->SetColumnValue(1, 3), kUpdateEventsChanged);
  EXPECT_EQ(off->GetChannel(), 3);
  // The start moves by 300, from 100 to 400, and the end follows from 292 to 592.
  EXPECT_EQ(on->SetColumnValue(2, 400), kUpdateEventsMoved);
  EXPECT_EQ(std::make_pair(on->GetTime(), off->GetTime()), std::make_pair(400, 592)) << "the length is kept";
  EXPECT_EQ(on->SetColumnValue(3, 48), kUpdateEventsMoved);
  // A duration counts from the start: 400 + 48 = 448.
  EXPECT_EQ(off->GetTime(), 448);
  EXPECT_EQ(off->SetColumnValue(2, 500), kUpdateEventsMoved) << "the note-off's row sets the end";
  EXPECT_EQ(std::make_pair(on->GetTime(), off->GetTime()), std::make_pair(400, 500));
  // The note starts at 400, so an end at 300 is refused with code 0.
  EXPECT_EQ(off->SetColumnValue(2, 300), 0) << "an end before the start";
  SetMidiTimeDisplayFormat(format);
}

// A tied note edited in the list becomes one note first.
TEST_F(EventColumnsTest, EditingATiedNoteMergesTheChain) {
  CNoteEvent* first = AddNote(track, 62, 0, 192);
  CNoteEvent* second = AddNote(track, 62, 192, 384);
  ASSERT_TRUE(first && second);
  // A tie is marked on both sides of the joint: on the note-off of the first note and on the
  // note-on of the second, both at 192.
  AsNoteEvent(first->GetPartner())->SetFlagBit1(true);
  second->SetFlagBit1(true);
  ASSERT_EQ(first->GetNoteLength(), 384) << "the chain measures as one note";
  // Changing the velocity is enough to trigger the merge, though it touches neither time nor
  // length.
  EXPECT_EQ(first->SetColumnValue(5, 50), kUpdateEventsChanged);
  int notes = 0;
  for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p))
    if (track->GetEventAt(p)->IsNote()) ++notes;
  // The four note events of the chain become two, one note-on and one note-off.
  EXPECT_EQ(notes, 2) << Dump(track);
  // The partner is fetched again, because the merged note ends with the note-off at 384 and no
  // longer with the one at 192. The first note-on stays the same object.
  CNoteEvent* end = AsNoteEvent(first->GetPartner());
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->GetTime(), 384);
  EXPECT_EQ(end->GetVelocity(), 50);
}

// A picker editor: the pitch of a note, the key and mode of a key signature.
struct FakePicker : FakeEditor {
  int choice = MidiColumnEditor::kNoChoice;
  int Choice() const override { return choice; }
  void SetChoice(int v) override { choice = v; }
};
// Records which kind of picker was asked for, in order; the plain editors of the base stay
// available.
struct FakePickerFactory : FakeEditorFactory {
  std::vector<int> pickers;
  MidiColumnEditor* CreatePicker(int picker, int, void*, void*, CMidiEvent&, int) override {
    pickers.push_back(picker);
    return new FakePicker;
  }
};

TEST_F(EventColumnsTest, PitchAndKeySignaturePickers) {
  FakePickerFactory factory;
  ScopedService scoped(SetColumnEditorFactory, &factory);
  CNoteEvent* note = AddNote(track, 60, 0, 96);
  MidiColumnEditor* pitch = note->CreateColumnEditor(4, nullptr, nullptr);
  ASSERT_NE(pitch, nullptr);
  EXPECT_EQ(pitch->Choice(), 60);
  // Only the choice changes, so the store must take the pitch from it, and must pass it on to the
  // note-off as well.
  pitch->SetChoice(72);
  EXPECT_EQ(note->StoreColumnEditor(4, *pitch), kUpdateEventsChanged);
  EXPECT_EQ(note->GetPartner()->GetPitch(), 72);
  note->DestroyColumnEditor(pitch);
  // Two flats show "2 b"; the key text parses back; the mode has its own picker.
  CMidiEvent* key = MetaOf(kMetaKeySignature, {0xFE, 0});
  MidiColumnEditor* keys = key->CreateColumnEditor(5, nullptr, nullptr);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->Text(), "2 b");
  EXPECT_EQ(keys->Choice(), -2);
  // The editor's text still says \"2 b\" here; that the key becomes 0 shows that the choice wins
  // over the text.
  keys->SetChoice(0);
  EXPECT_EQ(key->StoreColumnEditor(5, *keys), kUpdateEventsChanged);
  EXPECT_EQ(key->GetColumnValue(5), 0);
  key->DestroyColumnEditor(keys);
  // Sharps are positive and flats negative, up to seven. A bare number counts as sharps, and \"C\"
  // is the key without either.
  struct KeyText {
    const char* text;
    bool ok;
    int32_t value;
  } keyTexts[] = {{"C", true, 0}, {"7 #", true, 7}, {"2 b", true, -2}, {"3", true, 3}, {"8 #", false, 0}, {"2 x", false, 0}};
  for (const KeyText& k : keyTexts) {
    int32_t v = 99;
    EXPECT_EQ(key->ParseColumnText(5, k.text, &v), k.ok) << k.text;
    if (k.ok) {
      EXPECT_EQ(v, k.value) << k.text;
    }
  }
  MidiColumnEditor* mode = key->CreateColumnEditor(6, nullptr, nullptr);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->Choice(), 0);
  // Mode 0 is major and 1 is minor.
  mode->SetChoice(1);
  EXPECT_EQ(key->StoreColumnEditor(6, *mode), kUpdateEventsChanged);
  EXPECT_EQ(key->GetColumnText(6), "minor");
  key->DestroyColumnEditor(mode);
  EXPECT_EQ(factory.pickers, (std::vector<int>{ColumnEditorFactory::kPitchPicker, ColumnEditorFactory::kKeyPicker,
                                               ColumnEditorFactory::kModePicker}));
}

TEST(VelocityTexts, BothModes) {
  // Mode 1 reads percentages of 127: 50 % is 63.5, rounded to 64, and the sign may be left out.
  // Mode 0 reads plain velocities and allows trailing blanks but no percent sign. 255 is the
  // answer to a refused text; it cannot be mistaken for a velocity, as those end at 127.
  struct Case {
    int mode;
    const char* text;
    int parsed;
  } cases[] = {{1, "50 %", 64}, {1, "50", 64}, {1, "50 x", 255}, {1, "0 %", 255},
               {0, "300", 255}, {0, "0", 255},   {0, "64  ", 64},  {0, "64 %", 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetVelocityDisplayMode(c.mode);
    EXPECT_EQ(ParseVelocity(c.text), c.parsed);
  }
  SetVelocityDisplayMode(1);
  EXPECT_EQ(FormatVelocity(127), "100 %");
  // Room for two characters and the terminator: the text is cut to \"10\" and the return value is
  // the length written, not the length needed.
  char small[3];
  EXPECT_EQ(FormatVelocity(127, small, sizeof small), 2);
  EXPECT_STREQ(small, "10");
  // Returns the global mode to plain numbers, so later tests do not see percentages.
  SetVelocityDisplayMode(0);
  EXPECT_EQ(FormatVelocity(127), "127");
}

// Text events and lyric verses typed into the event list, then saved and read back by mido.
TEST_F(EventColumnsTest, TextAndLyricVerseEdits) {
  const std::string sep(1, '\x19');
  // Column 5 is the first verse and each column after it the next. Typing into a far column adds
  // the empty verses between: with \"a\" and \"b\" present, column 9 is the fifth verse, so four
  // separators are needed. Clearing the last verse drops its separator, while clearing a middle
  // one keeps it so that the later verses stay in their columns. A plain text has nothing to set
  // in column 6.
  const struct {
    int type;
    const char* before;
    int column;
    const char* text;
    int code;
    std::string after;
  } cases[] = {
      {kMetaText, "old", 5, "new words", kUpdateEventsChanged, "new words"},
      {kMetaText, "same", 5, "same", 0, "same"},
      {kMetaTrackName, "Piano", 5, "Bass", kUpdateEventsChanged, "Bass"},
      {kMetaText, "abc", 6, "x", 0, "abc"},
      {kMetaLyric, "la", 5, "lo", kUpdateEventsChanged, "lo"},
      {kMetaLyric, "la", 5, "la", 0, "la"},
      {kMetaLyric, "la", 5, "longer", kUpdateEventsChanged, "longer"},
      {kMetaLyric, "la", 7, "three", kUpdateEventsChanged, "la" + sep + sep + "three"},
      {kMetaLyric, "la", 6, "", 0, "la"},
      {kMetaLyric, "a\x19" "b\x19" "c", 6, "bee", kUpdateEventsChanged, "a" + sep + "bee" + sep + "c"},
      {kMetaLyric, "a\x19" "b", 6, "", kUpdateEventsChanged, "a"},
      {kMetaLyric, "a\x19" "b\x19" "c", 6, "", kUpdateEventsChanged, "a" + sep + sep + "c"},
      {kMetaLyric, "a\x19" "b", 9, "e", kUpdateEventsChanged, "a" + sep + "b" + sep + sep + sep + "e"},
  };
  // What the reader should print, in track order. The track name is left out because the script
  // prints only texts and lyrics.
  std::vector<std::pair<CMidiEvent*, std::string>> edited;
  int32_t time = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " column " + std::to_string(c.column) + " '" + c.text + "'");
    const std::string before = c.before;
    // Times rise by 10 per row, so the saved events come out in the order of the table.
    CMidiEvent* e = MetaOf(c.type, std::vector<uint8_t>(before.begin(), before.end()), time += 10);
    EXPECT_EQ(e->SetColumnFromText(c.column, c.text), c.code);
    // Built from pointer and length, as meta data is not a zero-terminated string.
    const std::string now(reinterpret_cast<const char*>(e->GetDataPointer()), e->GetDataLength());
    EXPECT_EQ(now, c.after);
    // A lyric is saved with the verse of its pass: the first, in a song without repeats.
    if (c.type != kMetaTrackName) edited.emplace_back(e, c.after.substr(0, c.after.find('\x19')));
  }
  // Each edit is one undoable step: undo gives the last lyric its two verses back.
  doc.sequence.undo().ApplyGroup(nullptr);
  // The undone row is the last one. Its first verse is \"a\" before and after the edit, so the
  // text expected from the saved file still holds.
  CMidiEvent* last = edited.back().first;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(last->GetDataPointer()), last->GetDataLength()), "a\x19" "b");

  ScratchDir dir;
  const QString path = dir.file("texts.mid");
  ASSERT_EQ(doc.sequence.SaveFile(path.toStdString(), kSaveFormat1), 1);
  QProcess p;
  // The script prints each text as hex, so blanks or unusual bytes in it cannot disturb the
  // splitting into lines.
  p.start("/usr/bin/python3", {"-c",
                               "import sys, mido\n"
                               "for t in mido.MidiFile(sys.argv[1]).tracks:\n"
                               "  for m in t:\n"
                               "    if m.type in ('text', 'lyrics'): print(m.text.encode('latin-1').hex())",
                               path});
  ASSERT_TRUE(p.waitForFinished(20000));
  // Skips only when the Python module is missing; other script errors fail the test at the next
  // check.
  if (p.exitCode() != 0 && p.readAllStandardError().contains("No module named")) GTEST_SKIP() << "mido is missing";
  ASSERT_EQ(p.exitCode(), 0);
  const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
  // The sizes must agree before the loop below indexes both lists.
  ASSERT_EQ(lines.size(), static_cast<int>(edited.size()));
  for (size_t i = 0; i < edited.size(); ++i) EXPECT_EQ(QByteArray::fromHex(lines[int(i)]).toStdString(), edited[i].second);
}

}  // namespace
