// Copying the selection into the "MIDI_EDIT" block and pasting it back.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstring>

#include "midi/model/tests/midi_test_support.h"
#include "platform/bytes.h"
#include "platform/clipboard.h"
#include "platform/testing/scoped_service.h"

namespace {

// Gives each test its own in-process clipboard and a song of length 2000 whose `track` already has
// its end event, so copy and paste run without the desktop clipboard.
class MidiClipboardTest : public MidiDocTest {
 protected:
  MidiClipboardTest() : scoped_(SetClipboardService, &clipboard_) {
    doc.songLength = 2000;
    AddEnd(track, 2000);
  }
  // A copy of `e` placed at its time, as the editors insert events.
  CMidiEvent* Merge(CMidiTrack* t, CMidiEvent&& e, int32_t time) { return Merge(t, e, time); }
  // The absolute time goes in through the delta field before the merge. The returned pointer is
  // the event held by the track, and that is the one to select, not `e`. The overload for
  // temporaries ends up here because a named rvalue reference is an lvalue.
  CMidiEvent* Merge(CMidiTrack* t, CMidiEvent& e, int32_t time) {
    e.set_delta(time);
    MidiMergeRecord m;
    m.track = t;
    return t->GetEventAt(e.MergeIntoTrack(m));
  }
  QByteArray Block() { return ClipboardBlock("MIDI_EDIT").value_or(QByteArray()); }
  // Declared before scoped_, so it is destroyed after it and outlives its time as the installed
  // service.
  InProcessClipboard clipboard_;
  ScopedService<ClipboardService> scoped_;
};

TEST_F(MidiClipboardTest, CopyTakesNotesWithTheirNoteOff) {
  CNoteEvent* n = AddNote(track, 60, 100, 200);
  // The qualified call runs the base version, which leaves the partner unselected. A note-off
  // alone is not copied: the block is just its 18-byte header with a count of 0.
  n->GetPartner()->CMidiEvent::SetSelected(true, false, nullptr);  // the note-off alone
  EXPECT_EQ(doc.sequence.CopySelection(kNoTime), 1);
  EXPECT_EQ(GetLE32s(Block().constData(), 0), 0);
  EXPECT_EQ(Block().size(), 18);
  doc.sequence.DeselectAll();
  n->CMidiEvent::SetSelected(true, false, nullptr);  // the note-on alone
  EXPECT_EQ(doc.sequence.CopySelection(kNoTime), 1);
  const QByteArray b = Block();
  EXPECT_EQ(GetLE32s(b.constData(), 0), 2);
  EXPECT_EQ(GetLE32s(b.constData(), 4), 100);  // anchor: the earliest time (no measures: its own grid origin)
  // After the header each record is a 4-byte size and then that many bytes, with the status in the
  // second one. The note-on's size is at 18 and its status at 23; the note-off's are at 60 and 65,
  // and the block ends at 102.
  EXPECT_EQ(GetLE32s(b.constData(), 18), 38);
  EXPECT_EQ(static_cast<uint8_t>(b[18 + 4 + 1]), 0x90);
  EXPECT_EQ(static_cast<uint8_t>(b[18 + 4 + 38 + 4 + 1]), 0x80);
  EXPECT_EQ(b.size(), 18 + 2 * (4 + 38));
}

TEST_F(MidiClipboardTest, EventsSurviveCopyAndPasteEqual) {
  CNoteEvent* n = AddNote(track, 64, 100, 300, 2);
  n->SetVelocity(77);
  CMidiEvent* cc = track->GetEventAt(track->InsertControlChange(3, 150, 10, 33));
  std::vector<uint8_t> sysex(300);
  // The mask keeps the values within 0 to 127, as MIDI requires of data bytes inside a system
  // exclusive message.
  for (size_t i = 0; i < sysex.size(); ++i) sysex[i] = static_cast<uint8_t>(i & 0x7F);
  CSysExEvent longSysEx(0xF0);
  longSysEx.SetData(sysex.data(), static_cast<uint32_t>(sysex.size()));
  CMidiEvent* sx = Merge(track, longSysEx, 160);
  const uint8_t text[] = "a text longer than four bytes";
  CMidiEvent* mt = Merge(track, CMetaEvent(kMetaText, sizeof text - 1, text), 170);
  for (CMidiEvent* e : {static_cast<CMidiEvent*>(n), cc, sx, mt}) e->SetSelected(true, false, nullptr);
  ASSERT_EQ(doc.sequence.CopySelection(kNoTime), 1);
  CMidiTrack* t1 = doc.sequence.AddTrack();
  AddEnd(t1, 2000);
  views.Clear();
  ASSERT_EQ(doc.sequence.PasteEvents(1, 1000, false, 0), 1);
  // Shift: 1000 - 100; each pasted event is selected (note-offs through their note-on).
  std::vector<CMidiEvent*> got;
  // In track order this gives the note-on at 1000, the controller at 1050, the sysex at 1060, the
  // text at 1070, the note-off at 1200 and the track's own end at 2000. The note-off is therefore
  // got[4], and the end event is not part of the selection of 5.
  for (ListPos p = t1->events().GetHeadPosition(); p; p = t1->events().NextIndex(p)) got.push_back(t1->GetEventAt(p));
  ASSERT_EQ(got.size(), 6u);
  const int32_t shift = 1000 - 100;
  CNoteEvent* pn = AsNoteEvent(got[0]);
  ASSERT_NE(pn, nullptr);
  EXPECT_EQ(pn->GetTime(), 100 + shift);
  EXPECT_EQ(pn->GetPitch(), 64);
  EXPECT_EQ(pn->GetChannel(), 2);
  EXPECT_EQ(pn->GetVelocity(), 77);
  ASSERT_NE(pn->GetPartner(), nullptr);
  EXPECT_EQ(pn->GetPartner()->GetTime(), 300 + shift);
  EXPECT_EQ(got[1]->GetTime(), 150 + shift);
  EXPECT_EQ(got[1]->GetChannel(), 3);
  EXPECT_EQ(static_cast<CChannelEvent*>(got[1])->data2(), 33);
  EXPECT_EQ(got[2]->GetDataLength(), 300u);
  EXPECT_EQ(std::memcmp(got[2]->GetDataPointer(), sysex.data(), 300), 0);
  EXPECT_EQ(got[3]->GetDataLength(), sizeof text - 1);
  EXPECT_EQ(std::memcmp(got[3]->GetDataPointer(), text, sizeof text - 1), 0);
  EXPECT_TRUE(got[5]->IsEndOfTrack());
  EXPECT_EQ(doc.sequence.selection().GetCount(), 5);
  ASSERT_FALSE(views.updates.empty());
  EXPECT_EQ(views.updates.back().code, kUpdateEventsInserted);
  EXPECT_EQ(views.updates.back().track, 1);
  // One undo group takes the whole paste back, redo brings it again.
  const QByteArray after = SongChunkBytes(doc.sequence);
  // Applying a group from one list records its reverse in the other, which is why the two calls
  // swap the lists. After the undo only the end event is left.
  doc.sequence.undo().ApplyGroup(&doc.sequence.redo());
  EXPECT_EQ(t1->events().GetCount(), 1);
  doc.sequence.redo().ApplyGroup(&doc.sequence.undo());
  EXPECT_EQ(SongChunkBytes(doc.sequence), after);
}

TEST_F(MidiClipboardTest, PasteTracksTimesAndTempo) {
  const uint8_t tempo[3] = {0x07, 0xA1, 0x20};
  Merge(track, CMetaEvent(kMetaTempo, 3, tempo), 0)->SetSelected(true, false, nullptr);
  for (int i = 1; i <= 3; ++i) AddEnd(doc.sequence.AddTrack(), 2000);
  CMidiTrack* t3 = doc.sequence.GetTrack(3);
  AddNote(t3, 60, 10, 50)->SetSelected(true, false, nullptr);
  // The anchor is given as 50 although the note starts at 10, so pasting at 0 would put its start
  // at 10 - 50 = -40.
  ASSERT_EQ(doc.sequence.CopySelection(50), 1);
  // Into track 3: the tempo is left out, the note lands at 0 instead of a negative time.
  const int before3 = t3->events().GetCount();
  doc.snapOn = 0;
  EXPECT_EQ(doc.sequence.PasteEvents(3, 0, false, 0), 1);
  EXPECT_EQ(t3->events().GetCount(), before3 + 2);
  EXPECT_EQ(t3->GetHeadEvent()->GetTime(), 0);
  // Target 127 with an offset into tracks beyond the song: they are made.
  const int count = doc.sequence.TrackArraySize();
  EXPECT_EQ(doc.sequence.PasteEvents(127, 500, false, 4), 1);
  // With target 127 each event keeps its own track number plus the offset. The note from track 3
  // goes to 3 + 4 = 7, so the song needs 8 tracks.
  EXPECT_EQ(doc.sequence.TrackArraySize(), 8);
  EXPECT_GT(doc.sequence.TrackArraySize(), count);
  EXPECT_NE(doc.sequence.GetTrack(7), nullptr);
  // An offset that would reach past track 126 is refused before any change.
  const QByteArray song = SongChunkBytes(doc.sequence);
  const int records = doc.sequence.undo().GetCount();
  // The note would go to 3 + 124 = 127. The tempo event from track 0 would still fit at 124, but
  // the paste is refused as a whole.
  EXPECT_EQ(doc.sequence.PasteEvents(127, 500, false, 124), 0);
  EXPECT_EQ(SongChunkBytes(doc.sequence), song);
  EXPECT_EQ(doc.sequence.undo().GetCount(), records);
}

TEST_F(MidiClipboardTest, HintsByPasteSize) {
  // The two sizes lie on either side of the limit: from 100 events on, the last update is the song
  // length one instead of the one for inserted events.
  for (int n : {99, 100}) {
    SCOPED_TRACE(n);
    // The paste of the first pass leaves its events selected, and without this they would be
    // copied again and spoil the count of the second pass.
    doc.sequence.DeselectAll();
    CMidiTrack* t = doc.sequence.AddTrack();
    AddEnd(t, 2000);
    for (int i = 0; i < n; ++i) t->GetEventAt(t->InsertControlChange(0, i, 1, i))->SetSelected(true, false, nullptr);
    ASSERT_EQ(doc.sequence.CopySelection(kNoTime), 1);
    views.Clear();
    ASSERT_EQ(doc.sequence.PasteEvents(t->number(), 100, false, 0), 1);
    ASSERT_FALSE(views.updates.empty());
    EXPECT_EQ(views.updates.back().code, n >= 100 ? kUpdateSongLength : kUpdateEventsInserted);
  }
}

TEST_F(MidiClipboardTest, ZeroLengthNoteAndTheOverlapOption) {
  for (int overlap : {0, 1}) {
    SCOPED_TRACE(overlap);
    // The option is on while the note is made and copied in both passes, so they differ only in
    // its value at the paste.
    doc.allowOverlap = 1;
    doc.sequence.DeselectAll();
    CMidiTrack* t = doc.sequence.AddTrack();
    AddEnd(t, 2000);
    CNoteEvent* z = AddNote(t, 60, 100, 110);
    // Moving the note-off back to the start gives the note a length of zero.
    z->GetPartner()->SetTime(100);
    z->SetSelected(true, false, nullptr);
    ASSERT_EQ(doc.sequence.CopySelection(kNoTime), 1);
    doc.allowOverlap = overlap;
    const int before = t->events().GetCount();
    ASSERT_EQ(doc.sequence.PasteEvents(t->number(), 500, false, 0), 1);
    // With the option off the note is dropped, yet the paste still returns 1. With it on, the
    // note-on and note-off are both added and selected.
    EXPECT_EQ(t->events().GetCount(), before + (overlap ? 2 : 0));
    EXPECT_EQ(doc.sequence.selection().GetCount(), overlap ? 2 : 0);
  }
}

TEST_F(MidiClipboardTest, DamagedBlocksAreRefused) {
  AddNote(track, 60, 100, 200)->SetSelected(true, false, nullptr);
  const uint8_t text[] = "some meta text";
  Merge(track, CMetaEvent(kMetaText, sizeof text - 1, text), 150)->SetSelected(true, false, nullptr);
  ASSERT_EQ(doc.sequence.CopySelection(kNoTime), 1);
  const QByteArray good = Block();
  const QByteArray song = SongChunkBytes(doc.sequence);
  // Works on a copy of the good block, so each case carries only its own damage. The value is
  // written in the machine's byte order, which matches the block's little-endian fields on a
  // little-endian machine.
  auto patched = [&](int at, uint32_t value) {
    QByteArray b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  // This comes to 102, so the heap length case overwrites the four bytes at 102 + 4 + 42 - 4 =
  // 144.
  const int metaRecord = 18 + 2 * (4 + 38);  // after the note's two records
  // The good block holds three records, so a count of 1000 runs past its end, and 0xFFFFFFFF reads
  // as -1 when taken as signed. The block must also end exactly with its last record: neither
  // missing nor extra bytes are accepted.
  struct Case {
    const char* what;
    QByteArray block;
  } cases[] = {
      {"short header", good.left(10)},
      {"count too large", patched(0, 1000)},
      {"negative count", patched(0, 0xFFFFFFFF)},
      {"record size", patched(18, 400)},
      {"record size small", patched(18, 4)},
      {"cut record", good.left(good.size() - 3)},
      {"heap length", patched(metaRecord + 4 + 42 - 4, 0x7FFFFFFF)},
      {"trailing bytes", good + QByteArray("xx")},
      {"kind", [&] {
         // Sets the first byte of the first record, just after its size field.
         QByteArray b = good;
         b[18 + 4] = 9;
         return b;
       }()},
      {"channel", [&] {
         // Channels run from 0 to 15, so 16 is the first value out of range.
         QByteArray b = good;
         b[18 + 4 + 7] = 16;
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SetClipboardBlock("MIDI_EDIT", c.block));
    // Target 127 with offset 0 sends the events to the tracks they came from, which exist, so the
    // refusal can only come from the block itself.
    EXPECT_EQ(doc.sequence.PasteEvents(127, 0, false, 0), 0);
    EXPECT_EQ(SongChunkBytes(doc.sequence), song);
  }
  clipboard_.SetData("text/plain", "nothing");
  EXPECT_EQ(doc.sequence.PasteEvents(127, 0, false, 0), 0);
}

}  // namespace
