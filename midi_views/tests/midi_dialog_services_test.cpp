// The program's MIDI dialogs through their callers: each command runs the real dialog, answered by
// a script that works its controls by id, and the song changes as the command promises.
#include "midi_views/midi_dialog_services.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <set>

#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/song_edit_services.h"
#include "midi/model/song_time.h"
#include "midi_views/elst_view.h"
#include "midi_views/measure_settings_apply.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_event_dlg.h"
#include "midi_views/midi_frames.h"
#include "midi_views/note_drawing.h"
#include "midi_views/ruler_drawing.h"
#include "midi_views/song_drawing.h"
#include "midi_views/track_labels.h"
#include "midi_views/widgets/midi_pickers.h"
#include "platform/clipboard.h"
#include "platform/docview/doc_template.h"
#include "platform/midi_devices.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/modal.h"

namespace {

// Dialog controls are looked up by object name, which is the decimal text of the control id. The
// result is null when no child of that type carries the name, so a script has to use ids that
// belong to the dialog it answers.
QPushButton* Button(QDialog& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }
template <class W>
W* Find(QDialog& d, int id) {
  return d.findChild<W*>(QString::number(id));
}
// Sends real key events instead of calling setText, so validators and textEdited handlers run as
// they do for a user. Selecting everything first makes the typed text replace the old value
// instead of being inserted into it.
void Type(QLineEdit* edit, const char* text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}
// Delivers the focus loss synchronously, without needing the widget to hold the focus or the
// window to be active. The reason matters: QLineEdit does not report editingFinished for a popup
// focus change, but it can for a Tab.
void Leave(QLineEdit* edit) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &out);
}

class DialogServicesTest : public ::testing::Test {
 protected:
  // Sets up the global hooks the commands depend on. Documents are made only through overview_;
  // list_ has no document factory, so it can serve just to add views to a document that is already
  // open. TemplateOf answers bits 2 and 8 and returns null for other bits.
  DialogServicesTest() {
    auto view = [](int kind) { return [kind] { return NewMidiView(kind); }; };
    auto plain = [] { return new CMidiChildWnd; };
    overview_ = std::make_unique<DocTemplate>(20753, [] { return new CMidDoc; }, plain, view(MidiDocView::kOverview));
    list_ = std::make_unique<DocTemplate>(20752, nullptr, plain, view(MidiDocView::kEventList));
    CMidDoc::TemplateOf() = [this](unsigned bit) -> DocTemplate* {
      return bit == 2 ? overview_.get() : bit == 8 ? list_.get() : nullptr;
    };
    SetMidiTimeDisplayFormat(1);
    engine_ = MidiEngineCommandSink();
    // Takes the place of the engine's command handler and records the message word, dropping the
    // second argument. The lambda captures this, so the saved handler has to be put back before
    // the fixture goes away.
    MidiEngineCommandSink() = [this](uint32_t message, uint32_t) { sent.push_back(message); };
  }
  // The order matters. The views are owned by views_, so they are detached from their documents
  // before being destroyed, and only then are the documents closed. Posted deferred deletes are
  // flushed while TemplateOf and the message recorder are still in place, because both refer to
  // this fixture.
  ~DialogServicesTest() override {
    ClearModalScripts();
    for (auto& v : views_) v->GetDocument()->RemoveView(v.get());
    views_.clear();
    overview_->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMidDoc::TemplateOf() = nullptr;
    SetCurrentMidDoc(nullptr);
    MidiEngineCommandSink() = engine_;
  }
  // Tracks 0-2 of a format 1 song; track 1 holds notes (pitch 60, velocity 100, 48 ticks) at the
  // given times; eight measures of 4/4.
  CMidDoc* NewSong(const std::vector<int32_t>& starts) {
    auto* doc = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(QString(), false));
    if (!doc) return nullptr;
    SetCurrentMidDoc(doc);
    doc->sequence.EnsureTrack(true, 2, false, false);
    doc->sequence.header().format = 1;
    for (const int32_t at : starts) AddNote(*doc, at);
    // A 4/4 measure is 384 ticks here, 96 to the quarter, so the song is 3072 ticks long.
    doc->songLength = 8 * 384;
    doc->UpdateUsedAreaEnd();
    // Cleared last, after the notes and the length are in, so that a later IsModified tells only
    // of what the test itself did.
    doc->SetModifiedFlag(false);
    return doc;
  }
  // Merges a note-on into track 1 with a duration of 48, which also yields its note-off: a note at
  // 96 has its partner at 144. The returned pointer is read back from the track at the position
  // MergeIntoTrack gives, since the local n ends with this function.
  static CNoteEvent* AddNote(CMidDoc& doc, int32_t at) {
    SetCurrentMidDoc(&doc);
    CNoteEvent n(true, 255);
    n.SetPitch(60);
    n.SetVelocity(100);
    n.set_delta(at);
    MidiMergeRecord m;
    m.track = doc.sequence.GetTrack(1);
    m.duration = 48;
    return AsNoteEvent(m.track->GetEventAt(n.MergeIntoTrack(m)));
  }
  // Note-offs are in the same event list, hence the IsNoteOn test. The pointers belong to the
  // track, so collect them again after an edit that may replace or move events.
  static std::vector<CNoteEvent*> Notes(CMidDoc& doc) {
    std::vector<CNoteEvent*> notes;
    const CMidiTrack* t = doc.sequence.GetTrack(1);
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
      if (CNoteEvent* n = AsNoteEvent(t->GetEventAt(p)); n && n->IsNoteOn()) notes.push_back(n);
    return notes;
  }
  // Attaches a view without any frame window. It gets its size and track before OnInitialUpdate,
  // so the first update already has them. Ownership passes to views_, and the returned pointer
  // stays good until the fixture's destructor, which also undoes the AddView.
  template <class V>
  V* Open(CMidDoc& doc, std::unique_ptr<V> view, int track) {
    doc.AddView(view.get());
    view->resize(800, 500);
    view->ShowTrack(track, 1, 8 * 384);
    view->OnInitialUpdate();
    views_.push_back(std::move(view));
    return static_cast<V*>(views_.back().get());
  }
  // Runs only the Update pass, so the command is not executed, and returns the enabled state and
  // check mark as a pair that two views can be compared by.
  static std::pair<bool, int> State(CommandTarget& target, unsigned id) {
    CmdUI ui(id);
    target.OnCmdMsg(id, CommandTarget::Pass::Update, &ui);
    return {ui.Enabled(), ui.Check()};
  }

  std::vector<uint32_t> sent;
  std::unique_ptr<DocTemplate> overview_, list_;
  std::vector<std::unique_ptr<View>> views_;
  // Declared before editorFactory_, so it is destroyed after it: the factory registration ends
  // while the editors object it points to still exists.
  MidiColumnEditors editors_;
  ScopedService<ColumnEditorFactory> editorFactory_{SetColumnEditorFactory, &editors_};

 private:
  std::function<void(uint32_t, uint32_t)> engine_;
};

