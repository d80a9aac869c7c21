/*
 * Follows one note from a new score into the MIDI document paired with it. The fixture installs
 * the program's services and document templates, and opening a new score registers the pair. The
 * test then writes the note's records straight into the staff stream through the cursor and asks
 * the playback bridge to render them. The result is read back from the partner's tracks.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/notation_app.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "platform/docview/doc_template.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

class ProgramPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallServices();
    app_ = std::make_unique<CNotationApp>();
    ProgramShellWindows().RegisterDocTemplates(*app_);
  }
  void TearDown() override {
    // Documents close first, while the application and the services they use still exist; the
    // services go last.
    app_->Docs().CloseAllDocuments();
    app_.reset();
    RemoveServices();
  }
  std::unique_ptr<CNotationApp> app_;
};

// Pitches and start ticks of the note-ons of a track.
std::vector<std::pair<int, int>> NotesOf(const CMidiTrack* t) {
  // Each pair holds the tick first and the pitch second. A null track gives an empty list.
  std::vector<std::pair<int, int>> notes;
  for (ListPos p = t ? t->events().GetHeadPosition() : 0; p; p = t->events().NextIndex(p))
    if (CNoteEvent* n = AsNoteEvent(t->GetEventAt(p)); n && n->IsNoteOn()) notes.push_back({n->OwnTime(), n->GetPitch()});
  return notes;
}

// A note written into a new score is rendered into its partner's track by the program's bridge.
TEST_F(ProgramPlayback, ANoteEnteredInANewScoreIsInItsPartner) {
  auto* doc = qobject_cast<CEMFDoc*>(app_->GetDocTemplate(1)->OpenDocumentFile(QString()));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(ScoreMidiPairCount(), 1);
  MidiDocBase* partner = ScoreMidiPairAt(0).midiDoc;
  ScoreHeader* header = doc->GetScore()->GetHeader();
  // The cursor must stand on the staff before its stream is read or records are inserted through
  // row 0.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // A quarter G4 in the first measure, written as the chord editing writes it, and the edit's
  // re-rendering through the program's bridge.
  uint8_t* stream = CursorStream(header, 0);
  int first = 0;
  // Records vary in size, so the walk advances by each record's own length byte.
  for (int at = 0; at < StreamSendOffset(stream); at += StreamRecordAt(stream, at)[record::kLength]) {
    const int kind = RecordGetKind(StreamRecordAt(stream, at));
    if (kind == kKindBarl || (first == 0 && kind == kKindSend)) {
      first = at;
      break;
    }
    if (kind == kKindSend) break;
  }
  // Offset 0 doubles as "not found": the note then goes in front of the closing record.
  if (first == 0) first = StreamSendOffset(stream);
  CursorSlot(header, 0)->current = static_cast<int16_t>(first);
  const int kinds[3] = {kKindNote, kKindStem, kKindVrte};
  for (int kind : kinds) {
    uint8_t* rec = CursorInsertRecord(header, 0, RecordKindTable[kind].length, kind);
    ASSERT_NE(rec, nullptr);
    if (kind == kKindNote) rec[note::kStep] = 130, rec[note::kVelocity] = 80;
    if (kind == kKindStem) rec[stem::kDuration] = 4, rec[stem::kFlags] = 0x10 | stem::kUp;
    // Insertion takes place at current, so resetting it puts each record in front of the previous
    // one.
    CursorSlot(header, 0)->current = static_cast<int16_t>(first);
  }
  PlaybackBridge().RenderRecordPlayback(header, 0, first);
  std::vector<std::pair<int, int>> all;
  // 127 is the index that ends the track walk. All tracks are gathered, so a second copy of the
  // note elsewhere would fail the count.
  for (int n = partner->sequence.GetFirstTrackIndex(); n != 127; n = partner->sequence.GetNextTrackIndex(n))
    for (auto note : NotesOf(partner->sequence.GetTrack(n))) all.push_back(note);
  ASSERT_EQ(all.size(), 1u);
  // Step 130 was written above and sounds as MIDI pitch 67, the G4.
  EXPECT_EQ(all[0].second, 67);
  EXPECT_EQ(partner->scoreLink.synced, 1);
  EXPECT_EQ(partner->scoreLink.busyCount, 0);
}

}  // namespace
