/*
 * Runs a MIDI document's commands for snapping, display formats, editing, paste special, velocity
 * and duration, the metronome and note linking, and checks the notes, settings and undo steps they
 * leave. The fixture registers one document template, and each test builds a small song whose
 * track 1 holds notes at chosen ticks. Modal dialogs are the real ones, but a responder fills in
 * their fields and closes them, so a test sets its answer before it runs the command. Several
 * settings belong to the whole program, so the fixture or the test itself sets the values it
 * depends on.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <memory>

#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/event_columns.h"
#include "midi/model/song_time.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/midi_frames.h"
#include "midi_views/midi_view_services.h"
#include "platform/clipboard.h"
#include "platform/docview/doc_template.h"
#include "midi_views/widgets/midi_edit_dlgs.h"
#include "platform/ui/modal.h"

namespace {

// Answers the real PASTE SPECIAL, Velocity and Duration and METRONOME SETTINGS dialogs while it
// lives: each answer sees the dialog's values as a choice and returns OK or Cancel (Cancel
// where a test gave none).
struct ScriptedDocDialogs {
  std::function<bool(PasteSpecialChoice&)> paste;
  std::function<bool(VelocityDurationChoice&)> velocity;
  std::function<bool(MetronomeChoice&)> metronome;
  // The responder captures this object, so it must be removed before the object dies. An empty
  // script declines a dialog that is none of the three types.
  int responder = AddModalResponder([this](QDialog& d) -> ModalScript {
    if (!dynamic_cast<CPasteSpecialDlg*>(&d) && !dynamic_cast<CVelocityDurationDlg*>(&d) &&
        !dynamic_cast<CMetronomeSettingsDlg*>(&d))
      return {};
    return [this](QDialog& shown) {
      // A field that loses the focus when the dialog closes stores its text: it loses it first.
      if (QWidget* focused = shown.focusWidget()) focused->clearFocus();
      // Answer writes its values only after the focus has gone; otherwise a field storing its old
      // text on closing could overwrite them.
      shown.done(Answer(shown) ? QDialog::Accepted : QDialog::Rejected);
    };
  });
  ~ScriptedDocDialogs() { RemoveModalResponder(responder); }

  // Copies the dialog's fields into a choice, lets the test change it and copies it back. A
  // refusal returns before the copying back, so a cancelled dialog keeps the values it opened
  // with.
  bool Answer(QDialog& d) {
    if (auto* p = dynamic_cast<CPasteSpecialDlg*>(&d)) {
      PasteSpecialChoice c;
      c.mode = p->pasteMode;
      c.allToTrack = p->trackMode == 1;
      c.track = p->track;
      c.repetitions = p->repetitions;
      c.startTime = p->startTime;
      if (!paste || !paste(c)) return false;
      p->pasteMode = c.mode;
      p->trackMode = c.allToTrack ? 1 : 0;
      p->track = c.track;
      p->repetitions = c.repetitions;
      p->startTime = c.startTime;
      return true;
    }
    if (auto* v = dynamic_cast<CVelocityDurationDlg*>(&d)) {
      VelocityDurationChoice c;
      c.velocity = v->velocity;
      c.duration = v->duration;
      c.fixed = v->anchor;
      if (!velocity || !velocity(c)) return false;
      v->velocity = c.velocity;
      v->duration = c.duration;
      v->anchor = c.fixed;
      return true;
    }
    if (auto* m = dynamic_cast<CMetronomeSettingsDlg*>(&d)) {
      MetronomeChoice c;
      c.metronomeOn = m->metronomeOn;
      c.stepOn = m->stepOn;
      c.synchroOn = m->synchroOn;
      c.port = static_cast<uint32_t>(m->port);
      c.channel = m->channel;
      c.leadIn = m->leadIn;
      c.primaryOn = m->primaryOn;
      c.primaryPitch = m->primaryPitch;
      c.primaryVolume = m->primaryVolume;
      c.secondaryOn = m->secondaryOn;
      c.secondaryPitch = m->secondaryPitch;
      c.secondaryVolume = m->secondaryVolume;
      if (!metronome || !metronome(c)) return false;
      m->metronomeOn = c.metronomeOn;
      m->stepOn = c.stepOn;
      m->synchroOn = c.synchroOn;
      m->port = static_cast<int>(c.port);
      m->channel = c.channel;
      m->leadIn = c.leadIn;
      m->primaryOn = c.primaryOn;
      m->primaryPitch = c.primaryPitch;
      m->primaryVolume = c.primaryVolume;
      m->secondaryOn = c.secondaryOn;
      m->secondaryPitch = c.secondaryPitch;
      m->secondaryVolume = c.secondaryVolume;
      return true;
    }
    // The responder's filter lists the same three types, so this is reached only if the two lists
    // stop matching.
    ADD_FAILURE() << "another dialog: " << d.windowTitle().toStdString();
    return false;
  }
};

// Member order matters: saved_ takes the engine's command sink during construction, before a test
// body can replace it, and dialogs_ is destroyed before the template.
class MidDocCommandsTest : public ::testing::Test {
 protected:
  MidDocCommandsTest() {
    overview_ = std::make_unique<DocTemplate>(20753, [] { return new CMidDoc; }, [] { return new CMidiChildWnd; },
                                              [] { return NewMidiView(MidiDocView::kOverview); });
    // Only bit 2 has a template; for other bits the lookup yields null.
    CMidDoc::TemplateOf() = [this](unsigned bit) -> DocTemplate* { return bit == 2 ? overview_.get() : nullptr; };
    // The format is program-wide and one test changes it, so each test starts from format 1. The
    // paste test types its start time as a plain tick count under this format.
    SetMidiTimeDisplayFormat(1);
  }
  // Documents close first, while the template lookup still works. Sending the deferred deletions
  // then destroys objects queued for deletion before the lookup, which captures this fixture, is
  // cleared.
  ~MidDocCommandsTest() override {
    overview_->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMidDoc::TemplateOf() = nullptr;
    SetCurrentMidDoc(nullptr);
    MidiEngineCommandSink() = saved_;
  }
  // Track 1 with notes of the given start times (pitch 60, 48 ticks), measures of 384 ticks.
  CMidDoc* NewSong(const std::vector<int32_t>& starts) {
    auto* doc = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(QString(), false));
    if (!doc) return nullptr;
    SetCurrentMidDoc(doc);
    doc->sequence.EnsureTrack(true, 1, false, false);
    for (const int32_t at : starts) AddNote(*doc, 1, at, 60);
    doc->sequence.BuildMeasureMap(doc->measureMap);
    // Reaches tick 15360, so that times such as measure 5 at tick 1536 lie inside the map;
    // snapping leaves a time outside it unchanged.
    doc->measureMap.ExtendToTick(40 * 384);
    return doc;
  }
  // The delta given before the merge is the absolute start tick, which NoteStarts later reads back
  // as the event's time. Velocity 120 is the base for the velocity test, where 50 percent gives
  // 60.
  static void AddNote(CMidDoc& doc, int track, int32_t at, int pitch) {
    SetCurrentMidDoc(&doc);
    CNoteEvent n(true, 255);
    n.SetPitch(pitch);
    n.SetVelocity(120);
    n.set_delta(at);
    MidiMergeRecord m;
    m.track = doc.sequence.GetTrack(track);
    m.duration = 48;
    n.MergeIntoTrack(m);
  }
  // Returns start ticks in list order, without sorting, so comparisons also check that the track
  // stays in time order. Note-offs are skipped, and a track that does not exist gives an empty
  // list.
  static std::vector<int32_t> NoteStarts(CMidDoc& doc, int track) {
    std::vector<int32_t> starts;
    const CMidiTrack* t = doc.sequence.GetTrack(track);
    if (!t) return starts;
    for (ListPos p = t->events().GetHeadPosition(); p;) {
      auto* e = static_cast<CMidiEvent*>(t->events().GetNext(p, 1));
      if (e && e->IsNote() && e->IsNoteOn()) starts.push_back(e->GetTime());
    }
    return starts;
  }
  static void SelectAll(CMidDoc& doc) { doc.sequence.SelectTracks(0, 126, 0x1FFFF); }

  std::unique_ptr<DocTemplate> overview_;
  ScriptedDocDialogs dialogs_;
  std::function<void(uint32_t, uint32_t)> saved_ = MidiEngineCommandSink();
};

// Each step is a fraction of the 384-tick whole note. The single note at 100 moves to the nearest
// multiple: step 384 gives 0, step 192 gives 192 and step 32 gives 96.
TEST_F(MidDocCommandsTest, EverySnapChoiceSetsItsStepAndPutsTheSelectionOnTheNewGrid) {
  struct Case {
    unsigned id;
    int32_t step;
  };
  const Case cases[] = {{22402, 384}, {22403, 192}, {22406, 96}, {22404, 48}, {22405, 32},
                        {22407, 24},  {22408, 16},  {22409, 12}, {22410, 8}};
  for (const Case& c : cases) {
    CMidDoc* doc = NewSong({100});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->wholeNoteTicks, 384);
    // Snapping starts switched off, so the check below proves that choosing a step also turns it
    // on.
    doc->snapOn = 0;
    SelectAll(*doc);
    doc->SetSnap(c.id);
    EXPECT_EQ(doc->snapOn, 1) << c.id;
    EXPECT_EQ(doc->snapStep, c.step) << c.id;
    // Integer division after adding half a step sends a tie upwards: for step 8, (4 + 100) / 8 * 8
    // = 104, although 96 is as near.
    const int32_t nearest = (c.step / 2 + 100) / c.step * c.step;
    EXPECT_EQ(NoteStarts(*doc, 1), std::vector<int32_t>{nearest}) << c.id;
    CmdUI ui(c.id);
    doc->OnCmdMsg(c.id, CommandTarget::Pass::Update, &ui);
    EXPECT_EQ(ui.Check(), 1) << c.id;
    overview_->CloseAllDocuments();
  }
  CMidDoc* doc = NewSong({100});
  // This choice turns snapping off and must leave the note at 100, which is not on the grid of a
  // coarser step such as 96.
  doc->SetSnap(22401);
  EXPECT_EQ(doc->snapOn, 0);
  EXPECT_EQ(NoteStarts(*doc, 1), std::vector<int32_t>{100});
}

TEST_F(MidDocCommandsTest, SnappingCountsFromTheMeasureStartAndLeavesTimesOutsideTheMapAlone) {
  CMidDoc* doc = NewSong({});
  doc->snapOn = 1;
  doc->snapStep = 96;
  ASSERT_GT(doc->measureMap.GetCount(), 2);
  const int32_t second = doc->measureMap.GetStart(1);
  // With step 96 the midpoint is 48, so 40 falls back to the bar line and 50 goes on to the next
  // grid point. Snapping up moves any time past a grid point, even by one tick, but keeps one
  // already on it.
  EXPECT_EQ(doc->SnapToGrid(second + 40), second);
  EXPECT_EQ(doc->SnapToGrid(second + 50), second + 96);
  EXPECT_EQ(doc->SnapUpToGrid(second + 1), second + 96);
  EXPECT_EQ(doc->SnapUpToGrid(second), second);
  // The extra 7 puts this time off the 96-tick grid, so a snap applied by mistake would show.
  const int32_t beyond = doc->measureMap.GetStart(doc->measureMap.GetCount() - 1) + 384 * 10 + 7;
  EXPECT_EQ(doc->SnapToGrid(beyond), beyond);
  EXPECT_EQ(doc->SnapUpToGrid(beyond), beyond);
  doc->snapOn = 0;
  EXPECT_EQ(doc->SnapToGrid(second + 50), second + 50);
}

TEST_F(MidDocCommandsTest, TimeAndVelocityFormatsAreProgramWideAndTellTheViewsOnce) {
  CMidDoc* doc = NewSong({});
  // Counts format hints only, so other updates the document sends do not disturb the total.
  struct Listener : View {
    int formats = 0;
    void OnUpdate(View*, intptr_t hint, void*) override { formats += hint == kHintFormats; }
  } listener;
  doc->AddView(&listener);
  doc->OnCmdMsg(22417, CommandTarget::Pass::Execute, nullptr);
  EXPECT_EQ(MidiTimeDisplayFormat(), 2);
  doc->OnCmdMsg(22417, CommandTarget::Pass::Execute, nullptr);  // no change: no hint
  doc->OnCmdMsg(22415, CommandTarget::Pass::Execute, nullptr);
  EXPECT_EQ(VelocityDisplayMode(), 1);
  doc->OnCmdMsg(22414, CommandTarget::Pass::Execute, nullptr);
  doc->OnCmdMsg(22416, CommandTarget::Pass::Execute, nullptr);
  // Five commands ran, but the repeated 22417 changed nothing, which leaves four hints.
  EXPECT_EQ(listener.formats, 4);
  // The listener is a local object and the document outlives it, so it must be detached before the
  // test returns.
  doc->RemoveView(&listener);
}

TEST_F(MidDocCommandsTest, EditCommandsDeleteCutAndUndoRedoTheSelection) {
  CMidDoc* doc = NewSong({0, 96, 192});
  SelectAll(*doc);
  CmdUI del(57632);
  doc->OnCmdMsg(57632, CommandTarget::Pass::Update, &del);
  EXPECT_TRUE(del.Enabled());
  doc->OnCmdMsg(57635, CommandTarget::Pass::Execute, nullptr);  // Cut
  EXPECT_TRUE(NoteStarts(*doc, 1).empty());
  EXPECT_TRUE(ClipboardHasBlock("MIDI_EDIT"));
  doc->OnCmdMsg(57643, CommandTarget::Pass::Execute, nullptr);  // one Undo takes the whole cut back
  EXPECT_EQ(NoteStarts(*doc, 1), (std::vector<int32_t>{0, 96, 192}));
  doc->OnCmdMsg(57644, CommandTarget::Pass::Execute, nullptr);
  EXPECT_TRUE(NoteStarts(*doc, 1).empty());
  // After the redo the notes are gone again and nothing is left to delete, so the command must be
  // disabled.
  CmdUI none(57632);
  doc->OnCmdMsg(57632, CommandTarget::Pass::Update, &none);
  EXPECT_FALSE(none.Enabled());
}

// A copy covers 384 ticks: its last note ends at 288 + 48 = 336, and the next point of the 96-tick
// grid is 384. Three copies from 1536 therefore start at 1536, 1920 and 2304. Replace drops track
// 2's own note at 1736, which lies in that span, while make room moves it by 3 * 384 = 1152 to
// 2888. New track leaves track 2 alone and adds track 3.
TEST_F(MidDocCommandsTest, PasteSpecialRepeatsTheBlockOnConsecutiveGridPointsInEachMode) {
  struct Case {
    int mode;
    bool allToTrack;
    int track;
    std::vector<int32_t> track1, track2;
    int tracks;
  };
  // The block: the one measure of track 1 (notes at 0 and 288, the last ending at the bar line),
  // pasted three times from measure 5.
  const int32_t m5 = 4 * 384;
  const std::vector<int32_t> copies{m5, m5 + 288, m5 + 384, m5 + 672, m5 + 768, m5 + 1056};
  // Merges and sorts the expected starts, because NoteStarts reports a track in time order.
  auto with = [](std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
  };
  const std::vector<int32_t> own{0, 288}, other{m5 + 200};
  const Case cases[] = {
      {PasteSpecialChoice::kAdd, true, 2, own, with(other, copies), 3},
      {PasteSpecialChoice::kReplace, true, 2, own, copies, 3},
      {PasteSpecialChoice::kMakeRoom, true, 2, own, with({m5 + 200 + 3 * 384}, copies), 3},
      {PasteSpecialChoice::kNewTrack, true, 2, own, other, 4},
      {PasteSpecialChoice::kAdd, false, 2, own, with(other, copies), 3},
      {PasteSpecialChoice::kAdd, false, 1, with(own, copies), other, 3},
  };
  for (const Case& c : cases) {
    CMidDoc* doc = NewSong(own);
    doc->sequence.EnsureTrack(true, 2, false, false);
    AddNote(*doc, 2, m5 + 200, 64);
    doc->snapOn = 1;
    doc->snapStep = 96;
    // Narrows the selection to track 1, so that track 2's note stays out of the copied block.
    doc->sequence.DeselectAll();
    doc->sequence.SelectTracks(1, 1, 0x3);
    ASSERT_EQ(doc->sequence.CopySelection(kNoTime), 1);
    dialogs_.paste = [&](PasteSpecialChoice& p) {
      // Holds on each pass, although the pass before accepted other values: the dialog opens with
      // its defaults and does not remember the last choice.
      EXPECT_EQ(p.mode, PasteSpecialChoice::kNewTrack);
      EXPECT_FALSE(p.allToTrack);  // no track given: "Start fromtrack:"
      EXPECT_EQ(p.repetitions, 1);
      p.mode = c.mode;
      p.allToTrack = c.allToTrack;
      p.track = c.track;
      p.repetitions = 3;
      p.startTime = std::to_string(m5);
      return true;
    };
    // The result is the number of copies pasted, not of notes: three copies hold six notes.
    EXPECT_EQ(doc->PasteSpecial(nullptr, 127), 3) << c.mode;
    EXPECT_EQ(doc->sequence.GetTrackCount(), c.tracks) << c.mode;
    EXPECT_EQ(NoteStarts(*doc, 1), c.track1) << c.mode << " " << c.allToTrack;
    EXPECT_EQ(NoteStarts(*doc, 2), c.track2) << c.mode << " " << c.allToTrack;
    if (c.mode == PasteSpecialChoice::kNewTrack) {
      EXPECT_EQ(NoteStarts(*doc, 3), copies);
    }
    // One undo step takes the whole paste back.
    doc->OnEditUndo();
    EXPECT_EQ(NoteStarts(*doc, 1), own) << c.mode;
    EXPECT_EQ(NoteStarts(*doc, 2), other) << c.mode;
    overview_->CloseAllDocuments();
  }
}

TEST_F(MidDocCommandsTest, PasteSpecialWithATimeThatDoesNotParseOrNoBlockPastesNothing) {
  CMidDoc* doc = NewSong({0});
  SetClipboardBlock("MIDI_EDIT", QByteArray("damaged"));
  int asked = 0;
  dialogs_.paste = [&](PasteSpecialChoice&) { return ++asked, true; };
  EXPECT_EQ(doc->PasteSpecial(nullptr, 1), 0);
  // An unreadable block is refused before the dialog opens, so the user is never asked about a
  // paste that cannot happen.
  EXPECT_EQ(asked, 0);
  SelectAll(*doc);
  ASSERT_EQ(doc->sequence.CopySelection(kNoTime), 1);
  dialogs_.paste = [&](PasteSpecialChoice& p) {
    EXPECT_TRUE(p.allToTrack);  // a track was given
    p.mode = PasteSpecialChoice::kAdd;
    p.startTime = "not a time";
    return true;
  };
  // Here the block is good and the dialog is accepted, yet an unreadable start time still pastes
  // nothing.
  EXPECT_EQ(doc->PasteSpecial(nullptr, 1), 0);
  EXPECT_EQ(NoteStarts(*doc, 1), std::vector<int32_t>{0});
}

// Accepting the dialog with both values at 100 counts as no change: the result is 0 and no undo
// step is added. Halving the velocity returns 1 and takes each note from 120 to 60.
TEST_F(MidDocCommandsTest, VelocityAndDurationAtHundredPercentChangesNothing) {
  CMidDoc* doc = NewSong({0, 96});
  SelectAll(*doc);
  const int undoBefore = doc->sequence.undo().GetCount();
  dialogs_.velocity = [](VelocityDurationChoice& c) {
    EXPECT_EQ(c.velocity, 100);
    EXPECT_EQ(c.duration, 100);
    return true;
  };
  EXPECT_EQ(doc->RunVelocityDuration(nullptr), 0);
  EXPECT_EQ(doc->sequence.undo().GetCount(), undoBefore);
  dialogs_.velocity = [](VelocityDurationChoice& c) { return c.velocity = 50, true; };
  EXPECT_EQ(doc->RunVelocityDuration(nullptr), 1);
  const CMidiTrack* t = doc->sequence.GetTrack(1);
  for (ListPos p = t->events().GetHeadPosition(); p;) {
    auto* e = static_cast<CMidiEvent*>(t->events().GetNext(p, 1));
    if (e && e->IsNote() && e->IsNoteOn()) {
      EXPECT_EQ(e->GetVelocity(), 60);
    }
  }
}

TEST_F(MidDocCommandsTest, MetronomeSettingsStoreTheirValuesAndSendTheEngineCommands) {
  CMidDoc* doc = NewSong({});
  std::vector<uint32_t> sent;
  // Records only the first argument, which carries the command code in its top byte and the value
  // in the byte above the lowest.
  MidiEngineCommandSink() = [&](uint32_t message, uint32_t) { sent.push_back(message); };
  // Program-wide settings and the recorder's flags get known values first, since the exact list of
  // commands expected below depends on what the dialog changes.
  TheMetronomeSettings() = MetronomeSettings{};
  doc->recorder().synchroStart = false;
  doc->recorder().metronome = true;
  doc->recorder().metronomePrimary = true;
  doc->recorder().metronomeBeats = true;
  dialogs_.metronome = [](MetronomeChoice& c) {
    EXPECT_EQ(c.leadIn, 2);
    EXPECT_EQ(c.channel, 9);
    c.synchroOn = true;  // with a lead-in of 2: stored as off
    c.primaryVolume = 100;
    c.secondaryOn = false;
    return true;
  };
  EXPECT_EQ(doc->RunMetronomeSettings(), 1);
  EXPECT_FALSE(doc->recorder().synchroStart);
  // Only the changed values are sent, in a fixed order. Volume 100 becomes 0x8A006400, and
  // switching the secondary click off sends the beats command with value 1.
  EXPECT_EQ(TheMetronomeSettings().primaryVolume, 100);
  // The timer library's codes: 0x8A primary volume, 0x91 the beats clicked (primary only).
  EXPECT_EQ(sent, (std::vector<uint32_t>{0x8A000000u | 100u << 8, 0x91000000u | 1u << 8}));
  // Clearing the list makes the second comparison cover only the second dialog's commands; the
  // primary volume, unchanged this time, must not be sent again.
  sent.clear();
  dialogs_.metronome = [](MetronomeChoice& c) {
    // With no lead-in the synchronised start is allowed, so this time the flag is kept.
    return c.leadIn = 0, c.synchroOn = true, c.channel = 3, c.primaryPitch = 47, true;
  };
  doc->RunMetronomeSettings();
  EXPECT_TRUE(doc->recorder().synchroStart);
  EXPECT_EQ(TheMetronomeSettings().primaryPitch, 47) << "the list index is kept";
  // The pitch list's index 47 is note 60.
  EXPECT_EQ(sent, (std::vector<uint32_t>{0x8C000000u | 3u << 8, 0x92000000u, 0x8D000000u | 60u << 8}));
}

// One command must keep three places in step: the document's option, bit 0x800 of the program
// flags and the default. Running it a second time puts the first value back, so the program-wide
// parts are toggled back too.
TEST_F(MidDocCommandsTest, NoteLinkingTogglesTheOptionItsFlagAndTheDefault) {
  CMidDoc* doc = NewSong({});
  const int linking = doc->noteLinking;
  doc->OnCmdMsg(57350, CommandTarget::Pass::Execute, nullptr);
  EXPECT_EQ(doc->noteLinking, linking ? 0 : 1);
  EXPECT_EQ((CMidDoc::ProgramOptionFlags() & 0x800) != 0, doc->noteLinking != 0);
  EXPECT_EQ(NoteLinkingDefault(), doc->noteLinking);
  CmdUI ui(57350);
  doc->OnCmdMsg(57350, CommandTarget::Pass::Update, &ui);
  EXPECT_EQ(ui.Check(), doc->noteLinking);
  doc->OnCmdMsg(57350, CommandTarget::Pass::Execute, nullptr);
  EXPECT_EQ(doc->noteLinking, linking);
}

}  // namespace
