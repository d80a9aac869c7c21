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
#include "score/model/chord_columns.h"
#include "score/model/chord_editing.h"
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
    app_->Docs().CloseAllDocuments();
    app_.reset();
    RemoveServices();
  }
  std::unique_ptr<CNotationApp> app_;
};

// Pitches and start ticks of the note-ons of a track.
std::vector<std::pair<int, int>> NotesOf(const CMidiTrack* t) {
  std::vector<std::pair<int, int>> notes;
  for (ListPos p = t ? t->events().GetHeadPosition() : 0; p; p = t->events().NextIndex(p))
    if (CNoteEvent* n = AsNoteEvent(t->GetEventAt(p)); n && n->IsNoteOn()) notes.push_back({n->OwnTime(), n->GetPitch()});
  return notes;
}

// A note entered in a new score is rendered into its partner's track, and edited again.
TEST_F(ProgramPlayback, ANoteEnteredInANewScoreIsInItsPartner) {
  auto* doc = qobject_cast<CEMFDoc*>(app_->GetDocTemplate(1)->OpenDocumentFile(QString()));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(ScoreMidiPairCount(), 1);
  MidiDocBase* partner = ScoreMidiPairAt(0).midiDoc;
  ScoreHeader* header = doc->GetScore()->GetHeader();
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const ShortRect staff = *StreamRect(CursorStream(header, 0));
  const int line = (staff.bottom - staff.top) / 8;  // half a line space
  const ShortPoint g4{static_cast<int16_t>(staff.left + (staff.right - staff.left) / 3),
                      static_cast<int16_t>(staff.bottom - 2 * line)};
  ASSERT_GE(StaffInsertChordAtPoint(header, g4, 4, 0, kStemUp, 1, 0, 0, 0), 0);
  std::vector<std::pair<int, int>> all;
  for (int n = partner->sequence.GetFirstTrackIndex(); n != 127; n = partner->sequence.GetNextTrackIndex(n))
    for (auto note : NotesOf(partner->sequence.GetTrack(n))) all.push_back(note);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].second, 67);
  EXPECT_EQ(partner->scoreLink.synced, 1);
  EXPECT_EQ(partner->scoreLink.busyCount, 0);
}

}  // namespace