TEST_F(DialogServicesTest, TheEventDialogPutsEachEditorInItsFrameAndOnlyOkStoresThem) {
  CMidDoc* doc = NewSong({0});
  CMidiTrack* t = doc->sequence.GetTrack(1);
  t->InsertControlChange(0, 96, 7, 100);
  doc->sequence.SetTempo(500000, 0);
  CMidiEvent* control = nullptr;
  for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p))
    if (t->GetEventAt(p)->status() == 0xB0) control = t->GetEventAt(p);
  // Walks track 0 from its head to the first tempo event. If there is none the pointer ends as
  // null, which the assertion below catches.
  CMidiEvent* tempo = doc->sequence.GetTrack(0)->GetHeadEvent();
  while (tempo && !tempo->IsMetaType(kMetaTempo))
    tempo = doc->sequence.GetTrack(0)->GetEventAt(doc->sequence.GetTrack(0)->events().NextIndex(tempo->list_position()));
  ASSERT_NE(control, nullptr);
  ASSERT_NE(tempo, nullptr);
  CNoteEvent* note = Notes(*doc).front();
  // The control change and the tempo were added after NewSong cleared the flag, so it is cleared
  // again; otherwise the check after the cancelled dialogs would prove nothing.
  doc->SetModifiedFlag(false);
  // Collects the union over the three events, so a frame used by more than one of them counts once
  // and the order of visits does not matter.
  std::set<int> framesUsed;
  for (CMidiEvent* e : {control, static_cast<CMidiEvent*>(note), tempo}) {
    // The script is queued first because RunEventDialog does not return until the dialog is
    // closed. Capturing by reference is sound as the script runs within this same pass of the
    // loop.
    PushModalScript([&](QDialog& d) {
      auto& dialog = dynamic_cast<CMidiEventDlg&>(d);
      EXPECT_EQ(dialog.windowTitle().toStdString(), e->GetColumnText(0));
      for (int i = 0; i < CMidiEventDlg::kColumns; ++i) {
        // Columns without an editor for this event yield null and are skipped.
        auto* editor = dynamic_cast<QWidget*>(dialog.Editor(i));
        if (!editor) continue;
        EXPECT_EQ(editor->geometry(), dialog.Frame(i)->geometry()) << i;
        EXPECT_EQ(Find<QLabel>(d, CMidiEventDlg::kLabelIds[i])->text().toStdString(), e->GetColumnTitle(i));
        framesUsed.insert(CMidiEventDlg::kFrameIds[i]);
      }
      d.reject();
    });
    RunEventDialog(*doc, e->GetTrackNumber(), *e);
  }
  EXPECT_EQ(framesUsed, (std::set<int>{20960, 20961, 20963, 20964, 20966}));
  EXPECT_FALSE(doc->IsModified());

  // The note: a new pitch and velocity typed, then Cancel, then OK.
  for (const bool ok : {false, true}) {
    PushModalScript([&](QDialog& d) {
      auto& dialog = dynamic_cast<CMidiEventDlg&>(d);
      auto* pitch = dynamic_cast<QComboBox*>(dialog.Editor(4));
      auto* velocity = dynamic_cast<QLineEdit*>(dialog.Editor(5));
      // A fatal assertion would only leave the lambda and keep the dialog open, so the failure is
      // recorded and the dialog rejected to let the command return.
      if (!pitch || !velocity) {
        ADD_FAILURE() << "the note's pitch and velocity editors were expected";
        return d.reject();
      }
      // The pitch list runs downwards from 107 at row 0, so pitch 64 is at row 107 - 64 = 43.
      pitch->setCurrentIndex(107 - 64);
      Type(velocity, "77");
      Leave(velocity);  // a dialog's editor stores nothing on leaving
      EXPECT_EQ(note->GetVelocity(), 100);
      if (ok) Button(d, 1)->click();
      else d.reject();
    });
    RunEventDialog(*doc, 1, *note);
    EXPECT_EQ(note->GetPitch(), ok ? 64 : 60);
    EXPECT_EQ(note->GetVelocity(), ok ? 77 : 100);
  }
  // A single undo has to bring back both values, pitch 64 to 60 and velocity 77 to 100.
  doc->OnEditUndo();  // one group
  EXPECT_EQ(note->GetPitch(), 60);
  EXPECT_EQ(note->GetVelocity(), 100);
}

