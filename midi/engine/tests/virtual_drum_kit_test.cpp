// The virtual drum kit: toolkit keys as virtual keys and their names, the "VDK" table, the notes a
// key sequence sounds on the ports, and the notes fed into a running recording.
#include "midi/engine/virtual_drum_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/engine/tests/engine_fixture.h"
#include "midi/model/measure_map.h"
#include "midi/model/midi_sequence.h"
#include "platform/bytes.h"
#include "settings/settings_records.h"

namespace {

// Runs each toolkit key through to its virtual key and then to its name. The pairs show that a
// shifted symbol and its plain key share one code, and that the keypad modifier separates keys of
// the same symbol: plus is 0x6B on the keypad and 0xBB on the main keyboard.
TEST(VirtualKeyTest, ToolkitKeysAndTheirNames) {
  const struct {
    int qtKey;
    int modifiers;
    int vk;
    const char* name;
  } cases[] = {
      {Qt::Key_Z, 0, 'Z', "Z"},
      {Qt::Key_Z, Qt::ShiftModifier, 'Z', "Z"},
      {Qt::Key_7, 0, '7', "7"},
      {Qt::Key_Ampersand, Qt::ShiftModifier, '7', "7"},       // Shift+7 on a US layout
      {Qt::Key_Comma, 0, 0xBC, ","},
      {Qt::Key_Less, Qt::ShiftModifier, 0xBC, ","},
      {Qt::Key_QuoteDbl, Qt::ShiftModifier, 0xDE, "'"},
      {Qt::Key_5, Qt::KeypadModifier, 0x65, "Num 5"},
      {Qt::Key_Clear, Qt::KeypadModifier, 0x0C, "Num 5"},      // keypad 5 with Num Lock off
      {Qt::Key_Plus, Qt::KeypadModifier, 0x6B, "Num +"},
      {Qt::Key_Plus, Qt::ShiftModifier, 0xBB, "="},
      {Qt::Key_Period, Qt::KeypadModifier, 0x6E, "Num ."},
      {Qt::Key_Home, Qt::KeypadModifier, 0x24, "Home"},
      {Qt::Key_F1, 0, 0x70, "F1"},
      {Qt::Key_F12, 0, 0x7B, "F12"},
      {Qt::Key_Space, 0, 0x20, "Space"},
      {Qt::Key_Escape, 0, 0x1B, "Esc"},
      {Qt::Key_Backtab, Qt::ShiftModifier, 0x09, "Tab"},
      {Qt::Key_Shift, Qt::ShiftModifier, 0x10, "Shift"},
      {Qt::Key_LaunchMail, 0, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VirtualKeyOfQtKey(c.qtKey, c.modifiers), c.vk) << c.name;
    EXPECT_EQ(VirtualKeyName(c.vk).toStdString(), c.name);
  }
  EXPECT_EQ(FormatVdkKeyName(MakeVdkKeyCode('A', true, true)).toStdString(), "A + Shift + Ctrl");
  EXPECT_EQ(FormatVdkKeyName(MakeVdkKeyCode(0xBC, false, true)).toStdString(), ", + Ctrl");
  // 'Z' is 0x5A and the Shift bit is 0x4000, which together make 0x405A.
  EXPECT_EQ(MakeVdkKeyCode('Z', true, false), 0x405A);
  EXPECT_EQ(FormatVdkDrumName(38).toStdString(), "Acou Snare");
  // Note 0 has no drum name in the set, so the fallback shows the number counted from one.
  EXPECT_EQ(FormatVdkDrumName(0).toStdString(), "- 1 -");
}

// Covers the default table, the way from table to map and back, and the rows of the definition
// dialog.
TEST(DrumKitTableTest, DefaultsMapAndTable) {
  DrumKitSettings table{};
  ResetDrumKitSettings(table);
  // Entry n is a 16-bit little-endian key code at byte 2 * n, so the key of note 35 is at byte 70.
  EXPECT_EQ(GetLE16(table.bytes, 2 * 35), 'Z');
  EXPECT_EQ(GetLE16(table.bytes, 2 * 46), 0xBC) << "the comma key";
  EXPECT_EQ(GetLE16(table.bytes, 2 * 81), 'K');
  EXPECT_EQ(GetLE16(table.bytes, 2 * 37), 0) << "no key";
  int assigned = 0;
  for (int n = 0; n < 128; ++n) assigned += GetLE16(table.bytes, 2 * static_cast<size_t>(n)) != 0;
  EXPECT_EQ(assigned, 16);
  CVirtualDrumKit defaults;
  defaults.RebuildKeyMap(table);
  EXPECT_EQ(defaults.NoteOfKey('Z'), 35);
  // The modifier bits are part of the map's key, so Shift+Z is looked up as 0x405A and does not
  // fall back to plain Z.
  EXPECT_EQ(defaults.NoteOfKey(MakeVdkKeyCode('Z', true, false)), 0) << "Shift+Z is no key of the default kit";

  // A later note overwrites an earlier one with the same key; entry 0 assigns nothing.
  DrumKitSettings clash{};
  PutLE16(clash.bytes, 2 * 40, 'Q');
  PutLE16(clash.bytes, 2 * 50, 'Q');
  PutLE16(clash.bytes, 2 * 60, MakeVdkKeyCode('Q', true, false));
  CVirtualDrumKit kit;
  kit.RebuildKeyMap(clash);
  EXPECT_EQ(kit.NoteOfKey('Q'), 50);
  EXPECT_EQ(kit.NoteOfKey(MakeVdkKeyCode('Q', true, false)), 60);
  EXPECT_EQ(kit.NoteOfKey(0), 0);
  // Three entries were written but two hold the same key, so the map has one row for Q and one for
  // Shift+Q.
  EXPECT_EQ(kit.FillKeyList().size(), 2u);
  DrumKitSettings back{};
  kit.StoreKeyTable(back);
  // Note 40 lost its key to note 50 when the map was built, so storing the map leaves its entry
  // empty.
  EXPECT_EQ(GetLE16(back.bytes, 2 * 40), 0);
  EXPECT_EQ(GetLE16(back.bytes, 2 * 50), 'Q');
  // Replaces the whole map; the row with key 0 assigns nothing and is gone from the list read
  // back.
  kit.ReadKeyList({{38, 'S'}, {0, 0}});
  EXPECT_EQ(kit.NoteOfKey('S'), 38);
  EXPECT_EQ(kit.FillKeyList(), (std::vector<DrumKeyRow>{{38, 'S'}}));
}

// The packed note-on for channel 10: status 0x99, the pitch in the second byte and velocity 0x55,
// which is 85. On(35) is 0x552399.
constexpr uint32_t On(int note) { return 0x550099u | uint32_t(note) << 8; }
// Status 0x89 with release velocity 0, so Off(35) is 0x2389.
constexpr uint32_t Off(int note) { return 0x89u | uint32_t(note) << 8; }

class DrumKitTest : public EngineTest {
 protected:
  DrumKitTest() {
    ResetDrumKitSettings(theDrumKitSettings);
    // The kit member was constructed before this body ran and had read the table as it was then,
    // so it reads the reset table again.
    kit.RebuildKeyMap();
    // Replaces the default keys: in these tests only Z, X and Shift+Z have notes, which is what
    // makes Q and Ctrl+X silent.
    kit.ReadKeyList({{35, 'Z'}, {36, 'X'}, {38, MakeVdkKeyCode('Z', true, false)}});
  }
  // A Qt key message: key, modifiers, repeating, pressed.
  struct Key {
    int key;
    int modifiers;
    bool repeat;
    bool down;
  };
  // The comparisons rely on `SentMessages` returning only what was sent since its last call, so
  // each case sees its own messages.
  std::vector<uint32_t> Press(const std::vector<Key>& keys) {
    for (const Key& k : keys) kit.PreTranslateKey(k.key, k.modifiers, k.repeat, k.down);
    return SentMessages();
  }
  CVirtualDrumKit kit{&recorder};
};

// Each case sends its key messages to the same enabled kit and must leave no key held, since a
// held key would swallow its next press in a later case.
TEST_F(DrumKitTest, KeysSoundTheirDrumsOnceAndTheirReleasesEndThem) {
  constexpr int kShift = Qt::ShiftModifier, kCtrl = Qt::ControlModifier;
  const struct {
    const char* name;
    std::vector<Key> keys;
    std::vector<uint32_t> sent;
  } cases[] = {
      {"Z once while held",
       {{Qt::Key_Z, 0, false, true}, {Qt::Key_Z, 0, true, true}, {Qt::Key_Z, 0, true, false}, {Qt::Key_Z, 0, true, true},
        {Qt::Key_Z, 0, false, false}},
       {On(35), Off(35)}},
      {"a key down twice without its repeat bit",
       {{Qt::Key_X, 0, false, true}, {Qt::Key_X, 0, false, true}, {Qt::Key_X, 0, false, false}},
       {On(36), Off(36)}},
      {"Shift+Z is another key", {{Qt::Key_Z, kShift, false, true}, {Qt::Key_Z, kShift, false, false}}, {On(38), Off(38)}},
      {"Shift let go before the key ends the Shift note",
       {{Qt::Key_Shift, kShift, false, true}, {Qt::Key_Z, kShift, false, true}, {Qt::Key_Shift, 0, false, false},
        {Qt::Key_Z, 0, false, false}},
       {On(38), Off(38)}},
      {"a key without a note", {{Qt::Key_Q, 0, false, true}, {Qt::Key_Q, 0, false, false}}, {}},
      {"Ctrl+X has no note", {{Qt::Key_X, kCtrl, false, true}, {Qt::Key_X, kCtrl, false, false}}, {}},
  };
  kit.Enable(false, 0b110);
  EXPECT_EQ(kit.deviceMask(), 0b10u) << "the lowest port of the mask";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Press(c.keys), c.sent);
  }
  // Switched off with a key held: its note ends, and the kit then plays nothing.
  EXPECT_EQ(Press({{Qt::Key_X, 0, false, true}}), std::vector<uint32_t>{On(36)});
  kit.Disable();
  EXPECT_EQ(SentMessages(), std::vector<uint32_t>{Off(36)});
  // The late release of X must not send a second note-off, and Z must stay silent because the kit
  // is off.
  EXPECT_EQ(Press({{Qt::Key_X, 0, false, false}, {Qt::Key_Z, 0, false, true}}), std::vector<uint32_t>{});
}

