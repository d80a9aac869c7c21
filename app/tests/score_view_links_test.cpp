// The program's answers to the score windows about playback: the partner found by the score's
// store, the window that follows it, and the activation of a score window while another score's
// partner is the current MIDI document.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>
#include <climits>
#include <memory>

#include "app/notation_app.h"
#include "app/score_view_links_service.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "midi/engine/midi_player.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "platform/docview/doc_template.h"
#include "platform/midi_devices.h"
#include "platform/testing/scoped_service.h"
#include "platform/timer_library.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/modal.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/score_transport.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_view.h"
#include "score/document/score_view_links.h"
#include "score/document/testing/fixture_score.h"
#include "score/model/score_store.h"

namespace {

// The program's services and application object for the length of a test.
class ProgramViewLinks : public ::testing::Test {
 protected:
  ProgramViewLinks() : installed_((InstallServices(), true)), app_(new CNotationApp) {
    ProgramShellWindows().RegisterDocTemplates(*app_);
  }
  ~ProgramViewLinks() override {
    app_->Docs().CloseAllDocuments();
    app_.reset();
    RemoveServices();
  }
  CEMFDoc* NewScore() { return qobject_cast<CEMFDoc*>(app_->GetDocTemplate(1)->OpenDocumentFile(QString())); }
  static MidiDocBase* PartnerOf(CEMFDoc* doc) {
    for (int i = 0; i < ScoreMidiPairCount(); ++i)
      if (ScoreMidiPairAt(i).store == doc->GetStore()) return ScoreMidiPairAt(i).midiDoc;
    return nullptr;
  }
  // A score of twelve measures, each a whole note a step higher than the one before; its path, or
  // empty when it could not be written.
  QString WriteTwelveMeasures() {
    const QString path = dir_.file("Twelve.enf");
    ScoreStore* store = ScoreStoreCreate();
    AttachProgramStore(store);
    ScoreStoreInit(store);
    CaseScore spec;
    for (int m = 0; m < 12; ++m) spec.measures.push_back({{CaseChord{{128 + m}, {0}, 2}}});
    bool written = false;
    {
      CEMFScore score(store);
      written = BuildCaseScore(score, spec) && score.WriteEnf(path);
    }
    ScoreStoreDestroy(store);
    return written ? path : QString();
  }
  // Opens the twelve measures in a score window with its partner.
  void OpenTwelveMeasures(CEMFView** view, MidiDocBase** partner) {
    const QString path = WriteTwelveMeasures();
    ASSERT_FALSE(path.isEmpty());
    auto* doc = qobject_cast<CEMFDoc*>(app_->OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    *view = qobject_cast<CEMFView*>(doc->Views().front());
    *partner = PartnerOf(doc);
    ASSERT_TRUE(*view && *partner);
  }
  // The Set MIDI Play Range dialog answered with a range of measures and the loop.
  static void AnswerPlayRange(int from, int to, bool loop) {
    PushModalScript([=](QDialog& d) {
      const auto control = [&](int id) { return d.findChild<QWidget*>(QString::number(id)); };
      qobject_cast<QRadioButton*>(control(1056))->click();
      qobject_cast<QSpinBox*>(control(1152))->setValue(from);
      qobject_cast<QSpinBox*>(control(1153))->setValue(to);
      if (qobject_cast<QCheckBox*>(control(1040))->isChecked() != loop) qobject_cast<QCheckBox*>(control(1040))->click();
      qobject_cast<QPushButton*>(control(1))->click();
    });
  }
  bool installed_;
  std::unique_ptr<CNotationApp> app_;
  ScratchDir dir_;
};

TEST_F(ProgramViewLinks, TheLinksFindEachScoresPartner) {
  CEMFDoc* a = NewScore();
  CEMFDoc* b = NewScore();
  ASSERT_TRUE(a && b);
  MidiDocBase* partnerA = PartnerOf(a);
  MidiDocBase* partnerB = PartnerOf(b);
  ASSERT_TRUE(partnerA && partnerB);
  ScoreViewLinks& links = ViewLinks();
  ASSERT_EQ(&links, &PlaybackScoreViewLinks()) << "the program installs the real links";
  SetCurrentMidDoc(partnerB);
  EXPECT_FALSE(links.IsCurrentMidiOfScore(a->GetStore()));
  EXPECT_TRUE(links.IsCurrentMidiOfScore(b->GetStore()));
  EXPECT_FALSE(links.IsCurrentMidiOfScore(nullptr));
  EXPECT_FALSE(links.IsCurrentMidiBusy());
  EXPECT_TRUE(links.IsScoreMidiIdle(a->GetStore()));
  QWidget window;
  links.SetScoreFollowWindow(a->GetStore(), &window);
  EXPECT_EQ(partnerA->scoreLink.followWindow, &window);
  EXPECT_EQ(partnerB->scoreLink.followWindow, nullptr);
  links.StopScoreMidi(a->GetStore());
  EXPECT_EQ(CurrentMidiDocBase(), partnerA) << "the stopped partner becomes current";
  partnerA->miniConsoleShown = 0;
  links.ShowPlaybackConsole();
  EXPECT_EQ(partnerA->miniConsoleShown, 1);
}

// Activating a score window while another score's partner is current gives this score's partner
// the window and asks for the console.
TEST_F(ProgramViewLinks, ActivationBindsScoreFollowingToTheWindow) {
  CEMFDoc* a = NewScore();
  CEMFDoc* b = NewScore();
  ASSERT_TRUE(a && b);
  auto* view = qobject_cast<CEMFView*>(a->Views().front());
  ASSERT_NE(view, nullptr);
  MidiDocBase* partnerA = PartnerOf(a);
  MidiDocBase* partnerB = PartnerOf(b);
  SetCurrentMidDoc(partnerB);
  partnerB->miniConsoleShown = 0;
  partnerA->scoreLink.followWindow = nullptr;
  view->OnActivateView(true, view, nullptr);
  EXPECT_EQ(partnerA->scoreLink.followWindow, view);
  EXPECT_EQ(CurrentMidiDocBase(), partnerB) << "an idle partner is not stopped";
  EXPECT_EQ(partnerB->miniConsoleShown, 1);
}

// The score view's Play-Pause plays the score through its partner, which then follows in the view;
// Stop ends it. Both are enabled as the partner's transport allows, and never without a partner.
TEST_F(ProgramViewLinks, PlayPauseAndStopOfTheScoreView) {
  CEMFDoc* a = NewScore();
  ASSERT_NE(a, nullptr);
  auto* view = qobject_cast<CEMFView*>(a->Views().front());
  ASSERT_NE(view, nullptr);
  MidiDocBase* partner = PartnerOf(a);
  ASSERT_NE(partner, nullptr);
  const auto enabled = [&](unsigned id) {
    CmdUI ui(id);
    EXPECT_TRUE(view->OnCmdMsg(id, CommandTarget::Pass::Update, &ui)) << id;
    return ui.Enabled();
  };
  EXPECT_TRUE(enabled(32869));
  EXPECT_FALSE(enabled(32870)) << "nothing plays";
  // Play-Pause names the view as the window that follows the partner's playback and asks the
  // partner to play (without the timer library here, the partner stays idle).
  partner->scoreLink.followWindow = nullptr;
  ASSERT_TRUE(view->OnCmdMsg(32869, CommandTarget::Pass::Execute, nullptr));
  EXPECT_EQ(partner->scoreLink.followWindow, view);
  ASSERT_TRUE(view->OnCmdMsg(32870, CommandTarget::Pass::Execute, nullptr));
  EXPECT_FALSE(partner->IsPlaying());
  // Without a partner both are disabled.
  ScoreMidi().DestroyPartner(a->GetStore());
  EXPECT_FALSE(enabled(32869));
  EXPECT_FALSE(enabled(32870));
}

// Set Play Range of a score window and of a piano roll runs the "Set MIDI Play Range" dialog: a
// score of 12 measures offers 1 to 12 as Play All when no range is kept; the range chosen reaches the
// partner as ticks with its loop, and Play All opens both ends again.
TEST_F(ProgramViewLinks, SetPlayRangeOfBothWindowsShowsTheDialog) {
  CEMFView* view = nullptr;
  MidiDocBase* partner = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTwelveMeasures(&view, &partner));
  const auto control = [](QDialog& d, int id) { return d.findChild<QWidget*>(QString::number(id)); };
  bool shown = false;
  PushModalScript([&](QDialog& d) {
    shown = d.windowTitle() == "Set MIDI Play Range";
    EXPECT_TRUE(qobject_cast<QRadioButton*>(control(d, 1057))->isChecked()) << "no range kept: Play All";
    auto* from = qobject_cast<QSpinBox*>(control(d, 1152));
    auto* to = qobject_cast<QSpinBox*>(control(d, 1153));
    if (!from || !to) return ADD_FAILURE() << "no measure fields";
    EXPECT_EQ(from->value(), 1);
    EXPECT_EQ(to->value(), 12);
    EXPECT_EQ(to->maximum(), 12);
    qobject_cast<QRadioButton*>(control(d, 1056))->click();
    from->setValue(2);
    to->setValue(3);
    qobject_cast<QCheckBox*>(control(d, 1040))->click();
    qobject_cast<QPushButton*>(control(d, 1))->click();
  });
  ASSERT_TRUE(DispatchCommand(*view, 32881));
  EXPECT_TRUE(shown);
  EXPECT_EQ(partner->playStart, partner->measureMap.GetStart(1));
  EXPECT_EQ(partner->playEnd, partner->measureMap.GetEnd(2));
  EXPECT_TRUE(partner->GetLoop());
  PushModalScript([&](QDialog& d) {
    EXPECT_EQ(qobject_cast<QSpinBox*>(control(d, 1152))->value(), 2) << "the kept range";
    qobject_cast<QRadioButton*>(control(d, 1057))->click();
    qobject_cast<QPushButton*>(control(d, 1))->click();
  });
  ASSERT_TRUE(DispatchCommand(*view, 32881));
  EXPECT_EQ(partner->playStart, INT_MAX);
  EXPECT_EQ(partner->playEnd, INT_MAX);
  EXPECT_TRUE(partner->GetLoop());

