// A take recorded into a piano roll through the documents' engine host: a scripted take played
// into the recorder's input, the events it draws at once, the step cursor, the merge.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_frames.h"
#include "midi_views/midi_view_services.h"
#include "platform/docview/doc_template.h"
#include "platform/midi_devices.h"
#include "platform/testing/scoped_service.h"
#include "platform/timer_library.h"
#include "playback/midi_doc_engine_host.h"
#include "playback/score_transport.h"

namespace {

// The program's answers about the one piano roll of the test.
class OneRollShell : public PlaybackTransportShell {
 public:
  CMidView* ActivePianoRoll(MidiDocBase&, int* track) override {
    if (!roll) return nullptr;
    *track = roll->GetDisplayTrack();
    return roll;
  }
  ViewFacts DescribeView(CMidView* view) override {
    if (!view || view != roll) return {};
    return ViewFacts{true, roll->GetDisplayTrack(), roll->ShowsAllTracks(), roll->GetDisplayChannel()};
  }
  bool InputMonitorShown() override { return stepTime; }
  CMidView* roll = nullptr;
  bool stepTime = false;
};

class TakeDrawingTest : public ::testing::Test {
 protected:
  TakeDrawingTest() {
    timer_library::UseManualClock(true);
    InitializeDll();
    overview_ = std::make_unique<DocTemplate>(20753, [] { return new CMidDoc; }, [] { return new CMidiChildWnd; },
                                              [] { return NewMidiView(MidiDocView::kOverview); });
    CMidDoc::TemplateOf() = [this](unsigned bit) -> DocTemplate* { return bit == 2 ? overview_.get() : nullptr; };
    doc_ = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(QString(), false));
  }
  ~TakeDrawingTest() override {
    if (doc_) {
      doc_->Stop();
      if (view_) doc_->RemoveView(view_.get());
    }
    view_.reset();
    TheMetronomeSettings() = MetronomeSettings{};
    overview_->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMidDoc::TemplateOf() = nullptr;
    SetCurrentMidDoc(nullptr);
    CloseMidiInputs();
    BeforeFreeDll();
    timer_library::UseManualClock(false);
  }
  // Track 1 with a note far to the right: the track's drawing stops there, before a take's events.
  CMidView* OpenRoll() {
    doc_->sequence.EnsureTrack(true, 1, false, false);
    SetCurrentMidDoc(doc_);
    CNoteEvent n(true, 255);
    n.SetPitch(64);
    n.set_delta(96 * 100);
    MidiMergeRecord m;
    m.track = doc_->sequence.GetTrack(1);
    m.duration = 48;
    n.MergeIntoTrack(m);
    view_ = std::make_unique<CMidView>(MidiDocView::kPianoRoll);
    doc_->AddView(view_.get());
    view_->resize(800 + CMidView::kScrollBarWidth, 600 + CMidView::kScrollBarWidth);
    view_->ShowTrack(1, 1, 8 * 384);
    view_->FitTrackVertically(1);
    view_->Render();
    shell_.roll = view_.get();
    return view_.get();
  }
  void Play(uint32_t message) {
    ASSERT_TRUE(devices_.Play(0, message)) << "the library has the input open";
    QCoreApplication::sendPostedEvents(PlaybackReportWindow());
  }
  // The colour of the view's image in the middle of a note of the key from `start` to `end` (a key
  // row is 128 units high, note 60's from 0).
  QRgb NoteColour(int32_t start, int32_t end, int key = 60) {
    view_->SetupMapping(nullptr);
    CMidDC& dc = view_->MidDC();
    return view_->Backing().pixel(dc.LPtoDPX((start + end) / 2), dc.LPtoDPY((key - 60) * 128 + 64));
  }
  std::vector<std::string> TrackNotes() {
    std::vector<std::string> out;
    CMidiTrack* t = doc_->sequence.GetTrack(1);
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
      if (const CMidiEvent* e = t->GetEventAt(p); e && e->IsNote())
        out.push_back(std::to_string(e->GetTime()) + (e->IsNoteOn() ? ":on " : ":off ") +
                      std::to_string(e->GetPitch()));
    return out;
  }

