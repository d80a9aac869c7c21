// The MIDI document's side of its windows: the notification of its views, the windows of a new or
// loaded song, the New View choice and the frame titles.
#include <QMdiArea>
#include <QPointer>
#include <algorithm>

#include "midi/engine/midi_player.h"
#include "midi/model/midi_track.h"
#include "midi_views/mid_doc.h"
#include "midi_views/console_track_rows.h"
#include "midi_views/playback_console.h"
#include "midi_views/mid_view.h"
#include "midi_views/midi_frames.h"
#include "midi_views/midi_view_services.h"
#include "platform/docview/app_base.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/resources.h"
#include "playback/score_transport.h"
#include "score/model/score_store.h"

namespace {

constexpr unsigned kOverviewTitle = 24706;
constexpr unsigned kKaraokeTitle = 24749;
constexpr unsigned kCantCreateView = 24676;
constexpr unsigned kErrorCaption = 24642;
// Marks a frame that CloseFrames has hidden but that Qt has not deleted yet. Until then its views
// can still turn up in Views(), so searches must skip them.
constexpr const char* kClosingProperty = "midiFrameClosing";
// Template bit of each view kind (1 piano roll, 2 event list, 3 overview, 4 karaoke).
constexpr unsigned kTemplateOfKind[5] = {0, 4, 8, 2, 16};
constexpr int kTrackNameFlags = 7;
constexpr int kMaxFrameName = 128;

bool FrameClosing(const MdiChildFrame* frame) { return frame && frame->property(kClosingProperty).toBool(); }

// Several views can sit in one frame, so a frame is added only once. Null frames and frames
// already closing are left out.
void AddOnce(std::vector<MdiChildFrame*>& frames, MdiChildFrame* frame) {
  if (frame && !FrameClosing(frame) && std::find(frames.begin(), frames.end(), frame) == frames.end())
    frames.push_back(frame);
}

// Gives an empty text for 127 or a missing track; SetFrameTitle then shows the document title
// alone.
QString TrackTitle(const CMidiSequence& song, int track) {
  const CMidiTrack* t = track == 127 ? nullptr : song.GetTrack(track);
  return t ? QString::fromStdString(t->GetName(kTrackNameFlags)).left(kMaxFrameName) : QString();
}

// Uses the first measure's length, or a whole note when there is no usable measure: a first
// measure of 1440 ticks gives 28800, and 1920 ticks without a map give 38400.
int32_t TwentyMeasures(const CMidDoc& doc) {
  const int length = doc.measureMap.GetCount() > 0 ? doc.measureMap.GetLength(0) : 0;
  return 20 * (length > 0 ? length : doc.wholeNoteTicks);
}

// A new window takes three quarters of the MDI client, as new child windows do by default.
void GiveDefaultSize(MdiChildFrame* frame) {
  if (QMdiArea* area = frame ? frame->mdiArea() : nullptr) frame->resize(area->width() * 3 / 4, area->height() * 3 / 4);
}

}  // namespace

// Returns the active window's view only if it belongs to the current MIDI document. A window of
// another document, or no window, gives null.
View* GetActiveMidView() {
  auto* doc = dynamic_cast<CMidDoc*>(CurrentMidDoc());
  MainFrameBase* main = AppBase::Get() ? AppBase::Get()->MainFrame() : nullptr;
  MdiChildFrame* frame = main ? main->MDIGetActive() : nullptr;
  if (!doc || !frame) return nullptr;
  View* view = frame->GetActiveView();
  return view && view->GetDocument() == doc ? view : nullptr;
}

void CMidDoc::ViewObserver::OnDetachTrackers(CMidiObject& object) { DetachObjectTrackers(object); }

void CMidDoc::ViewObserver::OnConsoleNotify(int code, uint32_t value) {
  // The consoles are shared between documents, so changes in a document that is not current must
  // not reach them.
  if (CurrentMidiDocBase() == &doc_) NotifyConsoleWindows(code, value);
}

void CMidDoc::ViewObserver::OnRefreshConsoleRows(int code, int track, int channel) {
  if (CurrentMidiDocBase() != &doc_) return;
  // Row updates by track name their codes with channel 255; the others give a key and columns.
  if (channel == 255 && (code == 9 || code == 10 || code == 13 || code == 26))
    UpdateConsoleTrackRows(code, 0, 0, track, 255);
  else
    UpdateConsoleRowsByChannel(static_cast<uint16_t>(code), track, channel);
}

