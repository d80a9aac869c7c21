/*
 * Runs MIDI documents with their real frames and views and checks which windows open, close,
 * scroll, draw and retitle themselves. The fixture maps four template bits to four templates, of
 * which only the overview's can make documents; the others add windows to an existing one. Tests
 * change a song, send a hint through NotifyViews or call a command, and then look at the
 * document's views. Closing frames are deleted later, so a test has to flush deferred deletions
 * before it counts windows. Dialogs, questions and playback services are replaced by objects that
 * answer at once and record what they saw.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <memory>

#include "midi/engine/engine_host.h"
#include "midi/engine/midi_player.h"
#include "midi/model/measure_map.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_frames.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/widgets/new_view_dlg.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/framework_messages.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"
#include "playback/links/midi_play_range_dlg.h"
#include "playback/midi_doc_base.h"
#include "playback/score_transport.h"

namespace {

// Answers the save question with Cancel and counts it.
struct CountedQuestions : FrameworkMessageService {
  int asked = 0;
  int ShowMessage(const QString&, unsigned) override {
    ++asked;
    return 2;
  }
};

// Answers the real New View and Set Play Range dialogs and message boxes while it lives:
// what each was shown is kept, the chosen values given back; messages are kept.
struct ScriptedDialogs {
  bool answer = true;
  int asked = 0;
  // New View: the kind and track row shown and chosen (a chosen kind below 0 keeps what was shown).
  int seenKind = -1, seenRow = -1;
  int chosenKind = -1, chosenRow = -1;
  // Serves in both directions: a test sets the answer here before the dialog, and afterwards finds
  // here what the dialog showed. It must be set anew before the next dialog.
  PlayRangeChoice range;
  bool rangeAnswer = false;
  QStringList messages;
  // Registers itself as the last member, when the fields it uses are ready. For dialogs of other
  // kinds it returns an empty script and so leaves them to others. It holds this pointer, so the
  // object must stay in place.
  int responder = AddModalResponder([this](QDialog& d) -> ModalScript {
    if (!dynamic_cast<CNewViewDlg*>(&d) && !dynamic_cast<CMidiPlayRangeDlg*>(&d) && !dynamic_cast<QMessageBox*>(&d))
      return {};
    return [this](QDialog& shown) { Answer(shown); };
  });
  ~ScriptedDialogs() { RemoveModalResponder(responder); }

  void Answer(QDialog& d) {
    if (auto* view = dynamic_cast<CNewViewDlg*>(&d)) {
      ++asked;
      // The shown values are read before the chosen ones replace them in the dialog, which hands
      // the replaced ones to its caller.
      seenKind = view->viewType;
      seenRow = view->trackRow;
      if (chosenKind >= 0) view->viewType = chosenKind, view->trackRow = chosenRow;
      return d.done(answer ? QDialog::Accepted : QDialog::Rejected);
    }
    if (auto* play = dynamic_cast<CMidiPlayRangeDlg*>(&d)) {
      // The shown range is copied first, because the fields are overwritten with the answer just
      // below and range itself can only be replaced after that.
      const PlayRangeChoice shown{play->firstMeasure, play->lastMeasure, play->from, play->to, play->loop != 0,
                                  play->playAll != 0};
      play->from = range.from;
      play->to = range.to;
      play->loop = range.loop ? 1 : 0;
      play->playAll = range.wholePiece ? 1 : 0;
      range = shown;
      return d.done(rangeAnswer ? QDialog::Accepted : QDialog::Rejected);
    }
    if (auto* box = dynamic_cast<QMessageBox*>(&d)) {
      messages << box->windowTitle() + '|' + box->text();
      return d.accept();
    }
    ADD_FAILURE() << "another dialog: " << d.windowTitle().toStdString();
    d.reject();
  }
};

// A plain view that keeps the measure starts each hint 7 names.
class MarkerListener : public View {
 public:
  std::vector<int32_t> measures;
  void OnUpdate(View*, intptr_t hint, void* object) override {
    if (hint != kHintMarker || !object) return;
    // The hint may carry objects of other kinds; only measure events are kept, in the order they
    // are named, which the play range test compares.
    for (CMidiObject* o : static_cast<CMidiUpdateHint*>(object)->objects)
      if (auto* m = dynamic_cast<CMeasureEvent*>(o)) measures.push_back(m->start);
  }
};

// A plain view that counts the updates it hears.
class CountingView : public View {
 public:
  int heard = 0;
  void OnUpdate(View*, intptr_t, void*) override { ++heard; }
};

class MidViewWindowsTest : public ::testing::Test {
 protected:
  MidViewWindowsTest() {
    // A function that makes factories: the inner one copies kind, since the outer parameter is
    // gone when a view is finally made.
    auto view = [](int kind) { return [kind] { return NewMidiView(kind); }; };
    auto plain = [] { return new CMidiChildWnd; };
    overview_ = std::make_unique<DocTemplate>(20753, [] { return new CMidDoc; }, plain, view(MidiDocView::kOverview));
    // The piano roll gets the splitter frame, whose lower pane is the controller view. With a null
    // document factory this template cannot open a song itself.
    roll_ = std::make_unique<DocTemplate>(20483, nullptr, [] { return new CMidiChildSplitterWnd; },
                                          view(MidiDocView::kPianoRoll));
    list_ = std::make_unique<DocTemplate>(20752, nullptr, plain, view(MidiDocView::kEventList));
    karaoke_ = std::make_unique<DocTemplate>(266, nullptr, plain, view(MidiDocView::kKaraoke));
    CMidDoc::TemplateOf() = [this](unsigned bit) -> DocTemplate* {
      switch (bit) {
        case 2: return overview_.get();
        case 4: return roll_.get();
        case 8: return list_.get();
        case 16: return karaoke_.get();
        default: return nullptr;
      }
    };
  }
  // Documents close and their frames are deleted while the templates still exist. The hook refers
  // to this object and is emptied before the members are destroyed.
  ~MidViewWindowsTest() override {
    overview_->CloseAllDocuments();
    Flush();
    CMidDoc::TemplateOf() = nullptr;
    SetCurrentMidDoc(nullptr);
  }
  // No event loop runs in these tests, so deletions posted by closing frames happen only when this
  // is called.
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  // A new song with tracks 1..n of one note each (key 60 + track).
  CMidDoc* NewSong(int tracks) {
    auto* doc = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(QString(), false));
    if (!doc) return nullptr;
    doc->SetTitle("Song.mid");
    for (int t = 1; t <= tracks; ++t) {
      doc->sequence.EnsureTrack(true, t, false, false);
      // Track 2, for example, holds key 62 from tick 192 to 240; the drawing tests rely on these
      // places.
      AddNote(*doc, t, 60 + t, 96 * t, 96 * t + 48);
      doc->sequence.GetTrack(t)->SetName("Part " + std::to_string(t), false);
    }
    return doc;
  }
  // Makes the document current before merging, which matters when a test has more than one song
  // open.
  static void AddNote(CMidDoc& doc, int track, int pitch, int32_t on, int32_t off) {
    SetCurrentMidDoc(&doc);
    CNoteEvent n(true, 255);
    n.SetPitch(pitch);
    n.set_delta(on);
    MidiMergeRecord m;
    m.track = doc.sequence.GetTrack(track);
    m.duration = off - on;
    n.MergeIntoTrack(m);
  }
  // Views that are not MIDI views are passed over, so the plain listeners some tests add do not
  // count.
  static int Count(CMidDoc& doc, int kind) {
    int n = 0;
    for (View* view : doc.Views())
      if (MidiDocView* v = AsMidiDocView(view); v && v->MidiViewClass() == kind) ++n;
    return n;
  }
  // Kind 1 is the piano roll and kind 2 the event list, as in CreateMidiView. The result is null
  // when the track has no such window, and most callers use it right after creating one.
  static CMidView* Roll(CMidDoc& doc, int track) { return dynamic_cast<CMidView*>(doc.FindView(1, track)); }

  std::unique_ptr<DocTemplate> overview_, roll_, list_, karaoke_;
  CountedQuestions questions_;
  ScopedService<FrameworkMessageService> messages_{SetFrameworkMessageService, &questions_};
  ScriptedDialogs dialogs_;
};

TEST_F(MidViewWindowsTest, DeletingATrackClosesExactlyItsPianoRollControllerAndEventListFrames) {
  CMidDoc* doc = NewSong(2);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 1, nullptr), 1);
  ASSERT_EQ(doc->CreateMidiView(2, 1, nullptr), 1);
  ASSERT_EQ(doc->CreateMidiView(1, 2, nullptr), 1);
  // Each piano roll brings its own controller, so two rolls make two controllers although none was
  // asked for.
  EXPECT_EQ(Count(*doc, MidiDocView::kController), 2);
  CMidiUpdateHint deleted;
  deleted.track = 1;
  doc->NotifyViews(nullptr, kHintTrackDeleted, &deleted);
  doc->NotifyViews(nullptr, kHintTrackDeleted, &deleted);  // frames already closing are left alone
  // The closed frames are still there until now; without the flush FindView could still meet them.
  Flush();
  EXPECT_EQ(doc->FindView(1, 1), nullptr);
  EXPECT_EQ(doc->FindView(2, 1), nullptr);
  EXPECT_NE(doc->FindView(1, 2), nullptr);
  EXPECT_EQ(Count(*doc, MidiDocView::kOverview), 1);
  EXPECT_EQ(Count(*doc, MidiDocView::kController), 1);
  // Three are left: the overview, and track 2's piano roll with its controller.
  EXPECT_EQ(doc->Views().size(), 3u);
}

TEST_F(MidViewWindowsTest, WhileTheBridgeEmptiesTheSongOnlyTheTrackListClosesWindows) {
  CMidDoc* doc = NewSong(2);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 2, nullptr), 1);
  // From this hint on, the deletion of single tracks is to be ignored, so the window of track 2
  // survives the next hint.
  doc->NotifyViews(nullptr, kHintEmptying, nullptr);
  CMidiUpdateHint deleted;
  deleted.track = 2;
  doc->NotifyViews(nullptr, kHintTrackDeleted, &deleted);
  Flush();
  EXPECT_NE(doc->FindView(1, 2), nullptr);
  // The track really goes now, and it is the track list hint that closes the window left without
  // one. It is sent twice before the flush, to meet frames that are already closing.
  doc->sequence.DeleteTrack(2, false, false);
  doc->NotifyViews(nullptr, kHintTrackList, nullptr);
  doc->NotifyViews(nullptr, kHintTrackList, nullptr);
  Flush();
  EXPECT_EQ(doc->FindView(1, 2), nullptr);
  EXPECT_EQ(doc->closing, 0);
  EXPECT_EQ(doc->Views().size(), 1u);  // the overview
}

TEST_F(MidViewWindowsTest, AHandEditOfALinkedSongClearsSyncedAndTheBatchFlagSilencesViews) {
  CMidDoc* doc = NewSong(1);
  ASSERT_NE(doc, nullptr);
  char key = 0;
  // Only the first row clears the flag: hint 23 with a record and no bridge at work. A busy count
  // of 1, a missing record or one of the hints 17, 21 and 26 leaves it set.
  const struct {
    int hint, busy;
    bool recorded, synced;
  } cases[] = {{23, 0, true, false}, {21, 0, true, true}, {26, 0, true, true}, {23, 1, true, true},
               {17, 0, true, true},  {23, 0, false, true}};
  for (const auto& c : cases) {
    doc->scoreLink.store = reinterpret_cast<ScoreStore*>(&key);
    doc->scoreLink.synced = 1;
    doc->scoreLink.busyCount = c.busy;
    CMidiUpdateHint record;
    record.track = 1;
    doc->NotifyViews(nullptr, c.hint, c.recorded ? &record : nullptr);
    EXPECT_EQ(doc->scoreLink.synced, c.synced ? 1 : 0) << c.hint << ' ' << c.busy;
  }
  // The document lives until the fixture is torn down, longer than key, so the link must not keep
  // its address.
  doc->scoreLink = ScoreLink();

  CountingView counter;
  doc->AddView(&counter);
  doc->batchUpdate = 1;
  // The call still reports 1 during a batch, although no view hears of it.
  EXPECT_EQ(doc->NotifyViews(nullptr, kHintEventsInserted, nullptr), 1);
  EXPECT_EQ(counter.heard, 0);
  doc->batchUpdate = 0;
  doc->NotifyViews(nullptr, kHintEventsInserted, nullptr);
  EXPECT_EQ(counter.heard, 1);
  // The counter is a local and has to leave the document's view list before it is destroyed.
  doc->RemoveView(&counter);
}

TEST_F(MidViewWindowsTest, TheControllerRowTakesAQuarterAndKeepsItsProportion) {
  // Without an earlier height the upper row takes three quarters, 300 of 400. Otherwise the old
  // rows set the share: 300 of 400 makes 600 of 800 and 150 of 200. A height of 0 gives 0.
  const struct {
    int h0, h1, height, last, upper;
  } rows[] = {{0, 0, 400, 0, 300}, {300, 100, 800, 400, 600}, {300, 100, 200, 400, 150}, {10, 10, 0, 40, 0}};
  for (const auto& r : rows)
    EXPECT_EQ(CMidiChildSplitterWnd::UpperRowHeight(r.h0, r.h1, r.height, r.last), r.upper) << r.height;

  CMidDoc* doc = NewSong(1);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 1, nullptr), 1);
  auto* frame = dynamic_cast<CMidiChildSplitterWnd*>(Roll(*doc, 1)->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->Created());
  CMidiSplitter* splitter = frame->Splitter();
  // The handle's width is added so that 404 pixels remain for the two rows, which a quarter
  // divides evenly into 303 and 101.
  splitter->resize(500, 404 + splitter->handleWidth());
  QList<int> sizes = splitter->sizes();
  EXPECT_EQ(sizes[1], 101);
  EXPECT_EQ(sizes[0], 303);
  splitter->resize(500, 808 + splitter->handleWidth());
  sizes = splitter->sizes();
  EXPECT_EQ(sizes[0], 606);
  EXPECT_EQ(sizes[1], 202);
  // The piano roll is linked to the controller below it, not the reverse.
  auto* roll = Roll(*doc, 1);
  auto* controller = dynamic_cast<CMidView*>(frame->LowerPane());
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(roll->NextLinkedView(), controller);
  EXPECT_EQ(controller->PianoRollOf(), roll);
  EXPECT_EQ(controller->GetDocument(), doc);
  // The width travels down the link from the roll to its controller. Set on the controller, it
  // stays there, and the roll keeps 140.
  roll->SetKeybWidth(140);
  EXPECT_EQ(controller->Mapping().KeybWidth, 140);
  controller->SetKeybWidth(60);
  EXPECT_EQ(roll->Mapping().KeybWidth, 140);
}

TEST_F(MidViewWindowsTest, OneOfTwoWindowsClosesWithoutAskingTheLastAsks) {
  CMidDoc* doc = NewSong(1);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 1, nullptr), 1);
  doc->SetModifiedFlag(true);
  // A QPointer turns null when the frame is deleted, which tells a closed frame from one that was
  // only hidden.
  QPointer<MdiChildFrame> rollFrame = Roll(*doc, 1)->GetParentFrame();
  EXPECT_TRUE(rollFrame->close());
  Flush();
  EXPECT_FALSE(rollFrame);
  // The song is modified, but the overview still shows it, so nothing would be lost and no
  // question is due.
  EXPECT_EQ(questions_.asked, 0);
  MdiChildFrame* last = doc->Views().front()->GetParentFrame();
  EXPECT_FALSE(last->close());  // asked; Cancel keeps it
  EXPECT_EQ(questions_.asked, 1);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(MidViewWindowsTest, FramesAreTitledByTrackAndRetitledAfterARename) {
  CMidDoc* doc = NewSong(2);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 2, nullptr), 1);
  ASSERT_EQ(doc->OpenMidiView(false, 3, 127), 1);  // asked for directly: no dialog
  EXPECT_EQ(dialogs_.asked, 0);
  MdiChildFrame* frame = Roll(*doc, 2)->GetParentFrame();
  // Read anew at each call, so the comparisons after the rename use the new name. The name may
  // have something before the given text, hence the checks on its ending.
  auto name = [&] { return QString::fromStdString(doc->sequence.GetTrack(2)->GetName(7)); };
  EXPECT_TRUE(name().endsWith("Part 2"));
  EXPECT_EQ(frame->windowTitle(), "Song.mid: " + name());
  EXPECT_EQ(doc->Views().back()->GetParentFrame()->windowTitle(), "Song.mid: OVERVIEW");
  doc->sequence.GetTrack(2)->SetName("Cello", false);
  CMidiUpdateHint renamed;
  renamed.track = 2;
  // Setting the track's name alone tells the views nothing; the hint makes the frame take the new
  // title.
  doc->NotifyViews(nullptr, kHintTrackRenamed, &renamed);
  EXPECT_EQ(frame->windowTitle(), "Song.mid: " + name());
  EXPECT_TRUE(name().endsWith("Cello"));
  roll_->InitialUpdateFrame(frame, doc, false);  // the framework's titling does not stay
  EXPECT_EQ(frame->windowTitle(), "Song.mid: " + name());
  doc->SetTitle("Other.mid");
  doc->UpdateFrameTitles();
  EXPECT_EQ(frame->windowTitle(), "Other.mid: " + name());
}

TEST_F(MidViewWindowsTest, TheNewViewChoiceOpensWhatWasChosenAndCancelOpensNothing) {
  CMidDoc* doc = NewSong(2);
  ASSERT_NE(doc, nullptr);
  const size_t views = doc->Views().size();
  // The dialog works with rows and not with track numbers, so the number is translated before it
  // is compared or chosen.
  const int rowOf2 = doc->sequence.GetTrackOrdinal(2);
  dialogs_.answer = false;
  EXPECT_EQ(doc->OpenMidiView(false, 1, 2), 0);
  // The dialog counts kinds from 0 where the document counts from 1: the piano roll, asked for as
  // 1, is shown as 0.
  EXPECT_EQ(dialogs_.seenKind, 0);
  EXPECT_EQ(dialogs_.seenRow, rowOf2);
  EXPECT_EQ(doc->Views().size(), views);
  dialogs_.answer = true;
  // For the same reason a choice of 1 opens the view that FindView knows as kind 2.
  dialogs_.chosenKind = 1;  // event list of track 2
  dialogs_.chosenRow = rowOf2;
  EXPECT_EQ(doc->OpenMidiView(false, 0, 127), 1);
  EXPECT_EQ(dialogs_.seenKind, 2);  // no active view: the overview is offered
  EXPECT_NE(doc->FindView(2, 2), nullptr);
  // Activating an existing window makes none.
  EXPECT_EQ(doc->OpenMidiView(true, 1, 2), 1);
  EXPECT_EQ(Count(*doc, MidiDocView::kEventList), 1);
  // The new-track row makes the next track, and the views hear of it.
  const int count = doc->sequence.GetTrackCount();
  // The slot at the count is the next track if it is free; when a gap in the numbers has left it
  // taken, the new track goes to the end of the array.
  const int next = doc->sequence.GetTrack(count) ? doc->sequence.TrackArraySize() : count;
  ASSERT_EQ(doc->sequence.GetTrack(next), nullptr);
  dialogs_.chosenKind = 0;
  // Existing tracks have the rows 0 to count - 1, so the row equal to the count is the one for a
  // new track.
  dialogs_.chosenRow = doc->sequence.GetTrackCount();
  EXPECT_EQ(doc->OpenMidiView(false, 1, 127), 1);
  EXPECT_NE(doc->sequence.GetTrack(next), nullptr);
  EXPECT_NE(doc->FindView(1, next), nullptr);
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

TEST_F(MidViewWindowsTest, AFrameWithoutAViewReportsItCannotBeMade) {
  CMidDoc* doc = NewSong(1);
  ASSERT_NE(doc, nullptr);
  // The frame can be made but its view factory returns null, which is the failure under test.
  DocTemplate empty(20483, nullptr, [] { return new CMidiChildWnd; }, [] { return nullptr; });
  EXPECT_EQ(doc->CreateMidiView(1, 1, &empty), 0);
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_EQ(dialogs_.messages[0], "ERROR|Can't create view");
}

TEST_F(MidViewWindowsTest, APianoRollShowsTheTrackRangeAndTheDefaultMapping) {
  CMidDoc* doc = NewSong(1);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 1, nullptr), 1);  // one note, key 61
  CMidView* roll = Roll(*doc, 1);
  // Each key is 128 units high. The single key 61 with six more on either side makes 13 keys, 55
  // to 67.
  EXPECT_EQ(roll->Mapping().WindYExt, 13 * 128);  // keys 55 to 67, both whole
  // The origin is the middle of key 61: one key above 60 is 128, and half a key more makes 192.
  EXPECT_EQ(roll->Mapping().WindYOrg, (61 - 60) * 128 + 64);
  CMidView fresh;
  doc->AddView(&fresh);
  // With the scroll bar added, 1100 pixels remain: 100 for the keyboard and 1000 for notes. The
  // default 16,000 ticks then take 16 to a pixel.
  fresh.resize(1100 + CMidView::kScrollBarWidth, 300);
  fresh.SetupMapping(nullptr);
  EXPECT_EQ(fresh.MidDC().LPtoDPX(0), 100);
  EXPECT_EQ(fresh.MidDC().LPtoDPX(16000), 1100);
  EXPECT_EQ(fresh.Mapping().KeybWidth, 100);
  doc->RemoveView(&fresh);
}

TEST_F(MidViewWindowsTest, ScrollBarsHalveLongRangesAndShortSongsAreLengthened) {
  CMidDoc* doc = NewSong(1);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 1, nullptr), 1);
  CMidView* roll = Roll(*doc, 1);
  // Fixes the visible span that the limits below are worked out from.
  roll->SetWindXExtLinked(16000);
  roll->resize(1100 + CMidView::kScrollBarWidth, 300);
  roll->Render();
  // The visible note area reaches 16,000 ticks: the short song grows to it.
  EXPECT_GE(doc->songLength, 16000);
  EXPECT_GE(doc->usedEnd, 16000);
  // What must fit is the end less the 16,000 visible ticks. 48,767 leaves 32,767, the bar's
  // largest value, so no halving is needed; one tick more needs one. 100,000 leaves 84,000, halved
  // twice to 21,000, and 4,000,000 leaves 3,984,000, which takes seven halvings to reach 31,125.
  const struct {
    int32_t end;
    int shift;
  } ranges[] = {{20000, 0}, {48767, 0}, {48768, 1}, {100000, 2}, {4000000, 7}};
  for (const auto& r : ranges) {
    doc->songLength = doc->usedEnd = r.end;
    roll->UpdateHorzScroll(false, true);
    EXPECT_EQ(roll->ScrollShift(), r.shift) << r.end;
    EXPECT_LE(roll->HorzBar()->maximum(), 32767);
  }
  roll->ScrollToTime(64000);
  // The bar still has the shift of 7 from the last row, so it counts in units of 128 ticks and
  // stands at 500.
  EXPECT_EQ(roll->HorzBar()->value(), 64000 >> 7);
}

TEST_F(MidViewWindowsTest, SynchronizedViewsFollowAScrollAndThePlayPositionScrolls) {
  CMidDoc* doc = NewSong(2);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 1, nullptr), 1);
  ASSERT_EQ(doc->CreateMidiView(1, 2, nullptr), 1);
  CMidView* one = Roll(*doc, 1);
  CMidView* two = Roll(*doc, 2);
  for (CMidView* v : {one, two}) v->resize(1100 + CMidView::kScrollBarWidth, 300);
  // Extends the song well past the times scrolled to, so that its end does not hold the views
  // back.
  doc->usedEnd = 200000;
  one->ScrollToTime(3200);
  EXPECT_EQ(two->Mapping().WindXOrg, 0);  // not synchronized yet
  one->OnSynchronize();
  EXPECT_EQ(two->Mapping().WindXOrg, 3200);
  one->ScrollToTime(8000);
  EXPECT_EQ(two->Mapping().WindXOrg, 8000);
  EXPECT_EQ(one->NextLinkedView()->Mapping().WindXOrg, 8000);  // its controller
  one->OnSynchronize();

  // Playback beyond the right edge: the position becomes the left edge.
  CMidiUpdateHint position;
  // For a position hint the track field carries a time in ticks and not a track number.
  position.track = 30000;
  doc->NotifyViews(nullptr, kHintPosition, &position);
  EXPECT_EQ(one->Mapping().WindXOrg, 30000);
  EXPECT_EQ(one->PositionLineTime(), 30000);
  position.track = 31000;  // inside: the line moves, the view stays
  doc->NotifyViews(nullptr, kHintPosition, &position);
  EXPECT_EQ(one->Mapping().WindXOrg, 30000);
  EXPECT_EQ(one->PositionLineTime(), 31000);
}

TEST_F(MidViewWindowsTest, ThePositionLineDrawnAndTakenAwayLeavesTheViewAsItWas) {
  CMidDoc* doc = NewSong(1);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 1, nullptr), 1);
  CMidView* roll = Roll(*doc, 1);
  roll->resize(600, 300);
  roll->Render();
  // A deep copy is needed, since the view goes on drawing into the same backing image.
  const QImage before = roll->Backing().copy();
  roll->ShowPosition(800);
  EXPECT_NE(roll->Backing(), before);
  const int x = roll->MidDC().LPtoDPX(800);
  EXPECT_NE(roll->Backing().pixel(x, 150), before.pixel(x, 150));
  // INT_MAX stands for no position, so the line is taken away and the whole image must match the
  // copy again, pixel for pixel.
  roll->ShowPosition(INT_MAX);
  EXPECT_EQ(roll->Backing(), before);
}

TEST_F(MidViewWindowsTest, TheDefaultDrawingShowsNotesAtTheirTimeAndKey) {
  CMidDoc* doc = NewSong(1);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 1, nullptr), 1);
  CMidView* roll = Roll(*doc, 1);
  roll->resize(600, 300);
  roll->Render();
  CMidDC& dc = roll->MidDC();
  // The mapping is set up again before coordinates are converted, so that dc answers for the roll
  // as it was drawn. Tick 120 below is the middle of the note.
  roll->SetupMapping(nullptr);
  // The note of track 1: key 61 from tick 96 to 144.
  const int x = dc.LPtoDPX(120), y = dc.LPtoDPY((61 - 60) * 128 + 64);
  const QRgb inside = roll->Backing().pixel(x, y), background = qRgb(224, 224, 208);
  EXPECT_NE(inside, background);
  // The same key row at tick 400, after the note's end, has to show the bare background.
  EXPECT_EQ(roll->Backing().pixel(dc.LPtoDPX(400), y), background);
}

TEST_F(MidViewWindowsTest, SetPlayRangeStoresTheMeasuresChosen) {
  CMidDoc* doc = NewSong(1);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CreateMidiView(1, 1, nullptr), 1);
  // Makes sure that measures 3 to 5 exist, as the short song alone might not reach them.
  doc->measureMap.ExtendToCount(8);
  CMidView* roll = Roll(*doc, 1);
  MarkerListener markers;
  doc->AddView(&markers);
  dialogs_.rangeAnswer = true;
  dialogs_.range.from = 3;
  dialogs_.range.to = 5;
  dialogs_.range.loop = true;
  roll->OnSetPlayRange();
  const int count = doc->measureMap.GetCount();  // the song's measures, as many as the roll shows
  EXPECT_EQ(dialogs_.range.firstMeasure, 1);     // what the dialog was shown: the open range as all
  EXPECT_EQ(dialogs_.range.lastMeasure, count);
  EXPECT_EQ(dialogs_.range.from, 1);
  EXPECT_EQ(dialogs_.range.to, count);
  // The dialog counts measures from 1 and the map from 0, so measure 3 is index 2 and measure 5,
  // whose end is taken, is index 4.
  EXPECT_EQ(doc->playStart, doc->measureMap.GetStart(2));
  EXPECT_EQ(doc->playEnd, doc->measureMap.GetEnd(4));
  EXPECT_TRUE(doc->player().loop);
  // Hint 7 names the measures whose marking changed: the old ends (the first and last), the new 3
  // and 5.
  const auto starts = [&](std::vector<int> indexes) {
    std::vector<int32_t> out;
    for (const int i : indexes) out.push_back(doc->measureMap.GetStart(i));
    return out;
  };
  EXPECT_EQ(markers.measures, starts({0, count - 1, 2, 4}));
  dialogs_.range = PlayRangeChoice{1, count, 1, 4, false, false};  // from measure 1: an open start
  markers.measures.clear();
  roll->OnSetPlayRange();
  EXPECT_EQ(dialogs_.range.from, 3);  // the range kept was shown
  EXPECT_EQ(dialogs_.range.to, 5);
  // INT_MAX marks an open end of the range: choosing measure 1 as the start stores no start at
  // all, while measure 4 is still kept through index 3.
  EXPECT_EQ(doc->playStart, INT_MAX);
  EXPECT_EQ(doc->playEnd, doc->measureMap.GetEnd(3));
  // Again the old ends come first, indexes 2 and 4, followed by the new ones, 0 and 3.
  EXPECT_EQ(markers.measures, starts({2, 4, 0, 3}));
  dialogs_.range = PlayRangeChoice{1, count, 3, 2, false, false};  // "to" before "from": open end
  roll->OnSetPlayRange();
  EXPECT_EQ(doc->playEnd, INT_MAX);
  // The listener is a local and must be out of the view list before it is destroyed.
  doc->RemoveView(&markers);
}

TEST_F(MidViewWindowsTest, OpeningASongShowsItsOverviewTitledAndDrawn) {
  CMidDoc* made = NewSong(2);
  ASSERT_NE(made, nullptr);
  ScratchDir dir;
  const QString path = dir.path() + "/Tune.mid";
  ASSERT_EQ(made->sequence.SaveFile(path.toStdString(), kSaveFormat1), 1);
  // The file was written through the sequence and not through the document, so the document's flag
  // is cleared by hand.
  made->SetModifiedFlag(false);
  auto* doc = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(path, false));
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->Views().size(), 1u);  // the overview alone: per-track windows are opened on demand
  auto* overview = dynamic_cast<CMidView*>(doc->Views().front());
  ASSERT_NE(overview, nullptr);
  EXPECT_TRUE(overview->ShowsAllTracks());
  EXPECT_EQ(overview->GetParentFrame()->windowTitle(), "Tune.mid: OVERVIEW");
  overview->resize(600, 400);
  overview->Render();
  overview->SetupMapping(nullptr);
  // Aims at the middle of track 2's note: key 62 gives 2 * 128 + 64 = 320, and tick 216 lies
  // halfway between 192 and 240.
  const int y = overview->MidDC().LPtoDPY((62 - 60) * 128 + 64), x = overview->MidDC().LPtoDPX(216);
  EXPECT_NE(overview->Backing().pixel(x, y), qRgb(255, 255, 255));  // track 2's note
  EXPECT_FALSE(doc->IsModified());
}

// The consoles as the transport shows them, and what the player tells them.
struct ConsoleShell : PlaybackTransportShell {
  std::vector<std::pair<int, int>> shown;  // console, mini console
  // Keeps the two flags as they stand at the moment of the call, so later changes to the document
  // do not alter the record.
  void ShowConsoles(MidiDocBase& doc) override { shown.emplace_back(doc.consoleShown, doc.miniConsoleShown); }
};
struct ConsoleHost : MidiEngineHost {
  std::vector<int> codes;
  void NotifyConsoles(int code, uint32_t) override { codes.push_back(code); }
};

TEST_F(MidViewWindowsTest, SettingUpASongsWindowsShowsTheConsolesAndPrimesThePlayer) {
  // Both doubles are installed before the first song is made, because setting up its windows is
  // what calls them. Each is declared before its registration and so outlives it.
  ConsoleShell shell;
  ScopedService<PlaybackTransportShell> installedShell{SetPlaybackTransportShell, &shell};
  ConsoleHost host;
  ScopedService<MidiEngineHost> installedHost{SetMidiEngineHost, &host};
  // A new song: the mini console only.
  CMidDoc* made = NewSong(1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(shell.shown, (std::vector<std::pair<int, int>>{{0, 1}}));
  // The code only has to be among those sent; others may come before or after it.
  EXPECT_NE(std::find(host.codes.begin(), host.codes.end(), kConsoleTransport), host.codes.end());
  EXPECT_FALSE(made->player().IsRunning());
  EXPECT_EQ(made->player().buffer(), 0u);
  // An opened file: both consoles.
  ScratchDir dir;
  const QString path = dir.path() + "/Tune.mid";
  ASSERT_EQ(made->sequence.SaveFile(path.toStdString(), kSaveFormat1), 1);
  made->SetModifiedFlag(false);
  // Emptied so that the single pair expected below can come from the opened file alone.
  shell.shown.clear();
  host.codes.clear();
  auto* doc = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(path, false));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(shell.shown, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_NE(std::find(host.codes.begin(), host.codes.end(), kConsoleTransport), host.codes.end());
  EXPECT_FALSE(doc->player().IsRunning());
  EXPECT_FALSE(doc->IsModified());
}

}  // namespace