  CaptureMidiDevices devices_{1, 1};
  ScopedService<MidiDevices> devicesSlot_{SetMidiDevices, &devices_};
  MidiDocEngineHost host_;
  ScopedService<MidiEngineHost> hostSlot_{SetMidiEngineHost, &host_};
  OneRollShell shell_;
  ScopedService<PlaybackTransportShell> shellSlot_{SetPlaybackTransportShell, &shell_};
  std::unique_ptr<DocTemplate> overview_;
  CMidDoc* doc_ = nullptr;
  std::unique_ptr<CMidView> view_;
};

TEST_F(TakeDrawingTest, AStepTakeIsDrawnAtOnceAndTheCursorFollowsEachStep) {
  ASSERT_NE(doc_, nullptr);
  CMidView* roll = OpenRoll();
  const QRgb empty = NoteColour(0, 96), emptyAbove = NoteColour(96, 192, 62);
  const int references = doc_->DrawingReferences();
  shell_.stepTime = true;
  TheMetronomeSettings().leadIn = 2;  // step entry counts nothing in: it does not follow the clock
  doc_->recordMode = 1;
  doc_->PlayPauseFromView(roll, false);
  ASSERT_TRUE(doc_->recorder().IsRecording());
  ASSERT_TRUE(doc_->recorder().step_mode());
  EXPECT_TRUE(roll->TakeOpen());
  EXPECT_EQ(doc_->DrawingReferences(), references + 1) << "the shared brushes are held for the take";
  // Each step: the events drawn so far and where the cursor stands.
  struct Step {
    uint32_t message;
    size_t drawn;
    int32_t cursor;
  };
  const Step steps[] = {{0x643C90, 1, 0}, {0x3C80, 2, 96}, {0x643E90, 3, 96}, {0x3E80, 4, 192}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.message);
    ASSERT_NO_FATAL_FAILURE(Play(s.message));
    EXPECT_EQ(roll->TakeEvents().size(), s.drawn);
    EXPECT_EQ(roll->PositionLineTime(), s.cursor);
  }
  EXPECT_NE(NoteColour(0, 96), empty) << "the first note is on the view's image at once";
  // A full repaint during the take draws the take over the track, whose own pass stops at the far note.
  roll->Render();
  EXPECT_NE(NoteColour(0, 96), empty);
  EXPECT_NE(NoteColour(96, 192, 62), emptyAbove);
  doc_->Stop();
  EXPECT_FALSE(doc_->IsRecording());
  EXPECT_FALSE(roll->TakeOpen());
  EXPECT_TRUE(roll->TakeEvents().empty());
  EXPECT_EQ(doc_->DrawingReferences(), references);
  EXPECT_EQ(TrackNotes(), (std::vector<std::string>{"0:on 60", "96:off 60", "96:on 62", "192:off 62", "9600:on 64",
                                                    "9648:off 64"}));
  roll->Render();
  EXPECT_NE(NoteColour(0, 96), empty) << "the merged take is drawn with its track";
}

TEST_F(TakeDrawingTest, ARealTimeTakeStartsTheDocumentsPlayerAndDrawsInItsView) {
  ASSERT_NE(doc_, nullptr);
  CMidView* roll = OpenRoll();
  doc_->player().solo = true;
  doc_->karaokeBuilt = 0;
  TheMetronomeSettings().leadIn = 0;  // the take plays at once
  doc_->recordMode = 1;
  doc_->PlayPauseFromView(roll, false);
  ASSERT_TRUE(doc_->recorder().IsRecording());
  EXPECT_EQ(doc_->player().soloView, roll) << "started through the document, which keeps the solo view";
  EXPECT_EQ(doc_->karaokeBuilt, 1) << "and builds the karaoke lines";
  ASSERT_NO_FATAL_FAILURE(Play(0x643C90));
  ASSERT_NO_FATAL_FAILURE(Play(0x3C80));
  EXPECT_EQ(roll->TakeEvents().size(), 2u);
  // A view closed during the take is left alone; the take still merges.
  doc_->RemoveView(roll);
  ASSERT_NO_FATAL_FAILURE(Play(0x643E90));
  EXPECT_EQ(roll->TakeEvents().size(), 2u);
  doc_->Stop();
  EXPECT_TRUE(roll->TakeOpen()) << "a view no longer the document's is not touched";
  EXPECT_EQ(TrackNotes().size(), 6u) << "two notes of the take, the held one closed, and the far note";
  doc_->AddView(roll);
}

}  // namespace