void CMidDoc::ViewObserver::OnSyncConsoleRowChannel(int track, int slot) {
  if (CurrentMidiDocBase() == &doc_) SyncConsoleRowChannel(track, slot, 2, 14);
}

void CMidDoc::ViewObserver::OnViewUpdate(void* sender, int code, const CMidiUpdateHint* hint) {
  doc_.DeliverViewUpdate(sender, code, hint);
}

int CMidDoc::NotifyViews(void* sender, int hint, const CMidiUpdateHint* record) {
  MidiDocumentCore::NotifyViews(sender, hint, record);
  // A nonzero result tells the caller that a batch is running and that the ordinary view update
  // was held back.
  return batchUpdate;
}

// Works in a fixed order: close the windows whose track is gone, keep the closing and synced flags
// up to date, then pass the change to the views. A batch stops only the last step.
void CMidDoc::DeliverViewUpdate(void* sender, int hint, const CMidiUpdateHint* record) {
  SetCurrentMidDoc(this);
  // A deletion needs its record to name the track, and is ignored while the song is being emptied.
  // A track list update needs no record, as each view's track is looked up in the sequence.
  if ((!closing && hint == kHintTrackDeleted && record) || hint == kHintTrackList) {
    std::vector<MdiChildFrame*> frames;
    for (View* view : Views()) {
      MidiDocView* v = AsMidiDocView(view);
      if (!v) continue;
      const int kind = v->MidiViewClass();
      if (kind != MidiDocView::kPianoRoll && kind != MidiDocView::kController && kind != MidiDocView::kEventList)
        continue;
      // A view of all tracks counts as 127, so a track list update does not close it.
      const int track = v->ShowsAllTracks() ? 127 : v->GetDisplayTrack();
      const bool gone = hint == kHintTrackDeleted ? track == record->track
                                                  : track != 127 && !sequence.GetTrack(track);
      if (gone) AddOnce(frames, view->GetParentFrame());
    }
    // The frames are collected first and closed after the loop, so that Views() is not disturbed
    // while it is walked.
    CloseFrames(frames);
  }
  // Set before the tracks go, so that their deletions do not close the windows one by one. The
  // later track list update clears it and closes only windows whose track did not come back.
  if (hint == kHintEmptying) closing = 1;
  if (hint == kHintTrackList) closing = 0;
  // A change in a linked song clears the synced mark, except while busyCount is set. Selection,
  // renaming and redraw hints do not count as such changes, nor does an update without a record.
  if (IsLinked() && scoreLink.busyCount == 0 && hint > kHintSongLength && record && hint != kHintSelection &&
      hint != kHintTrackRenamed && hint != kHintRedrawAll)
    scoreLink.synced = 0;
  if (batchUpdate) return;
  UpdateAllViews(static_cast<View*>(sender), hint, const_cast<CMidiUpdateHint*>(record));
}

void CMidDoc::CloseFrames(const std::vector<MdiChildFrame*>& frames) {
  // Guarded pointers turn null if hiding one frame destroys another from the list.
  std::vector<QPointer<MdiChildFrame>> guarded(frames.begin(), frames.end());
  for (const QPointer<MdiChildFrame>& frame : guarded) {
    if (!frame || FrameClosing(frame)) continue;
    // Marked before hiding, so code that runs because of the hide already sees the frame as
    // closing.
    frame->setProperty(kClosingProperty, true);
    frame->hide();
    frame->deleteLater();  // the frame may hold the view whose change is being told
  }
}

void CMidDoc::CloseAllViewFrames() {
  std::vector<MdiChildFrame*> frames;
  for (View* view : Views()) AddOnce(frames, view->GetParentFrame());
  CloseFrames(frames);
}

void CMidDoc::RegisterLinkedPanes() {
  // Goes by index because AddView can lengthen the list during the loop. A pane added here is
  // visited in its turn, so a chain of linked panes is followed to its end. The test for a
  // document keeps a pane from being added twice.
  for (size_t i = 0; i < Views().size(); ++i)
    if (auto* view = dynamic_cast<CMidView*>(Views()[i]))
      if (CMidView* next = view->NextLinkedView(); next && !next->GetDocument()) AddView(next);
}

View* CMidDoc::FindView(int kind, int track) const {
  for (View* view : Views()) {
    MidiDocView* v = AsMidiDocView(view);
    // A frame waiting for deletion is passed over, so that the caller opens a new window instead
    // of activating one about to vanish.
    if (v && v->MidiViewClass() == kind && v->GetDisplayTrack() == track && !FrameClosing(view->GetParentFrame()))
      return view;
  }
  return nullptr;
}