TEST_F(DialogServicesTest, NewEventsNoteEventTrackPropertiesAndFileSettingsWriteTheSong) {
  CMidDoc* doc = NewSong({0});
  // Create New Event: Volume.
  PushModalScript([](QDialog& d) {
    auto* type = Find<QComboBox>(d, 20906);
    type->setCurrentIndex(type->findText("Control Change"));
    auto* subtype = Find<QComboBox>(d, 20926);
    // Picked by item data instead of by row, so the order of the list does not matter. The outcome
    // is checked below as status 0xB0 with controller number 7.
    subtype->setCurrentIndex(subtype->findData(20587));
    Button(d, 1)->click();
  });
  CMidiEvent* made = CreateListEvent(*doc, 1, 0x7FFD, nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->status(), 0xB0);
  EXPECT_EQ(static_cast<CChannelEvent*>(made)->data1(), 7);

  // The Note Event dialog of a note, applied as the piano roll's double click does.
  CNoteEvent* note = Notes(*doc).front();
  // These values must describe the note as NewSong made it, because fields the script leaves alone
  // keep what is set here. The length of 48 is what later puts the note-off at 144.
  NoteDialogValues values;
  values.note = note;
  values.track = 1;
  values.start = 0;
  values.length = 48;
  values.channel = 1;
  values.pitch = 60;
  values.velocity = 100;
  PushModalScript([](QDialog& d) {
    Type(Find<QLineEdit>(d, 20885), "64");
    Type(Find<QLineEdit>(d, 20872), "96");
    Button(d, 1)->click();
  });
  ASSERT_TRUE(RunNoteEventDialog(values));
  ApplyNoteDialog(*note, values, nullptr);
  // Fetched again instead of trusting the old pointer after the edit.
  note = Notes(*doc).front();
  EXPECT_EQ(note->GetVelocity(), 64);
  EXPECT_EQ(note->GetTime(), 96);
  // The note-off moves along with the start: 96 + 48 = 144.
  EXPECT_EQ(note->GetPartner()->GetTime(), 144);

  // Track Properties: a new name.
  PushModalScript([](QDialog& d) {
    Type(Find<QLineEdit>(d, 20928), "Cello");
    Button(d, 1)->click();
  });
  RunTrackProperties(*doc, 1, nullptr);
  EXPECT_EQ(doc->sequence.GetTrack(1)->GetName(4), "Cello");

  // File Settings: tempo 90, time base 480.
  PushModalScript([](QDialog& d) {
    auto* tempo = Find<QLineEdit>(d, 20959);
    EXPECT_EQ(tempo->text(), "120");
    Type(tempo, "90");
    Leave(tempo);
    Find<QComboBox>(d, 20948)->setCurrentIndex(11);
    Button(d, 1)->click();
  });
  EXPECT_EQ(doc->OnOptionsFileSettings(), 1);
  // 60,000,000 microseconds divided by 90 beats is 666,666.67, rounded up to 666,667 per quarter.
  // A time base of 480 makes a whole note 4 * 480 = 1920 ticks, where the new song had 384.
  uint32_t micros = 0;
  doc->sequence.GetTempoAt(&micros, 0);
  EXPECT_EQ(micros, 666667u);
  EXPECT_EQ(doc->wholeNoteTicks, 1920);
  EXPECT_EQ(doc->sequence.header().division, 480);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(DialogServicesTest, SelectPasteSpecialAndVelocityDurationActOnTheSelection) {
  CMidDoc* doc = NewSong({0, 384});
  PushModalScript([](QDialog& d) { Button(d, 20483)->click(); });  // "&All"
  doc->SelectDialog(nullptr, 1);
  // Checks the partners, so selecting everything must reach the note-offs as well as the note-ons.
  for (CNoteEvent* n : Notes(*doc)) EXPECT_TRUE(n->GetPartner()->IsSelected()) << n->GetTime();
  EXPECT_EQ(doc->selStart, 0);
  for (const int n : {0, 1, 2}) EXPECT_TRUE(doc->sequence.GetTrack(n)->IsSelected()) << n;

  // Drops the selection of all three tracks left by the first dialog, so that the next one works
  // on track 1 alone.
  doc->sequence.DeselectAll();
  doc->sequence.SelectTracks(1, 1, 0x1);
  PushModalScript([](QDialog& d) {
    Type(Find<QLineEdit>(d, 21017), "50");
    Leave(Find<QLineEdit>(d, 21017));
    Button(d, 1)->click();
  });
  EXPECT_EQ(doc->RunVelocityDuration(nullptr), 1);
  for (CNoteEvent* n : Notes(*doc)) EXPECT_EQ(n->GetVelocity(), 50);

  doc->selStart = 0;
  doc->sequence.SelectTracks(1, 1, 0x1);
  ASSERT_EQ(doc->sequence.CopySelection(0), 1);
  PushModalScript([](QDialog& d) {
    Find<QAbstractButton>(d, 20997)->click();  // "Add to existing events"
    Type(Find<QLineEdit>(d, 21001), "2");
    Type(Find<QLineEdit>(d, 20993), "768");
    Leave(Find<QLineEdit>(d, 20993));
    Button(d, 1)->click();
  });
  EXPECT_EQ(doc->PasteSpecial(nullptr, 1), 2);
  // The two original notes stay, and two repetitions of the two copied notes join them: 2 + 2 * 2
  // = 6.
  EXPECT_EQ(Notes(*doc).size(), 6u);
}

TEST_F(DialogServicesTest, ProgramChangeMetronomeAndMidiDevicesReachTheSongAndTheEngine) {
  CMidDoc* doc = NewSong({0});
  auto* roll = Open(*doc, std::make_unique<CMidView>(MidiDocView::kPianoRoll), 1);
  doc->selStart = 0;
  PushModalScript([](QDialog& d) {
    Find<QComboBox>(d, 21015)->setCurrentIndex(10);
    // Changing the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so it is emitted by hand for handlers that listen to it.
    emit Find<QComboBox>(d, 21015)->activated(10);
    Button(d, 1)->click();
  });
  EXPECT_EQ(doc->RunProgramChangeDialog(roll), 1);
  EXPECT_EQ(doc->sequence.GetTrack(1)->FindProgramChange(0, 0, nullptr), 10);

  // The metronome settings are global to the process, so they are reset before the dialog and
  // again afterwards, keeping the starting lead-in of 2 independent of the order in which tests
  // run.
  TheMetronomeSettings() = MetronomeSettings();
  sent.clear();
  PushModalScript([](QDialog& d) {
    EXPECT_EQ(Find<QLineEdit>(d, 21036)->text(), "2");
    Find<QCheckBox>(d, 21035)->click();  // "Synchro On" zeroes the lead-in
    Button(d, 1)->click();
  });
  EXPECT_EQ(doc->RunMetronomeSettings(), 1);
  EXPECT_EQ(TheMetronomeSettings().leadIn, 0);
  // Searches the whole record because other messages may be sent around this one. The top byte,
  // 0x92, names the command and the remaining bits carry the value.
  EXPECT_NE(std::find(sent.begin(), sent.end(), 0x92000000u), sent.end()) << "the timer's lead-in, 0";
  TheMetronomeSettings() = MetronomeSettings();

  // Midi devices: the inputs of the new mask are opened and the engine hears the outputs.
  CaptureMidiDevices devices{2, 2};
  // Declared after devices, so the previous service is back in place before the capture object is
  // destroyed.
  ScopedService<MidiDevices> installed{SetMidiDevices, &devices};
  // The tables are global and are about to be refilled from the two fake inputs and outputs, so a
  // copy is kept to restore at the end.
  const MidiDeviceTables saved = TheMidiDeviceTables();
  FillMidiDeviceTables();
  sent.clear();
  PushModalScript([](QDialog& d) {
    auto* inputs = Find<QListWidget>(d, 20977);
    if (inputs->count() != 2) {
      ADD_FAILURE() << "two inputs were expected, not " << inputs->count();
      return d.reject();
    }
    inputs->item(1)->setSelected(true);
    Button(d, 1)->click();
  });
  doc->OnPlaybackMidiDevices();
  EXPECT_TRUE(devices.IsInputOpen(1));
  // Input 1 corresponds to bit 1 of the mask, value 2. The other bits are masked off, so this
  // makes no claim about input 0.
  EXPECT_EQ(doc->recorder().input_mask() & 2u, 2u);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back() >> 24, 0x99u);
  // The inputs are closed while the fake devices are still installed, since it was those that were
  // opened.
  CloseMidiInputs();
  TheMidiDeviceTables() = saved;
}