// Feeds a key through the kit into a real take and reads the notes back from the track, with the
// kit and the recorder sharing the fixture's receiver.
TEST_F(DrumKitTest, KeysGoIntoARunningRecording) {
  doc.sequence.InitNewSong();
  doc.sequence.BuildMeasureMap(doc.measureMap);
  doc.measureMap.ExtendToTick(384 * 16);
  host.view = reinterpret_cast<CMidView*>(&host);
  host.viewTrack = 1;
  host.displayChannel = 10;
  recorder.set_input_mask(1);
  recorder.Start(host.view, &doc.sequence, 192, 4, false, false);
  ASSERT_TRUE(recorder.IsRecording());
  kit.Enable(true, 1);
  Run(500'000);
  // Throws away whatever was sent so far, so the check at the end covers only what follows.
  SentMessages();
  // Shift+Z, released after Shift: note 38 on and off in the take, nothing sounded as a preview.
  kit.OnKeyDown('Z', true, false, false);
  // The injected message reaches the recorder through the event queue, so it has to be delivered
  // before time moves on, or the note would get a later tick.
  QCoreApplication::sendPostedEvents(&receiver);
  Run(250'000);
  // Only the bare key is given: the kit must remember by itself that it started the Shift note.
  kit.OnKeyUp('Z');
  QCoreApplication::sendPostedEvents(&receiver);
  recorder.Stop(false);
  CMidiTrack* track = doc.sequence.GetTrack(1);
  ASSERT_NE(track, nullptr);
  std::vector<std::string> notes;
  for (ListPos p = track->events().GetHeadPosition(); p; p = track->events().NextIndex(p)) {
    const CMidiEvent* e = track->GetEventAt(p);
    if (e->IsNote())
      notes.push_back(std::to_string(e->GetTime()) + (e->IsNoteOn() ? " on " : " off ") + std::to_string(e->GetPitch()) +
                      " " + std::to_string(e->GetVelocity()));
  }
  // 500,000 units put the start at tick 96 and 250,000 more add 48 ticks, giving 144. The off
  // carries 85 as well, because the kit sends its one velocity with both messages.
  EXPECT_EQ(notes, (std::vector<std::string>{"96 on 38 85", "144 off 38 85"}));
  // Looks only for note-ons on channel 10 and leaves other messages sent during the take alone.
  for (uint32_t m : SentMessages()) EXPECT_NE(m & 0xFF, 0x99u) << "no preview note";
}

}  // namespace