void CMidDoc::SetFrameTitle(MdiChildFrame* frame, const QString& text) {
  if (!frame) return;
  SetMidiFrameTitle(frame, text.isEmpty() ? GetTitle() : GetTitle() + QStringLiteral(": ") + text);
}

void CMidDoc::SetTitle(const QString& title) {
  // The window titles are read before the base class sets the new title, so that the part after
  // the colon survives whatever that call does to the frames: "Old: Piano" becomes "New: Piano".
  std::vector<std::pair<QPointer<MdiChildFrame>, QString>> suffixes;
  for (View* view : Views())
    if (MdiChildFrame* frame = view->GetParentFrame()) suffixes.emplace_back(frame, frame->windowTitle());
  Document::SetTitle(title);
  for (const auto& [frame, text] : suffixes) {
    const qsizetype colon = text.indexOf(':');
    if (frame) SetMidiFrameTitle(frame, colon >= 0 ? title + text.mid(colon) : title);
  }
}

int CMidDoc::GetColorMode() const {
  if (!IsLinked()) return 3;
  // Only the low two bits choose the mode, and 0 there means 5: a colorMode of 6 gives 2, a
  // colorMode of 4 gives 5.
  return (colorMode & 3) ? (colorMode & 3) : 5;
}

void CMidDoc::LengthenSong(int32_t length, bool notify) {
  // The song only grows here; a shorter or equal length changes nothing and tells no one.
  if (length <= songLength) return;
  SetSongLength(length, false);
  ExtendUsedAreaEnd();
  if (!notify) return;
  NotifyViews(nullptr, kHintSongLength, nullptr);
  NotifyConsoles(kConsolePosition, 0);
}

int CMidDoc::FirstMeasureNumberOffset() const { return scoreLink.header ? scoreLink.header->firstMeasure : 0; }

// Creates or reuses the windows, then gives each single-track window its track, arranges the
// frames, and finally sets up the output and the consoles. The order matters, because the second
// step walks the windows made by the first.
int CMidDoc::SetupDocumentViews(const QString& path, bool overview, bool perTrack, bool consoles) {
  const int count = sequence.GetTrackCount();
  if (!path.isEmpty()) SetPathName(path, false);
  const std::function<DocTemplate*(unsigned)>& templates = TemplateOf();
  auto newFrame = [&](unsigned bit) -> MdiChildFrame* {
    DocTemplate* t = templates ? templates(bit) : nullptr;
    MdiChildFrame* frame = t ? t->CreateNewFrame(this) : nullptr;
    GiveDefaultSize(frame);
    // The frame gets its size before its views are initialised.
    if (frame) t->InitialUpdateFrame(frame, this, false);
    return frame;
  };
  MdiChildFrame* overviewFrame = nullptr;
  if (overview) {
    MidiDocView* first = Views().empty() ? nullptr : AsMidiDocView(Views().front());
    if (Views().empty()) {
      overviewFrame = newFrame(2);
    } else if (first && first->ShowsAllTracks()) {
      // An existing overview window is reused. If the first window shows a single track, it is
      // minimised and a new overview is made.
      overviewFrame = Views().front()->GetParentFrame();
    } else {
      if (MdiChildFrame* frame = Views().front()->GetParentFrame()) frame->showMinimized();
      overviewFrame = newFrame(2);
    }
  }
  // In a format 1 song the first track holds the tempo and gets no window: 5 tracks give 4
  // windows. The counter below starts at 1 for the same reason.
  const bool format1 = sequence.header().format == 1;
  if (perTrack)
    for (int i = format1 ? 1 : 0; i < count; ++i) newFrame(4);
  if (format1 && count > 0)
    if (CMidiTrack* tempo = sequence.GetNthTrack(0)) tempo->set_flags(tempo->flags() | CMidiTrack::kTempoTrack);

  const int32_t extent = TwentyMeasures(*this);
  int counter = format1 ? 1 : 0;
  MdiChildFrame* firstTrackFrame = nullptr;
  // Taken after the new frames were made, so it includes their views. It is a copy, so changes to
  // the document's list during the loop do no harm.
  const std::vector<View*> views = Views();
  for (View* view : views) {
    MidiDocView* v = AsMidiDocView(view);
    if (!v) continue;
    MdiChildFrame* frame = view->GetParentFrame();
    if (v->ShowsAllTracks()) {
      v->ShowTrack(0, 0, extent);
      SetFrameTitle(frame, LoadResString(kOverviewTitle));
      continue;
    }
    // Suspended views and controller panes use up no track, so the counter stays in step with the
    // real track windows.
    if (v->IsSuspended() || v->MidiViewClass() == MidiDocView::kController) continue;
    const int number = sequence.GetNthTrackIndex(counter);
    CMidiTrack* track = sequence.GetTrack(number);
    if (!track) continue;
    // The counter moves on only when a view has received a track.
    track->set_display_number(counter++);
    const int channel = track->GetFirstChannel();
    // Without a usable first channel the view starts on channel 1.
    v->ShowTrack(number, channel > 0 ? channel : 1, extent);
    SetFrameTitle(frame, TrackTitle(sequence, number));
    if (!frame) continue;
    // The first track window stays open, the others are minimised.
    if (!firstTrackFrame) firstTrackFrame = frame;
    else frame->showMinimized();
  }
  MainFrameBase* main = AppBase::Get() ? AppBase::Get()->MainFrame() : nullptr;
  QMdiArea* area = main ? main->MdiArea() : nullptr;
  if (overviewFrame) overviewFrame->show();
  // The song's own windows are tiled; a song without windows (a score's partner) leaves the
  // windows of the other documents where the user has them.
  if (area && (overviewFrame || firstTrackFrame)) area->tileSubWindows();
  if (firstTrackFrame) {
    firstTrackFrame->show();
    // Done after the tiling, which would otherwise place the window elsewhere.
    firstTrackFrame->move(0, 0);
  }
  // The setup changes the track flags and display numbers, so the modified flag is cleared only
  // after it.
  SetModifiedFlag(false);
  ResetChannelStates(false);
  AssignOutputPort();
  if (consoles) consoleShown = 1;
  miniConsoleShown = 1;
  TransportShell().ShowConsoles(*this);
  // Starting and stopping at once primes the engine.
  player().Play(&sequence, wholeNoteTicks / 96, 1, false, false);
  player().Stop(true);
  return 1;
}