TEST_F(DialogServicesTest, NewViewOffersTheTracksAndOpensWhatIsChosen) {
  CMidDoc* doc = NewSong({0});
  PushModalScript([](QDialog& d) {
    auto* type = Find<QComboBox>(d, 20889);
    EXPECT_EQ(type->currentIndex(), 2);  // no active view: the overview
    type->setCurrentIndex(1);
    // As with the program list, the index change alone would not emit activated.
    emit type->activated(1);
    auto* tracks = Find<QListWidget>(d, 20890);
    if (tracks->count() != 4) {  // the event list shows track 0; the new-track row
      ADD_FAILURE() << "four rows were expected, not " << tracks->count();
      return d.reject();
    }
    // The tracks come first, so row 2 is track 2, and the view found below must be showing that
    // track.
    tracks->setCurrentRow(2);
    Button(d, 1)->click();
  });
  EXPECT_EQ(doc->OpenMidiView(false, 0, 127), 1);
  EXPECT_NE(doc->FindView(2, 2), nullptr);
  // From the overview a piano roll is offered for the selected track, else the first with notes.
  EXPECT_EQ(doc->PianoRollPresetTrack(), 1);
  doc->sequence.GetTrack(0)->SetSelected(true);  // the tempo track is not offered
  doc->sequence.GetTrack(2)->SetSelected(true);
  EXPECT_EQ(doc->PianoRollPresetTrack(), 2);
}

