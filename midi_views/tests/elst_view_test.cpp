/*
 * Exercises the MIDI event list and the track overview against a document opened through a
 * template that the fixture registers. All tests but the key signature one build the same small
 * song, attach a view to its document, and send it command ids through OnCmdMsg or hints through
 * OnUpdate. They then read back rows, selection, enabled states or drawing limits. Commands that
 * open a dialog block until it is answered, so the answer has to be queued before the command is
 * sent. The current document and the template lookup are global state that the fixture sets up and
 * clears again.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <climits>
#include <cstdlib>
#include <memory>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/event_columns.h"
#include "midi/model/midi_track.h"
#include "midi/model/song_time.h"
#include "midi/model/note_event.h"
#include "midi_views/elst_view.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/mid_list_box.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/midi_frames.h"
#include "midi_views/over_view.h"
#include "midi_views/track_labels.h"
#include "midi_views/widgets/midi_edit_dlgs.h"
#include "midi_views/widgets/midi_pickers.h"
#include "midi_views/widgets/new_event_dlg.h"
#include "platform/docview/doc_template.h"
#include "platform/ui/testing/dialog_answers.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/modal.h"

namespace {

// Answers the next Create New Event dialog with a kind and subtype, by their string ids.
void AnswerNewEvent(int type, int subtype) {
  // The lambda copies type and subtype because it runs later, when the command opens the dialog
  // and this function has already returned.
  AnswerDialog<CNewEventDlg>([type, subtype](CNewEventDlg& d) {
    EXPECT_EQ(d.type, CNewEventDlg::kProgramChange);  // the preset
    d.type = type;
    d.subtype = subtype;
    // With true the command goes on to insert the event, which the test then finds at the list's
    // caret.
    return true;
  });
}

// Fixture that owns the template and the views a test opens. The documents hold these views
// without owning them, so a view has to be detached before it is freed.
class ElstViewTest : public ::testing::Test {
 protected:
  ElstViewTest() {
    // The three factories make the document, its frame and its view, so opening a document through
    // this template gives a CMidDoc that tests can cast to.
    overview_ = std::make_unique<DocTemplate>(20753, [] { return new CMidDoc; }, [] { return new CMidiChildWnd; },
                                              [] { return NewMidiView(MidiDocView::kOverview); });
    // Only bit 2 has a template here; other bits get null. The function captures this, so it has
    // to be cleared before the fixture is gone.
    CMidDoc::TemplateOf() = [this](unsigned bit) -> DocTemplate* { return bit == 2 ? overview_.get() : nullptr; };
  }
  // The order matters. Views are detached while their documents still exist, then freed, and only
  // then are the documents closed. Qt objects released with deleteLater need their posted events
  // sent by hand, as no event loop runs here. The two globals are reset last so that the next test
  // does not reach a dead fixture.
  ~ElstViewTest() override {
    for (auto& v : views_) v->GetDocument()->RemoveView(v.get());
    views_.clear();
    overview_->CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CMidDoc::TemplateOf() = nullptr;
    SetCurrentMidDoc(nullptr);
  }
  // Tracks 0-2; track 1: notes at 0 and 96, a control change, a program change, a pitch bend and
  // channel pressure; track 2: one note.
  CMidDoc* NewSong() {
    auto* doc = dynamic_cast<CMidDoc*>(overview_->OpenDocumentFile(QString(), false));
    if (!doc) return nullptr;
    SetCurrentMidDoc(doc);
    // Comes before the notes and events below, which look up tracks 1 and 2 by index.
    doc->sequence.EnsureTrack(true, 2, false, false);
    AddNote(*doc, 1, 0, 60, 3);
    AddNote(*doc, 1, 96, 62, 3);
    AddNote(*doc, 2, 0, 50, 0);
    CMidiTrack* t = doc->sequence.GetTrack(1);
    t->InsertControlChange(3, 10, 7, 100);
    t->InsertProgramChange(3, 20, 5);
    // Both events are set to tick 30 and so land at the same time. They are made on the heap, and
    // Free gives each one up after its insertion.
    for (CMidiEvent* e : std::initializer_list<CMidiEvent*>{new CPitchBendEvent(3, 0, 64), new CChannelPressureEvent(3, 9)}) {
      e->set_delta(30);
      e->InsertIntoTrackAtTime(t);
      e->Free();
    }
    return doc;
  }
  // Merges a note-on with a duration into a track, which leaves a note-on and a partner note-off
  // 48 ticks later. One call therefore adds two events, and deleting the note takes two away.
  static void AddNote(CMidDoc& doc, int track, int32_t at, int pitch, int channel) {
    SetCurrentMidDoc(&doc);
    CNoteEvent n(true, 255);
    n.SetPitch(pitch);
    n.SetVelocity(100);
    n.SetChannel(channel);
    // The delta serves as an absolute tick here: a note merged with 96 * 40 is later found by a
    // GetTime of 3840.
    n.set_delta(at);
    MidiMergeRecord m;
    m.track = doc.sequence.GetTrack(track);
    m.duration = 48;
    n.MergeIntoTrack(m);
  }
  // Attaches the view to the document before choosing the track and running the first update,
  // because both need the song. The returned pointer belongs to views_ and stays valid until the
  // fixture is destroyed.
  CElstView* Open(CMidDoc& doc, int track) {
    auto view = std::make_unique<CElstView>();
    doc.AddView(view.get());
    view->resize(700, 400);
    view->ShowTrack(track, 1, 0);
    view->OnInitialUpdate();
    views_.push_back(std::move(view));
    return static_cast<CElstView*>(views_.back().get());
  }
  // Gives column 0 of the rows in their order, so comparing two results shows rows that were
  // added, removed or moved.
  static std::vector<std::string> Kinds(CElstView& view) {
    std::vector<std::string> kinds;
    for (CMidiEvent* e : view.List().Model().Rows()) kinds.push_back(e->GetColumnText(0));
    return kinds;
  }
  // Counts only rows that pass the list's filter. The argument may combine several kinds: 0x1E4
  // counts a row that matches one of its bits.
  static int CountKind(CElstView& view, uint32_t bit) {
    int n = 0;
    for (CMidiEvent* e : view.List().Model().Rows()) n += e->IsInKindMask(bit);
    return n;
  }

  // TemplateOf hands this out as a raw pointer, so it has to outlive the documents opened from it.
  std::unique_ptr<DocTemplate> overview_;
  // Held as the base type so that event lists and overviews share one teardown.
  std::vector<std::unique_ptr<View>> views_;
};

TEST_F(ElstViewTest, TheFiltersShowTheirKinds) {
  CMidDoc* doc = NewSong();
  CElstView* view = Open(*doc, 1);
  CMidListBox& list = view->List();
  // 0x7FFD has bits 0 to 14 set except bit 1, and box 1 is the one found unchecked.
  EXPECT_EQ(list.kindMask, 0x7FFDu);
  EXPECT_FALSE(view->FilterBox(1)->isChecked());  // Notes Off hidden by default
  EXPECT_EQ(CountKind(*view, kKindNoteOn), 2);
  EXPECT_EQ(CountKind(*view, kKindNoteOff), 0);
  // Control takes control, program, pressure and pitch-bend rows out at once.
  struct Case {
    int box;
    bool on;
    uint32_t kinds;
    int rows;
  };
  // The cases run in order on one view, each starting from the state the last one left. 0x1E4 sets
  // bits 2, 5, 6, 7 and 8; NewSong put one control change, one program change, one pitch bend and
  // one pressure event in track 1, hence 4 rows once box 2 is on again.
  const Case cases[] = {{2, false, 0x1E4, 0}, {2, true, 0x1E4, 4}, {1, true, kKindNoteOff, 2}, {0, false, kKindNoteOn, 0}};
  for (const Case& c : cases) {
    view->OnFilter(c.box, c.on);
    EXPECT_EQ(CountKind(*view, c.kinds), c.rows) << c.box << c.on;
    // OnFilter is called directly and not by a click, so this shows that it also brings the check
    // box into line.
    EXPECT_EQ(view->FilterBox(c.box)->isChecked(), c.on);
  }
}

TEST_F(ElstViewTest, SelectingANoteOnSelectsItsNoteOffAndDeletingItTakesBoth) {
  CMidDoc* doc = NewSong();
  CElstView* view = Open(*doc, 1);
  CMidListBox& list = view->List();
  // The note-off needs a visible row, or there would be no second index to find in the selection.
  view->OnFilter(1, true);
  int noteOn = -1;
  for (int i = 0; i < list.Model().rowCount(); ++i)
    if (list.Model().EventAt(i)->IsNoteOn() && list.Model().EventAt(i)->GetPitch() == 62) noteOn = i;
  // Still -1 if no row matched; stops before it is used as a row number.
  ASSERT_GE(noteOn, 0);
  list.SelectOnlyRow(noteOn);
  const QModelIndexList rows = list.selectionModel()->selectedIndexes();
  ASSERT_EQ(rows.size(), 2);
  CMidiEvent* on = list.Model().EventAt(noteOn);
  EXPECT_TRUE(on->IsSelected());
  EXPECT_TRUE(on->GetPartner()->IsSelected());
  // With Notes Off hidden again, deleting the note-on row removes its note-off.
  view->OnFilter(1, false);
  // Counted in the track and not in the list, since the hidden note-off has no row: the list loses
  // one row while the track loses two events.
  const int before = doc->sequence.GetTrack(1)->events().GetCount();
  // Hiding the note-offs shifted the rows, so the old row number may be wrong. The event pointer
  // still names the same note, and its row is looked up again.
  list.SelectOnlyRow(list.FindItem(on, 0));
  view->OnCmdMsg(20905, CommandTarget::Pass::Execute, nullptr);
  EXPECT_EQ(doc->sequence.GetTrack(1)->events().GetCount(), before - 2);
  EXPECT_EQ(CountKind(*view, kKindNoteOn), 1);
  // One undo brings the note back, so the deletion of both events counts as a single step.
  doc->OnEditUndo();
  EXPECT_EQ(CountKind(*view, kKindNoteOn), 2);
}

TEST_F(ElstViewTest, HintsForAnotherTrackChangeNothing) {
  CMidDoc* doc = NewSong();
  CElstView* view = Open(*doc, 1);
  const std::vector<std::string> before = Kinds(*view);
  AddNote(*doc, 2, 200, 70, 0);  // tells the views with hint 23 for track 2
  CMidiUpdateHint other;
  other.track = 2;
  // Repeats the hint by hand with track 2 while the view shows track 1; the track in the hint
  // decides whether the rows are read again.
  view->OnUpdate(nullptr, kHintEventsInserted, &other);
  EXPECT_EQ(Kinds(*view), before);
  AddNote(*doc, 1, 300, 70, 3);
  CMidiUpdateHint own;
  own.track = 1;
  view->OnUpdate(nullptr, kHintEventsInserted, &own);
  // Two notes from NewSong and the one at tick 300 make three.
  EXPECT_EQ(CountKind(*view, kKindNoteOn), 3);
}

TEST_F(ElstViewTest, ScrollWhenPlayingPutsTheSoundingNoteOnTop) {
  CMidDoc* doc = NewSong();
  // With the note NewSong puts at 0, track 2 has a note every 96 ticks up to 7680, far more rows
  // than the view can show at once.
  for (int i = 0; i < 80; ++i) AddNote(*doc, 2, 96 * (i + 1), 60 + i % 12, 0);  // each 48 ticks long
  CElstView* view = Open(*doc, 2);
  CMidListBox& list = view->List();
  // Reads the top row from the pixel just inside the list's corner, so it follows real scrolling
  // and not a stored number.
  const auto top = [&list] { return list.indexAt(QPoint(1, 1)).row(); };
  // Searches by start time because other events may hold rows too, so the note's number need not
  // be its row.
  const auto rowOfNoteAt = [&list](int32_t time) {
    for (int i = 0; i < list.Model().rowCount(); ++i)
      if (list.Model().EventAt(i)->IsNoteOn() && list.Model().EventAt(i)->GetTime() == time) return i;
    return -1;
  };
  // A position hint carries the play time in the track field of the record, not a track number.
  const auto position = [&](int32_t time) {
    CMidiUpdateHint record;
    record.track = time;
    view->OnUpdate(nullptr, kHintPosition, &record);
  };
  ASSERT_EQ(top(), 0);
  position(40 * 96);  // the flag is off
  EXPECT_EQ(top(), 0);
  list.scrollWhenPlaying = true;
  // (position, note whose row becomes the top row): a note counts until it ends.
  const std::pair<int32_t, int32_t> cases[] = {{40 * 96, 40 * 96}, {40 * 96 + 48, 40 * 96}, {40 * 96 + 49, 41 * 96},
                                               {20 * 96 + 10, 20 * 96}};
  // The note at 3840 ends at 3888. At 3888 it still counts, at 3889 the next note at 3936 takes
  // the top row. The last case goes back to 1930, inside the note at 1920, so the list has to
  // scroll up as well as down.
  for (const auto& [time, note] : cases) {
    position(time);
    EXPECT_EQ(top(), rowOfNoteAt(note)) << time;
  }
  // No play position, or none left to reach, leaves the list where it is.
  for (const int32_t time : {int32_t(INT_MAX), int32_t(200 * 96)}) {
    position(time);
    // The last note ends at 7728, so 19200 has no note left to reach. Both times keep the row of
    // the last case above.
    EXPECT_EQ(top(), rowOfNoteAt(20 * 96)) << time;
  }
}

TEST_F(ElstViewTest, ANewEventTakesTheEditedEventsTimeAndChannel) {
  CMidDoc* doc = NewSong();
  CElstView* view = Open(*doc, 1);
  CMidListBox& list = view->List();
  int row = -1;
  for (int i = 0; i < list.Model().rowCount(); ++i)
    if (list.Model().EventAt(i)->GetPitch() == 62 && list.Model().EventAt(i)->IsNoteOn()) row = i;
  ASSERT_GE(row, 0);
  list.SelectOnlyRow(row);
  AnswerNewEvent(CNewEventDlg::kControlChange, CNewEventDlg::kFirstController + 64);
  // Command 20901 opens the dialog answered above and inserts before returning, so the result can
  // be read at once from the caret.
  view->OnCmdMsg(20901, CommandTarget::Pass::Execute, nullptr);
  CMidiEvent* made = list.CaretEvent();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsInKindMask(kKindControl));
  EXPECT_EQ(made->GetTime(), 96);
  EXPECT_EQ(made->GetChannel(), 3);
  EXPECT_TRUE(made->IsController(64));
  // A track name goes to the track's start.
  AnswerNewEvent(CNewEventDlg::kMetaEvent, CNewEventDlg::kFirstMeta + 0x03);
  // Whichever event at tick 96 holds this row now, its time is not 0, so the 0 expected below
  // cannot be taken from the selection.
  list.SelectOnlyRow(row);
  view->OnCmdMsg(20901, CommandTarget::Pass::Execute, nullptr);
  ASSERT_NE(list.CaretEvent(), nullptr);
  EXPECT_EQ(list.CaretEvent()->GetTime(), 0);
}

TEST_F(ElstViewTest, PagingStopsAtTheEndsAndTrackZeroCannotBeDeleted) {
  CMidDoc* doc = NewSong();
  CElstView* view = Open(*doc, 0);
  // Runs the update pass only, which asks whether a command is available without carrying it out.
  auto enabled = [&](unsigned id) {
    CmdUI ui(id);
    view->OnCmdMsg(id, CommandTarget::Pass::Update, &ui);
    return ui.Enabled();
  };
  // On track 0 there is nothing to page back to, and deleting the track is off.
  EXPECT_FALSE(enabled(32807));
  EXPECT_TRUE(enabled(32808));
  EXPECT_FALSE(enabled(22460));
  EXPECT_FALSE(view->Button(32807)->isEnabled());
  // Two steps go from track 0 to track 2, the last one, where paging on is off and deletion is
  // allowed.
  view->OnCmdMsg(32808, CommandTarget::Pass::Execute, nullptr);
  view->OnCmdMsg(32808, CommandTarget::Pass::Execute, nullptr);
  EXPECT_EQ(view->GetDisplayTrack(), 2);
  EXPECT_FALSE(enabled(32808));
  EXPECT_FALSE(view->Button(32808)->isEnabled());
  EXPECT_TRUE(enabled(32807));
  EXPECT_TRUE(enabled(22460));
  EXPECT_EQ(CountKind(*view, kKindNoteOn), 1);
}

TEST_F(ElstViewTest, TheKeySignatureEditorMapsItsEntriesToKeys) {
  CKeySignatureCombo combo;
  combo.Fill();
  ASSERT_EQ(combo.count(), 15);
  const struct {
    int key;
    const char* text;
  } cases[] = {{-2, "2 b"}, {0, "C"}, {7, "7 #"}, {-7, "7 b"}};
  // The index is the key plus 7: seven flats at 0, C at 7, two flats at 5 and seven sharps at 14.
  for (const auto& c : cases) EXPECT_EQ(combo.itemText(c.key + 7), c.text);
}

// Draws one note of a tick and a key's height in every band, as the model's drawing would.
struct TinyNotes : MidiDrawingService {
  // One rectangle per DrawTrackEvents call, so its size also tells how many bands were drawn.
  std::vector<RECT> drawn;
  void DrawRuler(CMidView&, CMidDC&, const RECT&) override {}
  void DrawGrid(CMidView&, CMidDC&, const RECT&) override {}
  void DrawTrackEvents(CMidView&, CMidDC& dc, int, const RECT&) override {
    RECT out{};
    // The call writes the rectangle it really drew, in device pixels, to out; the minimum size is
    // measured there.
    dc.DrawRectangleLP(RECT{0, 1, 1, 0}, &out);
    drawn.push_back(out);
  }
};

TEST_F(ElstViewTest, OverviewDrawsShortNotesAtLeastFourPixelsWideAndHigh) {
  CMidDoc* doc = NewSong();
  TinyNotes drawing;
  auto owned = std::make_unique<COverView>();
  COverView* view = owned.get();
  view->UseDrawing(drawing);
  doc->AddView(view);
  views_.push_back(std::move(owned));
  view->resize(600, 300);
  view->OnInitialUpdate();
  view->Render();
  // Two bands, for tracks 1 and 2; track 0 has none until it is asked for.
  ASSERT_EQ(drawing.drawn.size(), 2u);
  for (const RECT& r : drawing.drawn) {
    EXPECT_GE(r.right - r.left, 4);
    // The absolute value allows for top and bottom coming out in either order after the mapping.
    EXPECT_GE(std::abs(r.bottom - r.top), 4);
  }
}

TEST_F(ElstViewTest, OverviewShowsTrackZeroOnlyWhenAskedAndScalesAnEmptyRange) {
  CMidDoc* doc = NewSong();
  // A precondition: the band count of 2 below relies on track 0 being the tempo track.
  ASSERT_TRUE(doc->sequence.track0IsTempo);
  auto owned = std::make_unique<COverView>();
  COverView* view = owned.get();
  doc->AddView(view);
  views_.push_back(std::move(owned));
  view->resize(600, 300);
  view->OnInitialUpdate();
  EXPECT_EQ(view->BandCount(), 2);
  view->OnCmdMsg(32895, CommandTarget::Pass::Execute, nullptr);
  EXPECT_EQ(view->BandCount(), 3);
  view->Render();
  ASSERT_EQ(view->Bands().size(), 3u);
  EXPECT_EQ(view->Bands()[0].track, 0);
  // The scale counts 128 units a key from key 60. The lowest note, 50, gives -1280; the highest,
  // 62, gives 256 and one more key for its own height, 384.
  EXPECT_EQ(view->LogYMin(), (50 - 60) * 128);
  EXPECT_EQ(view->LogYMax(), (62 - 60) * 128 + 128);
  // A note added and told to the views widens the scale at the next drawing.
  AddNote(*doc, 2, 48, 72, 0);
  CMidiUpdateHint added;
  added.track = 2;
  doc->NotifyViews(nullptr, kUpdateEventsInserted, &added);
  view->Render();
  EXPECT_EQ(view->LogYMax(), (72 - 60) * 128 + 128);
  // Scrolled far past the notes: keys 51 to 68.
  view->ScrollToTime(384 * 200);
  view->Render();
  EXPECT_EQ(view->LogYMin(), (51 - 60) * 128);
  EXPECT_EQ(view->LogYMax(), (68 - 60) * 128 + 128);
  // Delete Track: enabled for one selected track from 1 on, never with two.
  auto enabled = [&] {
    CmdUI ui(22460);
    view->OnCmdMsg(22460, CommandTarget::Pass::Update, &ui);
    return ui.Enabled();
  };
  doc->sequence.TrackRowClick(1, 0, false);
  EXPECT_TRUE(enabled());
  // The 8 makes this click add track 2 to the selection, where the click before it selected track
  // 1 alone.
  doc->sequence.TrackRowClick(2, 8, false);
  EXPECT_FALSE(enabled());
}

// Note rows show their duration, pitch and velocity; Instrument Settings runs from the overview for
// all tracks and from the event list for its track's channel; Options/Track... runs Track Properties
// of the list's track.
TEST_F(ElstViewTest, NoteRowsAndTheSettingsDialogsOfTheViews) {
  CMidDoc* doc = NewSong();
  ASSERT_NE(doc, nullptr);
  CElstView* list = Open(*doc, 1);
  // The time format is global; it is saved here and put back below so that later tests see the
  // same setting.
  const int format = MidiTimeDisplayFormat();
  SetMidiTimeDisplayFormat(kTimeTicks);
  SetVelocityDisplayMode(0);
  CMidiEvent* note = nullptr;
  for (CMidiEvent* e : list->List().Model().Rows())
    if (e->IsNote() && e->IsNoteOn()) note = note ? note : e;
  ASSERT_NE(note, nullptr);
  // These are the values AddNote gave: 48 ticks long, key 60, which reads as C-5, and velocity
  // 100.
  EXPECT_EQ(note->GetColumnText(3), "48");
  EXPECT_EQ(note->GetColumnText(4), "C-5");
  EXPECT_EQ(note->GetColumnText(5), "100");
  SetMidiTimeDisplayFormat(format);

  std::vector<QString> titles;
  // Notes the title and then cancels, so the dialog closes without anyone at the screen.
  const auto rejectDialog = [&titles](QDialog& d) {
    titles.push_back(d.windowTitle());
    d.reject();
  };
  auto owned = std::make_unique<COverView>();
  COverView* overview = owned.get();
  doc->AddView(overview);
  views_.push_back(std::move(owned));
  overview->OnInitialUpdate();
  PushModalScript(rejectDialog);
  EXPECT_TRUE(overview->OnCmdMsg(22468, CommandTarget::Pass::Execute, nullptr));
  // Pushed again because each script answers one dialog.
  PushModalScript(rejectDialog);
  EXPECT_TRUE(list->OnCmdMsg(22468, CommandTarget::Pass::Execute, nullptr));
  EXPECT_EQ(titles, (std::vector<QString>{"INSTRUMENT SETTINGS", "INSTRUMENT SETTINGS"}));
  std::vector<int> tracks;
  // The comma expression stores the track and then yields false as the answer.
  AnswerDialog<CTrackPropertiesDlg>([&tracks](CTrackPropertiesDlg& d) { return tracks.push_back(d.track), false; });
  EXPECT_TRUE(list->OnCmdMsg(22419, CommandTarget::Pass::Execute, nullptr));
  // A single entry shows that the dialog opened once, and for the track the list displays.
  EXPECT_EQ(tracks, std::vector<int>{1});
}

}  // namespace