// Opens a window of kind 1 to 4 on a track and returns 1, or 0 on failure. A track that does not
// exist yet is created first, and that track stays even if the window then cannot be made.
int CMidDoc::CreateMidiView(int kind, int track, DocTemplate* docTemplate) {
  if (kind < 1 || kind > 4) return 0;
  sequence.DeselectAll();
  if (track != 127 && !sequence.GetTrack(track)) {
    const int made = sequence.EnsureTrack(true, track, false, true);
    if (made == 127 || !sequence.GetTrack(made)) return 0;
    // The sequence may give a different number from the one asked for, so the rest uses the number
    // returned.
    track = made;
    if (IsLinked()) scoreLink.synced = 0;
    if (!batchUpdate) {
      CMidiUpdateHint record;
      record.track = track;
      NotifyViews(nullptr, kHintTrackCreated, &record);
    }
  }
  if (!docTemplate && TemplateOf()) docTemplate = TemplateOf()(kTemplateOfKind[kind]);
  MdiChildFrame* frame = docTemplate ? docTemplate->CreateNewFrame(this) : nullptr;
  View* view = nullptr;
  if (frame) {
    GiveDefaultSize(frame);
    docTemplate->InitialUpdateFrame(frame, this, true);
    // The template returns only the frame, so the view is found by its parent.
    for (View* v : Views())
      if (v->GetParentFrame() == frame) {
        view = v;
        break;
      }
  }
  MidiDocView* v = AsMidiDocView(view);
  if (!view || !v) {
    ShowMidiViewMessage(LoadResString(kCantCreateView), LoadResString(kErrorCaption));
    return 0;
  }
  SetFrameTitle(frame, TrackTitle(sequence, track));
  const int32_t extent = TwentyMeasures(*this);
  CMidiTrack* shown = track == 127 ? nullptr : sequence.GetTrack(track);
  // Falls back to channel 1 for all tracks and for a track without a usable channel.
  const int channel = shown && shown->GetFirstChannel() > 0 ? shown->GetFirstChannel() : 1;
  switch (kind) {
    case 1: {
      v->ShowTrack(track, channel, extent);
      auto* roll = dynamic_cast<CMidView*>(view);
      if (!roll) break;
      roll->FitTrackVertically(track == 127 ? -1 : track);
      ViewMapping saved;
      // Applied after the vertical fit, so that a view stored for this track wins over the
      // computed one. The scroll bars are updated last, to match whichever was used.
      if (shown && GetTrackSettings(track, &saved)) ApplyViewMapping(saved, *roll);
      roll->UpdateHorzScroll(false, true);
      roll->UpdateVertScroll(false, true);
      break;
    }
    case 2:
      v->ShowTrack(track, channel, extent);
      view->OnInitialUpdate();
      break;
    case 3:
      v->ShowTrack(0, 0, extent);
      // Replaces the track title set above, as this window shows the whole song.
      SetFrameTitle(frame, LoadResString(kOverviewTitle));
      break;
    case 4:
      v->ShowTrack(0, 0, extent);
      SetFrameTitle(frame, LoadResString(kKaraokeTitle));
      break;
  }
  return 1;
}