TEST_F(DialogServicesTest, MeasureSettingsAreAppliedToTheMapTheSongAndThePlayRange) {
  CMidDoc* doc = NewSong({0});
  ASSERT_GE(doc->measureMap.GetCount(), 8);
  auto* roll = Open(*doc, std::make_unique<CMidView>(MidiDocView::kPianoRoll), 1);
  // d. s. on measure 5 (index 4) through the ruler's dialog.
  PushModalScript([](QDialog& d) {
    EXPECT_EQ(Find<QLineEdit>(d, 20959)->text(), "120");
    Find<QAbstractButton>(d, 1065)->click();  // Jump
    Find<QAbstractButton>(d, 1075)->click();  // d. s.
    Find<QAbstractButton>(d, 20976)->click();  // Punch in
    Button(d, 1)->click();
  });
  EXPECT_TRUE(RunMeasureSettingsDialog(*roll, 4));
  // The jump chosen for index 4 is stored in the map entry after it, index 5, while entry 4 stays
  // without one. Code that reads or moves jump marks has to allow for this shift.
  EXPECT_EQ(doc->measureMap.GetAt(5)->jumpTarget, CMeasureEvent::kDalSegno);
  EXPECT_EQ(doc->measureMap.GetAt(4)->jumpTarget, CMeasureEvent::kNoJump);
  // Punch in, by contrast, refers to the measure itself: the play range begins at the start of
  // index 4.
  EXPECT_EQ(doc->playStart, doc->measureMap.GetStart(4));

  // A new 3/4 and tempo at measure 3 are one undo group.
  MeasureSettingsValues shown = MeasureSettingsOf(*doc, 2);
  EXPECT_EQ(shown.tempo, 120);
  EXPECT_TRUE(MeasureSettingsOf(*doc, 4).punchIn);
  // Starts as a copy of the values shown, so the meter and the tempo are the only differences
  // handed to ApplyMeasureSettings.
  MeasureSettingsValues chosen = shown;
  // The index is one less than the number of beats: 2 gives three beats, and so a measure of 3 *
  // 96 = 288 ticks.
  chosen.numeratorIndex = 2;
  chosen.tempo = 60;
  ApplyMeasureSettings(*doc, 2, shown, chosen);
  EXPECT_EQ(doc->measureMap.GetBeats(2), 3);
  EXPECT_EQ(doc->measureMap.GetLength(2), 288);
  EXPECT_EQ(MeasureSettingsOf(*doc, 2).tempo, 60);
  EXPECT_EQ(doc->measureMap.GetAt(5)->jumpTarget, CMeasureEvent::kDalSegno);  // the marks stay
  doc->OnEditUndo();
  doc->UpdateUsedAreaEnd();
  EXPECT_EQ(doc->measureMap.GetBeats(2), 4);
  EXPECT_EQ(MeasureSettingsOf(*doc, 2).tempo, 120);

  // Punch out before the start clears the start.
  shown = MeasureSettingsOf(*doc, 1);
  chosen = shown;
  chosen.punchOut = true;
  ApplyMeasureSettings(*doc, 1, shown, chosen);
  // Measure 2 ends before measure 5, where the earlier punch in had put the start. A start behind
  // the new end cannot stand, so playStart goes to INT_MAX, which marks it as unset.
  EXPECT_EQ(doc->playEnd, doc->measureMap.GetEnd(1));
  EXPECT_EQ(doc->playStart, INT_MAX);
}

