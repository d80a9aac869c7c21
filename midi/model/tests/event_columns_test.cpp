// The event list's columns: names, texts, values, parsing, setting, editors and velocity texts.
#include <gtest/gtest.h>

#include "midi/model/event_columns.h"
#include "midi/model/song_edit_services.h"
#include "midi/model/song_time.h"
#include "midi/model/tests/midi_test_support.h"
#include "platform/testing/scoped_service.h"

namespace {

class EventColumnsTest : public MidiDocTest {
 protected:
  EventColumnsTest() {
    doc.songLength = 5000;
    AddEnd(track, 5000);
  }
  CMidiEvent* Merge(CMidiEvent&& e, int32_t time) {
    e.set_delta(time);
    MidiMergeRecord m;
    m.track = track;
    return track->GetEventAt(e.MergeIntoTrack(m));
  }
  CMidiEvent* MetaOf(int type, std::vector<uint8_t> data, int32_t time = 0) {
    return Merge(CMetaEvent(type, static_cast<uint32_t>(data.size()), data.data()), time);
  }
};

TEST_F(EventColumnsTest, KindNamesAndTexts) {
  const uint8_t tempo[] = {0x07, 0xA1, 0x20};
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
  CMidiEvent* poly = cases[8].e;
  EXPECT_EQ(poly->GetColumnTitle(4), "Pitch");
  EXPECT_EQ(poly->GetColumnTitle(5), "Pressure");
  EXPECT_EQ(cases[0].e->GetColumnTitle(9), "P6");
  EXPECT_EQ(cases[0].e->GetColumnTitle(10), "");
}

TEST_F(EventColumnsTest, ColumnCountsAndValues) {
  CMidiEvent* lyric = MetaOf(kMetaLyric, {'a'});
  CMidiEvent* seqSpecific = MetaOf(0x7F, {1, 2, 3});
  CMidiEvent* tempo = MetaOf(kMetaTempo, {0x07, 0xA1, 0x20});
  CMidiEvent* zeroTempo = MetaOf(kMetaTempo, {0, 0, 0}, 10);  // a damaged file's
  CMidiEvent* key = MetaOf(kMetaKeySignature, {0xFE, 0});
  CMidiEvent* bend = Merge(CPitchBendEvent(2, 5, 3), 0);
  EXPECT_EQ(lyric->GetColumnCount(), 8);
  EXPECT_EQ(seqSpecific->GetColumnCount(), 7);
  EXPECT_EQ(tempo->GetColumnCount(), 5);
  EXPECT_EQ(bend->GetColumnCount(), 5);
  EXPECT_EQ(lyric->GetColumnValue(7), CMidiEvent::kColumnText);
  EXPECT_EQ(seqSpecific->GetColumnValue(7), 3);
  EXPECT_EQ(seqSpecific->GetColumnValue(8), CMidiEvent::kColumnNoValue);
  EXPECT_EQ(tempo->GetColumnValue(5), 120);
  EXPECT_EQ(zeroTempo->GetColumnValue(5), CMidiEvent::kColumnNoValue);
  EXPECT_EQ(key->GetColumnValue(5), -2);
  EXPECT_EQ(bend->GetColumnValue(5), 5 + 3 * 128);
  EXPECT_EQ(bend->GetColumnValue(1), 2);
  EXPECT_EQ(bend->GetColumnValue(4), CMidiEvent::kColumnNoValue);
}

TEST_F(EventColumnsTest, ParsingAndSetting) {
  CMidiEvent* cc = Merge(CControlChangeEvent(3, 7, 100), 10);
  CMidiEvent* tempo = MetaOf(kMetaTempo, {0x0F, 0x42, 0x40});
  CMidiEvent* bend = Merge(CPitchBendEvent(0, 0, 0), 20);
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
  EXPECT_EQ(cc->GetChannel(), 0);
  EXPECT_EQ(static_cast<CChannelEvent*>(cc)->data2(), 64);
  uint32_t microseconds = 0;
  doc.sequence.GetTempoAt(&microseconds, 0);
  EXPECT_EQ(microseconds, 500000u);
  EXPECT_EQ(static_cast<CChannelEvent*>(bend)->data1(), 0);
  EXPECT_EQ(static_cast<CChannelEvent*>(bend)->data2(), 64);
  // Each change is one undoable step.
  doc.sequence.undo().ApplyGroup(nullptr);
  EXPECT_EQ(static_cast<CChannelEvent*>(bend)->data2(), 0);
}

struct FakeEditor : MidiColumnEditor {
  std::string text;
  int channel = -1;
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  int Channel() const override { return channel; }
  void SetChannel(int c) override { channel = c; }
};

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
  ScopedService scoped(SetColumnEditorFactory, &factory);
  EXPECT_EQ(a->CreateColumnEditor(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(a->CreateColumnEditor(4, nullptr, nullptr), nullptr);  // no value in that column
  MidiColumnEditor* editor = a->CreateColumnEditor(2, nullptr, nullptr);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Text(), a->GetTimeText());
  const int format = MidiTimeDisplayFormat();
  SetMidiTimeDisplayFormat(kTimeTicks);
  editor->SetText("300");
  SetMidiTimeDisplayFormat(format);
  const int records = doc.sequence.undo().GetCount();
  BeginMidiUndoGroup(nullptr, 0);
  SetMidiTimeDisplayFormat(kTimeTicks);
  EXPECT_EQ(a->StoreColumnEditor(2, *editor), kUpdateEventsMoved);
  SetMidiTimeDisplayFormat(format);
  EndMidiUndoGroup(nullptr, 0);
  ASSERT_EQ(a->GetTime(), 300);
  a->DestroyColumnEditor(editor);
  EXPECT_EQ(a->GetTime(), 300);
  EXPECT_EQ(track->events().NextIndex(b->list_position()), a->list_position());
  EXPECT_GT(doc.sequence.undo().GetCount(), records);
  doc.sequence.undo().ApplyGroup(nullptr);
  EXPECT_EQ(a->GetTime(), 100);
  EXPECT_EQ(track->events().NextIndex(a->list_position()), b->list_position());

  MidiColumnEditor* picker = a->CreateColumnEditor(1, nullptr, nullptr);
  ASSERT_NE(picker, nullptr);
  picker->SetChannel(5);
  EXPECT_EQ(a->StoreColumnEditor(1, *picker), kUpdateEventsChanged);
  a->DestroyColumnEditor(picker);
  EXPECT_EQ(a->GetChannel(), 5);
  EXPECT_EQ(factory.made, 2);
}

TEST(VelocityTexts, BothModes) {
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
  char small[3];
  EXPECT_EQ(FormatVelocity(127, small, sizeof small), 2);
  EXPECT_STREQ(small, "10");
  SetVelocityDisplayMode(0);
  EXPECT_EQ(FormatVelocity(127), "127");
}

}  // namespace