int CMidDoc::OpenMidiView(bool activateExisting, int kind, int track) {
  View* active = GetActiveMidView();
  MidiDocView* shown = AsMidiDocView(active);
  if (activateExisting && shown && !shown->ShowsAllTracks()) {
    const CMidiTrack* t = shown->GetDisplayTrack() == 127 ? nullptr : sequence.GetTrack(shown->GetDisplayTrack());
    // The active window already shows an empty track, so it serves as the new one and no dialog
    // appears.
    if (t && !t->GetHeadEvent()) return 1;
  }
  NewViewChoice choice;
  choice.doc = this;
  bool ask = true;
  if (activateExisting) {
    choice.kind = 0;
    // Without a track, the number after the existing ones is preset: a song with 5 tracks offers
    // 5.
    choice.track = track == 127 ? sequence.GetTrackCount() : track;
    choice.newTrackOption = track == 127;
  } else {
    // With no kind given, the preset is a piano roll if a MIDI view is active, otherwise the
    // overview. The dialog counts kinds from 0, hence k - 1 here and + 1 further down.
    const int k = kind != 0 ? kind : (shown ? 1 : 3);
    choice.kind = k - 1;
    switch (k) {
      case 1: choice.track = track != 127 ? track : (shown ? shown->GetDisplayTrack() : -1); break;
      case 2: choice.track = track == 127 ? -1 : track; break;
      default:
        choice.track = 0;
        // Kinds 3 and 4 show the whole song and leave nothing to choose. If kind was 0 and the
        // overview is only the preset, the dialog is still shown.
        ask = kind != k;  // asked for directly: no dialog
        break;
    }
  }
  if (ask && !RunNewViewDialog(choice)) return 0;
  if (choice.kind < 0 || choice.kind > 3) return 0;
  // A number outside 0 to 127 becomes 127, no single track.
  const int chosenTrack = choice.track < 0 || choice.track > 127 ? 127 : choice.track;
  if (activateExisting) {
    if (View* existing = FindView(choice.kind + 1, chosenTrack)) {
      if (MdiChildFrame* frame = existing->GetParentFrame()) frame->ActivateFrame();
      existing->setFocus();
      return 1;
    }
  }
  DocTemplate* t = TemplateOf() ? TemplateOf()(kTemplateOfKind[choice.kind + 1]) : nullptr;
  return CreateMidiView(choice.kind + 1, chosenTrack, t);
}

void CMidDoc::OnViewNewMIDIView() { OpenMidiView(false, 0, 127); }

// The first selected track that is not hidden wins, even over an earlier track with notes. Failing
// that, the first track found with a note is used, or 127 if there is none.
int CMidDoc::PianoRollPresetTrack() {
  int withNotes = 127;
  // A format 1 song's first track (its tempo track) is not offered for a piano roll.
  const int hidden = sequence.header().format != 0 ? sequence.GetFirstTrackIndex() : 127;
  for (int n = sequence.GetFirstTrackIndex(); n >= 0 && n < 127; n = sequence.GetNextTrackIndex(n)) {
    const CMidiTrack* t = sequence.GetTrack(n);
    if (t->IsSelected() && n != hidden) return n;
    const CGlobalList& events = t->events();
    // The scan stops at the first note, and is skipped for later tracks once one has been found.
    for (ListPos p = events.GetHeadPosition(); p && withNotes == 127; p = events.NextIndex(p))
      if (t->GetEventAt(p)->IsNote()) withNotes = n;
  }
  return withNotes;
}

void CMidDoc::OnWindowPianoRollRange(unsigned id) {
  MidiDocView* shown = AsMidiDocView(GetActiveMidView());
  int track = shown ? shown->GetDisplayTrack() : 127;
  // An overview has no single track to pass on, so a piano roll opened from it gets a preset
  // track.
  if (shown && shown->ShowsAllTracks() && id == 33131) track = PianoRollPresetTrack();
  // The ids run parallel to the view kinds: 33131 gives kind 1, the piano roll, and 33133 gives
  // kind 3, the overview.
  OpenMidiView(false, static_cast<int>(id) - 33130, track);
}