TEST_F(DialogServicesTest, TheEventListsTransportCommandsAreThePianoRolls) {
  CMidDoc* doc = NewSong({0});
  auto* roll = Open(*doc, std::make_unique<CMidView>(MidiDocView::kPianoRoll), 1);
  auto* list = Open(*doc, std::make_unique<CElstView>(), 1);
  // For each id the two views must agree on enabled state and check mark, and the event list must
  // answer the Query pass itself, so equal states cannot come merely from a command it does not
  // handle.
  for (const unsigned id : {22425u, 22426u, 32924u, 22439u, 22440u}) {
    EXPECT_EQ(State(*list, id), State(*roll, id)) << id;
    ASSERT_TRUE(list->OnCmdMsg(id, CommandTarget::Pass::Query, nullptr)) << id;
  }
  // The starting values are read instead of assumed, because the commands toggle: the test asks
  // only that each one flips.
  const bool loop = doc->GetLoop(), solo = doc->player().solo;
  list->OnCmdMsg(22425, CommandTarget::Pass::Execute, nullptr);
  list->OnCmdMsg(22426, CommandTarget::Pass::Execute, nullptr);
  EXPECT_NE(doc->GetLoop(), loop);
  EXPECT_NE(doc->player().solo, solo);
  // Executed through the list, yet the piano roll shows the same check mark, as the loop state is
  // kept in the document both views share.
  EXPECT_EQ(State(*list, 22425), State(*roll, 22425));
  // The piano roll's Mini Console shows or hides the small console.
  const int mini = doc->miniConsoleShown;
  roll->OnCmdMsg(32873, CommandTarget::Pass::Execute, nullptr);
  EXPECT_NE(doc->miniConsoleShown, mini);
  EXPECT_EQ(State(*roll, 32873).second, doc->miniConsoleShown ? 1 : 0);
}

}  // namespace