  // A piano roll of the partner asks through the same dialog, in the song's measures.
  CMidView roll(MidiDocView::kPianoRoll);
  auto* midi = dynamic_cast<CMidDoc*>(partner);
  ASSERT_NE(midi, nullptr);
  midi->AddView(&roll);
  shown = false;
  PushModalScript([&](QDialog& d) {
    shown = control(d, 1152) != nullptr;
    qobject_cast<QSpinBox*>(control(d, 1152))->setValue(3);
    qobject_cast<QSpinBox*>(control(d, 1153))->setValue(5);
    qobject_cast<QPushButton*>(control(d, 1))->click();
  });
  ASSERT_TRUE(DispatchCommand(roll, 32881));
  EXPECT_TRUE(shown);
  EXPECT_EQ(partner->playStart, partner->measureMap.GetStart(2));
  EXPECT_EQ(partner->playEnd, partner->measureMap.GetEnd(4));
  midi->RemoveView(&roll);
  ClearModalScripts();
}

// Set Play Range 2-3 with Loop, then Play: the capture port hears measures 2 and 3, and again.
TEST_F(ProgramViewLinks, APlayRangeWithLoopPlaysItsMeasuresTwice) {
  CaptureMidiDevices devices(3, 1);
  ScopedService<MidiDevices> capture{SetMidiDevices, &devices};
  // The timer library on a clock the test moves, unloaded however the test ends.
  struct ManualTimer {
    ManualTimer() {
      timer_library::UseManualClock(true);
      InitializeDll();
    }
    ~ManualTimer() {
      BeforeFreeDll();
      timer_library::UseManualClock(false);
    }
  } timer;
  CEMFView* view = nullptr;
  MidiDocBase* partner = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTwelveMeasures(&view, &partner));
  AnswerPlayRange(2, 3, true);
  ASSERT_TRUE(DispatchCommand(*view, 32881));
  ASSERT_TRUE(DispatchCommand(*view, 32869));  // Play
  ASSERT_TRUE(partner->IsPlaying());
  // Whole notes at 120 a minute: two seconds a measure; two passes and a little more.
  for (int64_t done = 0; done < 8500000; done += 2000) {
    timer_library::AdvanceClock(2000);
    QCoreApplication::sendPostedEvents(PlaybackReportWindow());
  }
  std::vector<int> keys;
  for (const CaptureMidiDevices::Sent& s : devices.TakeSent())
    if ((s.message & 0xF0) == 0x90 && ((s.message >> 16) & 0x7F) != 0) keys.push_back(static_cast<int>((s.message >> 8) & 0x7F));
  ASSERT_GE(keys.size(), 4u);
  EXPECT_LT(keys[0], keys[1]) << "measure 2, then measure 3";
  EXPECT_EQ(keys[2], keys[0]) << "measure 2 again";
  EXPECT_EQ(keys[3], keys[1]);
  EXPECT_TRUE(partner->IsPlaying()) << "the loop goes on";
  partner->player().Stop(false);
}

}  // namespace
